/*
 * Turns a number text into an int32_t in one pass: an index steps over blanks, sign and base
 * prefix, from_chars reads the digits into a wider unsigned type, and the range is checked last.
 * value is written only on success.
 */
#include "platform/intconv.h"

#include <charconv>

bool TryStrToInt(std::string_view text, int32_t& value) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= text.size()) return false;
    unsigned long long v = 0;
    auto r = std::from_chars(text.data() + i, text.data() + text.size(), v, base);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return false;
    if (base == 16) {
        // hexadecimal texts cover the whole 32-bit pattern
        if (v > 0xFFFFFFFFull) return false;
        int32_t s = int32_t(uint32_t(v));
        // Negating as unsigned wraps instead of overflowing: "$FFFFFFFF" gives -1, and
        // "-$80000000" gives -2147483648.
        value = negative ? int32_t(0u - uint32_t(s)) : s;
        return true;
    }
    if (negative ? v > 2147483648ull : v > 2147483647ull) return false;
    value = negative ? int32_t(-(long long)v) : int32_t(v);
    return true;
}
