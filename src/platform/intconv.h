#pragma once
// The platform's text-to-integer conversion, shared by the number texts of
// the document and the settings store, and the character tests that go
// with it.
#include <cstdint>
#include <string_view>

// A space or a tab.
inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The lower-case letter of an ASCII capital; every other byte as it is
// (names compare without regard to case this way, whatever the locale).
inline char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Leading blanks, a sign, then decimal digits, or hexadecimal ones after
// "$", "0x" or "0X" (hexadecimal covers the whole 32-bit pattern), and
// nothing after them. False when the text is no such number.
bool TryStrToInt(std::string_view text, int32_t& value);
