#pragma once
// Number texts shared by every window and command: the general real-number
// text and the text-to-number conversions with their error texts.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/errors.h"
#include "platform/intconv.h"

// The decimal separator of the user's locale ('.' until the GUI sets it).
char DecimalSeparator();
void SetDecimalSeparator(char sep);

// At most 15 significant digits, no trailing zeros, "0" for zero, scientific
// form ("1E-5", "1.5E20") below 0.0001 or with more than 15 integer digits.
// A float passed here is widened first, so 0.1f reads 0.100000001490116.
std::string FormatReal(double value);
void AppendReal(std::string& out, double value);

void AppendInt(std::string& out, long long value);

// "'%s' is not a valid integer value" on failure. Accepts leading blanks,
// a sign, decimal digits, or hexadecimal after "$", "0x" or "0X".
int32_t StrToInt(std::string_view text);

// A text as a message shows it: control bytes (below 32, and 127) as \xNN,
// everything else as it is, so that no byte of a file can drive the
// terminal or cut the message short.
std::string ControlBytesShown(std::string_view text);
// A text on one line: newline, return, tab and backslash as \n, \r, \t
// and \\, other control bytes as \xNN (appended to out).
void AppendOneLine(std::string& out, std::string_view text);

// Bytes taken as the characters U+0000 to U+00FF (Latin-1, as the editor
// shows a demo's texts), in UTF-8.
std::string Latin1ToUtf8(std::string_view bytes);

// "'%s' is not a valid floating point value" on failure. Uses the locale's
// decimal separator; blanks around the number are allowed.
double StrToFloat(std::string_view text);
bool TryStrToFloat(std::string_view text, double& value);
