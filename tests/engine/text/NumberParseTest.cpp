/*
 * Checks text-to-number conversion for integers and floating point through two families of calls.
 * The Try functions return an empty optional on any failure, while the Parse functions tell the
 * causes apart: FormatException for malformed text and OverflowException for a well-formed number
 * out of range. Most bad inputs go through both, so the two families must agree.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/Text/NumberParse.hpp"

using namespace Engine;

// Surrounding white space and one leading sign are accepted, but no group separators, decimals,
// exponents or inner spaces. Unsigned types take a minus sign as valid syntax: "-0" is 0, while
// "-1" is an overflow and not a format error.
TEST(NumberParse, IntegersTakeTheIntegerStyle) {
    EXPECT_EQ(TryParseInt32("42"), 42);
    EXPECT_EQ(TryParseInt32("  -17\t\r\n"), -17);
    EXPECT_EQ(TryParseInt32("+8"), 8);
    EXPECT_EQ(TryParseInt32("007"), 7);
    EXPECT_EQ(TryParseInt32("2147483647"), 2147483647);
    EXPECT_EQ(TryParseInt32("-2147483648"), INT32_MIN);
    EXPECT_EQ(TryParseInt64("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(TryParseInt64("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(TryParseUInt32("4294967295"), 4294967295u);
    EXPECT_EQ(TryParseUInt64("18446744073709551615"), UINT64_MAX);
    EXPECT_EQ(TryParseUInt32("-0"), 0u);
    // The last entry is the full-width digit one (U+FF11), as only ASCII digits count.
    for (const char* bad :
         {"", " ", "-", "+", "1,000", "1.0", "1e5", "12abc", "0x10", "- 1", "1 2", "\xEF\xBC\x91"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(TryParseInt32(bad).has_value());
        EXPECT_FALSE(TryParseInt64(bad).has_value());
        EXPECT_THROW(ParseInt32(bad), FormatException);
    }
    for (const char* big : {"2147483648", "-2147483649", "99999999999999999999999"}) {
        SCOPED_TRACE(big);
        EXPECT_FALSE(TryParseInt32(big).has_value());
        EXPECT_THROW(ParseInt32(big), OverflowException);
    }
    EXPECT_THROW(ParseUInt32("-1"), OverflowException);
    EXPECT_THROW(ParseInt64("9223372036854775808"), OverflowException);
    EXPECT_THROW(ParseUInt64("18446744073709551616"), OverflowException);
    // A bad character wins over an overflow, as in the runtime.
    EXPECT_THROW(ParseInt32("99999999999x"), FormatException);
    EXPECT_EQ(ParseInt64(" 123 "), 123);
}

// Commas are skipped between integer digits without checking group sizes, so "1,2,,3" is 123. A
// comma before the first digit or after the decimal point is an error.
TEST(NumberParse, FloatingPointTakesFloatAndThousands) {
    EXPECT_EQ(TryParseDouble("1.5"), 1.5);
    EXPECT_EQ(TryParseDouble(" -1,234.5 "), -1234.5);
    EXPECT_EQ(TryParseDouble("1,2,,3"), 123.0);
    EXPECT_EQ(TryParseDouble("1.5e3"), 1500.0);
    EXPECT_EQ(TryParseDouble("1.5E-3"), 0.0015);
    EXPECT_EQ(TryParseDouble("+.5"), 0.5);
    EXPECT_EQ(TryParseDouble("5."), 5.0);
    EXPECT_EQ(TryParseDouble("0.1"), 0.1);
    EXPECT_EQ(TryParseDouble("0.30000000000000004"), 0.1 + 0.2);
    EXPECT_EQ(TryParseDouble("1.7976931348623157E+308"), std::numeric_limits<double>::max());
    // Too small a magnitude becomes zero and succeeds, unlike 1e309, which overflows.
    EXPECT_EQ(TryParseDouble("1e-400"), 0.0);
    // Negative zero compares equal to zero, so only the sign bit can show that the minus was kept.
    EXPECT_TRUE(std::signbit(*TryParseDouble("-0")));
    EXPECT_EQ(TryParseDouble("4.9406564584124654E-324"), std::numeric_limits<double>::denorm_min());
    EXPECT_TRUE(std::isnan(*TryParseDouble("NaN")));
    EXPECT_TRUE(std::isnan(*TryParseDouble("nan")));
    EXPECT_EQ(TryParseDouble("-Infinity"), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(TryParseDouble("\xE2\x88\x9E"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(TryParseSingle("3.4028235E+38"), std::numeric_limits<float>::max());
    EXPECT_EQ(TryParseSingle("0.1"), 0.1f);
    EXPECT_EQ(TryParseSingle("1e-50"), 0.0f);
    for (const char* bad :
         {"", ".", "-", "e5", "1e", "1e+", ",1", "1.5,0", "1..2", "12abc", "1.2.3", "0x1p3", "Inf"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(TryParseDouble(bad).has_value());
        EXPECT_THROW(ParseDouble(bad), FormatException);
    }
    EXPECT_FALSE(TryParseDouble("1e309").has_value());
    EXPECT_THROW(ParseDouble("-1e309"), OverflowException);
    // 3.5e38 fits a double but exceeds the largest float, about 3.4028235e38, so the range check
    // must be for float.
    EXPECT_THROW(ParseSingle("3.5e38"), OverflowException);
    EXPECT_EQ(ParseDouble("  2.25  "), 2.25);
}
