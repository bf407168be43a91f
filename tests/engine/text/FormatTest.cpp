#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Text/Format.hpp"

using Engine::Format;
using Engine::FormatArg;
using Engine::FormatException;
using Engine::FormatValue;

namespace {

struct ValueCase {
    FormatArg value;
    const char* spec;
    const char* expected;
};

void CheckValues(const std::vector<ValueCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("spec \"") + c.spec + "\" expecting \"" + c.expected + "\"");
        EXPECT_EQ(FormatValue(c.value, c.spec), c.expected);
    }
}

}  // namespace

TEST(FormatComposite, IndexAlignmentAndEscapes) {
    EXPECT_EQ(Format("{0} {1}", 1, "two"), "1 two");
    EXPECT_EQ(Format("{1}{0}{1}", 'a', std::string("b")), "bab");
    EXPECT_EQ(Format("[{0,5}]", 42), "[   42]");
    EXPECT_EQ(Format("[{0,-5}]", 42), "[42   ]");
    EXPECT_EQ(Format("[{0,-10}|{1,3}]", "name", 7), "[name      |  7]");
    EXPECT_EQ(Format("[{0,2}]", "long"), "[long]");
    EXPECT_EQ(Format("{{{0}}}", 5), "{5}");
    EXPECT_EQ(Format("}}{{"), "}{");
    EXPECT_EQ(Format("{0 , 4 :D2}", 3), "  03");
    // Alignment counts UTF-16 units, not bytes.
    EXPECT_EQ(Format("[{0,4}]", "\xE4\xBD\xA0\xE5\xA5\xBD"), "[  \xE4\xBD\xA0\xE5\xA5\xBD]");
    EXPECT_EQ(Format("{0}|{1}|{2}", true, false, nullptr), "True|False|");
}

TEST(FormatComposite, ErrorsThrowAndTryFormatReturnsNothing) {
    const std::vector<std::string> bad = {"{0", "{", "}", "a}b", "{x}", "{0,}", "{0,-}", "{0:D2", "{0:{}}",
                                          "{1}", "{-1}", "{0 1}", "{1000000}"};
    for (const auto& f : bad) {
        SCOPED_TRACE(f);
        EXPECT_THROW(Format(f, 1), FormatException);
        const FormatArg args[] = {1};
        EXPECT_FALSE(Engine::TryFormat(f, args).has_value());
    }
    EXPECT_THROW(Format("{0}"), FormatException);
    EXPECT_THROW(Format("{0:D}", 1.5), FormatException);
    EXPECT_THROW(Format("{0:Z}", 1), FormatException);
    EXPECT_EQ(Engine::TryFormat("{0:D3}", 7).value(), "007");
}

TEST(FormatNumber, IntegerStandardFormats) {
    CheckValues({
        {1234, "D", "1234"},
        {-1234, "D6", "-001234"},
        {5, "D2", "05"},
        {123, "D2", "123"},
        {0, "D1", "0"},
        {815, "D4", "0815"},
        {255, "X", "FF"},
        {255, "x4", "00ff"},
        {-1, "X", "FFFFFFFF"},
        {int64_t{-1}, "X", "FFFFFFFFFFFFFFFF"},
        {static_cast<int16_t>(-1), "X", "FFFF"},
        {static_cast<int8_t>(-2), "x", "fe"},
        {0x2045e, "x", "2045e"},
        {123456789, "X", "75BCD15"},
        {1234567, "N", "1,234,567.00"},
        {-1234567, "N0", "-1,234,567"},
        {int64_t{2345678}, "N0", "2,345,678"},
        {999, "N0", "999"},
        {1000, "N0", "1,000"},
        {1234, "F", "1234.00"},
        {-29541, "F3", "-29541.000"},
        {1052, "E", "1.052000E+003"},
        {12345, "G2", "1.2E+04"},
        {12345, "G", "12345"},
        {-12345, "G10", "-12345"},
        {1, "P", "100.00 %"},
        {uint64_t{18446744073709551615ull}, "D", "18446744073709551615"},
        {uint64_t{18446744073709551615ull}, "N0", "18,446,744,073,709,551,615"},
        {INT64_MIN, "D", "-9223372036854775808"},
        {INT64_MIN, "N0", "-9,223,372,036,854,775,808"},
    });
}
