/*
 * Converts numbers to text and back, and rewrites raw bytes into displayable text. The real-number
 * writer and parser share one decimal separator, so it has to be set before either is used. The
 * Append functions add to the caller's string and leave what it already holds. The throwing
 * parsers wrap the Try forms and put the rejected text into the error.
 */
#include "document/numtext.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
char gDecimalSeparator = '.';
}  // namespace

char DecimalSeparator() { return gDecimalSeparator; }
void SetDecimalSeparator(char sep) { gDecimalSeparator = sep; }

void AppendInt(std::string& out, long long value) {
    // The longest value, -9223372036854775808, takes 20 characters, so the conversion always fits.
    // No terminator is written; r.ptr marks the end.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

void AppendReal(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "NAN";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-INF" : "INF";
        return;
    }
    // Negative zero compares equal to 0 too, so "-0" is never written.
    if (value == 0) {
        out += '0';
        return;
    }

    // 15 significant digits, correctly rounded: d.dddddddddddddde[+-]XX
    char buf[40];
    *std::to_chars(buf, buf + sizeof buf - 1, value, std::chars_format::scientific, 14).ptr = 0;
    const char* p = buf;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    char digits[16];
    int nd = 0;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') digits[nd++] = *p;
    // p stands on the 'e' here, so atoi reads the signed exponent after it: "e-05" gives -5.
    int exponent = std::atoi(p + 1);
    while (nd > 1 && digits[nd - 1] == '0') --nd;

    if (negative) out += '-';
    // The exponent is taken after rounding, so 999999999999999.9 becomes "1E15" and not a 16-digit
    // integer.
    if (exponent < -4 || exponent >= 15) {
        // scientific: mantissa, "E", exponent without plus sign or leading zeros
        out += digits[0];
        if (nd > 1) {
            out += gDecimalSeparator;
            out.append(digits + 1, size_t(nd - 1));
        }
        out += 'E';
        AppendInt(out, exponent);
        return;
    }
    if (exponent < 0) {
        out += '0';
        out += gDecimalSeparator;
        // For 0.00123 the digits are "123" and the exponent is -3, so two zeros go in after the
        // separator.
        out.append(size_t(-exponent - 1), '0');
        out.append(digits, size_t(nd));
        return;
    }
    // 1500 has digits "15" and exponent 3: four integer digits, so two zeros are appended. 12.5
    // has "125" and exponent 1, so it splits after "12".
    int intDigits = exponent + 1;
    if (nd <= intDigits) {
        out.append(digits, size_t(nd));
        out.append(size_t(intDigits - nd), '0');
    } else {
        out.append(digits, size_t(intDigits));
        out += gDecimalSeparator;
        out.append(digits + intDigits, size_t(nd - intDigits));
    }
}

std::string FormatReal(double value) {
    std::string s;
    AppendReal(s, value);
    return s;
}

int32_t StrToInt(std::string_view text) {
    int32_t v;
    if (!TryStrToInt(text, v)) throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
    return v;
}

bool TryStrToFloat(std::string_view text, double& value) {
    size_t b = 0, e = text.size();
    while (b < e && IsBlank(text[b])) ++b;
    while (e > b && IsBlank(text[e - 1])) --e;
    if (b == e) return false;
    std::string s(text.substr(b, e - b));
    for (char& c : s) {
        // from_chars knows only the point. With ',' set, "1,5" is parsed as 1.5 while "1.5" is
        // refused.
        if (c == gDecimalSeparator) c = '.';
        else if (c == '.' && gDecimalSeparator != '.') return false;
    }
    const char* first = s.data();
    // from_chars accepts a leading minus but no plus.
    if (*first == '+') ++first;
    // only plain decimal numbers: no hex floats, no "inf"/"nan" words
    for (const char* q = first; *q; ++q)
        if (!((*q >= '0' && *q <= '9') || *q == '.' || *q == 'e' || *q == 'E' || *q == '-' || *q == '+')) return false;
    double v = 0;
    auto r = std::from_chars(first, s.data() + s.size(), v, std::chars_format::general);
    // Requiring the whole text to be consumed refuses "1.2.3", and the error code refuses "1E999".
    // The caller's value stays untouched on failure.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
    value = v;
    return true;
}

double StrToFloat(std::string_view text) {
    double v;
    if (!TryStrToFloat(text, v)) throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
    return v;
}

std::string Latin1ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += char(c);
        } else {
            // Two bytes suffice up to 0xFF: 0xE9 becomes 0xC3 0xA9.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

namespace {
const char kHex[] = "0123456789abcdef";
}  // namespace

std::string ControlBytesShown(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // Where char is signed, bytes from 128 up would be negative and pass for control bytes
        // without this cast.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 32 || c == 127) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

// Doubling the backslash keeps a real newline distinct from a backslash followed by 'n' in the
// text.
void AppendOneLine(std::string& out, std::string_view text) {
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (c == '\\') out += "\\\\";
        else if (c < 32 || c == 127) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else out += ch;
    }
}
