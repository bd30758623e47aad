#pragma once
// The platform's text-to-integer conversion, shared by the number texts of
// the document and the settings store.
#include <cstdint>
#include <string_view>

// Leading blanks, a sign, then decimal digits, or hexadecimal ones after
// "$", "0x" or "0X" (hexadecimal covers the whole 32-bit pattern), and
// nothing after them. False when the text is no such number.
bool TryStrToInt(std::string_view text, int32_t& value);
