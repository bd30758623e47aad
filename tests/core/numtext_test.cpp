/*
 * Pins how numbers are turned into text and read back, through tables of cases that name the
 * failing text. Parsing is tested in two forms, one that returns false on bad input and one that
 * throws EConvertError. The decimal separator is shared state that affects both formatting and
 * parsing.
 */
#include <gtest/gtest.h>

#include <limits>

#include "document/numtext.h"

// Up to 15 significant digits without trailing zeros, and no sign on zero. Exponents start below
// 0.0001 and above 15 whole digits, so 1234567890123456 is rounded to 1.23456789012346E15.
TEST(RealText, GeneralFormat) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {1.5, "1.5"},
        {100.0, "100"},
        {-2.25, "-2.25"},
        {double(0.1f), "0.100000001490116"},
        {double(61.3f), "61.2999992370605"},
        {1e-5, "1E-5"},
        {0.0001, "0.0001"},
        {0.00012345, "0.00012345"},
        {-3.5e-7, "-3.5E-7"},
        {1.5e20, "1.5E20"},
        {123456789012345.0, "123456789012345"},
        {1234567890123456.0, "1.23456789012346E15"},
        {1.0 / 3.0, "0.333333333333333"},
        {std::numeric_limits<double>::infinity(), "INF"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatReal(c.value), c.text) << c.text;
}

TEST(RealText, LocaleSeparator) {
    SetDecimalSeparator(',');
    EXPECT_EQ(FormatReal(1.5), "1,5");
    EXPECT_EQ(FormatReal(2.5e-6), "2,5E-6");
    EXPECT_DOUBLE_EQ(StrToFloat("0,25"), 0.25);
    EXPECT_THROW(StrToFloat("0.25"), EConvertError);
    // The separator outlives this test; left at a comma, it would break later tests that expect
    // "1.5" to parse.
    SetDecimalSeparator('.');
}

TEST(IntText, Conversions) {
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    } cases[] = {
        {"2", true, 2},
        {"-1", true, -1},
        {"  7", true, 7},
        {"+3", true, 3},
        {"0x190", true, 400},
        {"$ff", true, 255},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0},
        {"", false, 0},
        {"12a", false, 0},
        {"1 ", false, 0},
        {"-", false, 0},
        {"0x", false, 0},
    };
    for (const auto& c : cases) {
        int32_t v = 0;
        // The value is compared only on success, so what a failed call leaves in v is not pinned.
        EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(IntText, ErrorTexts) {
    try {
        StrToInt("abc");
        // Reached only if nothing was thrown, which would otherwise pass unnoticed.
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
    }
    try {
        StrToFloat("1.2.3");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'1.2.3' is not a valid floating point value");
    }
}

// Unlike integers, reals may have blanks on both sides. Hex and "nan" are refused, though strtod
// would take them.
TEST(FloatText, Conversions) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"1.5", true, 1.5}, {" -2 ", true, -2}, {"1E-5", true, 1e-5}, {"3e2", true, 300},
        {"", false, 0},     {"nan", false, 0},  {"1,5", false, 0},    {"0x10", false, 0},
    };
    for (const auto& c : cases) {
        double v = 0;
        EXPECT_EQ(TryStrToFloat(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
}
