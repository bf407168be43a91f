/*
 * Checks composite formatting (Format and TryFormat) and single-value formatting (FormatValue)
 * against literal expected text. The number tables pass through one shared loop that hands a value
 * and a bare spec to FormatValue, while the composite tests call Format directly, because argument
 * indexes, alignment and brace escapes exist only there. A bad format must show up as
 * FormatException from the throwing calls and as an empty optional from TryFormat. The last test
 * feeds generated format strings from a fixed seed and accepts either a result or that one
 * exception. The tests share no mutable state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/Text/Format.hpp"

using Engine::Format;
using Engine::FormatArg;
using Engine::FormatException;
using Engine::FormatValue;

namespace {

// The C++ type of the literal in a row is part of the case, because FormatArg is built from it
// directly. Under "X", a plain -1 gives eight F digits, int64_t{-1} gives sixteen and an int16_t
// -1 gives four, so dropping a cast from a row changes what it tests.
struct ValueCase {
    FormatArg value;
    // Holds what would follow the colon in a composite item, without braces. An empty string asks
    // for the default format.
    const char* spec;
    const char* expected;
};

// Uses EXPECT rather than ASSERT, so one wrong row does not hide the rows after it.
void CheckValues(const std::vector<ValueCase>& cases) {
    for (const auto& c : cases) {
        // Every failure is reported at the same source line below, so the trace is what tells
        // which row broke.
        SCOPED_TRACE(std::string("spec \"") + c.spec + "\" expecting \"" + c.expected + "\"");
        EXPECT_EQ(FormatValue(c.value, c.spec), c.expected);
    }
}

}  // namespace

// Alignment is a minimum width: positive pads on the left, negative on the right, and longer text
// is kept whole, as "long" is with width 2. Arguments may be repeated or taken out of order, and a
// char prints as a character, not as its code.
TEST(FormatComposite, IndexAlignmentAndEscapes) {
    EXPECT_EQ(Format("{0} {1}", 1, "two"), "1 two");
    EXPECT_EQ(Format("{1}{0}{1}", 'a', std::string("b")), "bab");
    EXPECT_EQ(Format("[{0,5}]", 42), "[   42]");
    EXPECT_EQ(Format("[{0,-5}]", 42), "[42   ]");
    EXPECT_EQ(Format("[{0,-10}|{1,3}]", "name", 7), "[name      |  7]");
    EXPECT_EQ(Format("[{0,2}]", "long"), "[long]");
    // Braces are read from the left: "{{" gives a literal brace, "{0}" gives 5, and the remaining
    // "}}" gives the closing brace.
    EXPECT_EQ(Format("{{{0}}}", 5), "{5}");
    EXPECT_EQ(Format("}}{{"), "}{");
    // Spaces around the index and the alignment are accepted. The spec is applied first, turning 3
    // into "03", and only then is the result padded to width 4.
    EXPECT_EQ(Format("{0 , 4 :D2}", 3), "  03");
    // Alignment counts UTF-16 units, not bytes.
    EXPECT_EQ(Format("[{0,4}]", "\xE4\xBD\xA0\xE5\xA5\xBD"), "[  \xE4\xBD\xA0\xE5\xA5\xBD]");
    // A null argument prints as empty text and is not an error.
    EXPECT_EQ(Format("{0}|{1}|{2}", true, false, nullptr), "True|False|");
}

TEST(FormatComposite, ErrorsThrowAndTryFormatReturnsNothing) {
    // Each string fails with exactly one argument supplied: unclosed or stray braces, a missing or
    // non-numeric index, an alignment without digits, a brace inside the spec, or an index past
    // the last argument. "{1}" is well formed and fails only because argument 0 is the only one,
    // so passing a second argument below would break that case.
    const std::vector<std::string> bad = {"{0",    "{",      "}",   "a}b",  "{x}",   "{0,}",     "{0,-}",
                                          "{0:D2", "{0:{}}", "{1}", "{-1}", "{0 1}", "{1000000}"};
    for (const auto& f : bad) {
        SCOPED_TRACE(f);
        // The same string goes through both entry points, so the throwing and the
        // optional-returning form must agree on what is an error.
        EXPECT_THROW(Format(f, 1), FormatException);
        const FormatArg args[] = {1};
        EXPECT_FALSE(Engine::TryFormat(f, args).has_value());
    }
    EXPECT_THROW(Format("{0}"), FormatException);
    // The letter D is valid for integers, as the last check here shows, but not for a
    // floating-point argument. The letter Z is refused even for an integer.
    EXPECT_THROW(Format("{0:D}", 1.5), FormatException);
    EXPECT_THROW(Format("{0:Z}", 1), FormatException);
    EXPECT_EQ(Engine::TryFormat("{0:D3}", 7).value(), "007");
}

// For D and X the precision is a minimum digit count that never cuts: 123 with "D2" stays "123",
// and the minus sign is not counted, so -1234 with "D6" gives "-001234". For N and F it is the
// number of decimals, two when left out. G2 keeps two significant digits, so 12345 becomes
// "1.2E+04".
TEST(FormatNumber, IntegerStandardFormats) {
    // Hex takes the two's complement at the argument's own width and then pads with zeros, so an
    // int8_t -1 with "X4" is "00FF", not "FFFF". INT64_MIN is here because its magnitude does not
    // fit in int64_t, and the largest uint64_t because it does not fit either and would lose
    // digits as a double.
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
        {12345, "D8", "00012345"},
        {-12345, "D8", "-00012345"},
        {0x2045e, "X8", "0002045E"},
        {123456789, "X2", "75BCD15"},
        {17843, "F", "17843.00"},
        {123456789, "N1", "123,456,789.0"},
        {1234, "G2", "1.2E+03"},
        {1234, "N1", "1,234.0"},
        {1234, "F1", "1234.0"},
        {static_cast<int8_t>(-1), "x", "ff"},
        {static_cast<int8_t>(-1), "X4", "00FF"},
        {255, "x4", "00ff"},
        {static_cast<uint8_t>(200), "D", "200"},
        {0, "N2", "0.00"},
        {-0, "F2", "0.00"},
        {-4, "F0", "-4"},
        {uint64_t{18446744073709551615ull}, "D", "18446744073709551615"},
        {uint64_t{18446744073709551615ull}, "N0", "18,446,744,073,709,551,615"},
        {INT64_MIN, "D", "-9223372036854775808"},
        {INT64_MIN, "N0", "-9,223,372,036,854,775,808"},
    });
}

// The case of the letter carries over to the exponent mark, as "E" and "e2" show. E writes at
// least three exponent digits, while G writes at least two. P multiplies by 100 before rounding:
// -0.39678 with "P1" becomes -39.678 and then "-39.7 %". A negative currency amount is put in
// parentheses and has no minus sign.
TEST(FormatNumber, DoubleStandardFormatsFromTheDocumentation) {
    CheckValues({
        {123.456, "C", "$123.46"},
        {-123.456, "C3", "($123.456)"},
        {1052.0329112756, "E", "1.052033E+003"},
        {-1052.0329112756, "e2", "-1.05e+003"},
        {12345.6789, "E", "1.234568E+004"},
        {12345.6789, "E10", "1.2345678900E+004"},
        {12345.6789, "e4", "1.2346e+004"},
        {1234.567, "F", "1234.57"},
        {-1234.56, "F4", "-1234.5600"},
        {18934.1879, "F", "18934.19"},
        {18934.1879, "F0", "18934"},
        {-1898300.1987, "F1", "-1898300.2"},
        {-123.456, "G", "-123.456"},
        {123.4546, "G4", "123.5"},
        {-1.234567890e-25, "G", "-1.23456789E-25"},
        {12345.6789, "G", "12345.6789"},
        {12345.6789, "G7", "12345.68"},
        {.0023, "G", "0.0023"},
        {3.14159265358979, "G5", "3.1416"},
        {1234.567, "N", "1,234.57"},
        {-1234.56, "N3", "-1,234.560"},
        {-12445.6789, "N", "-12,445.68"},
        {-12445.6789, "N1", "-12,445.7"},
        {-0.39678, "P1", "-39.7 %"},
        {.2468013, "P", "24.68 %"},
        {.2468013, "P1", "24.7 %"},
        {123456789.12345678, "R", "123456789.12345678"},
        {3.141592653589793, "R", "3.141592653589793"},
        {1.623e-21, "R", "1.623E-21"},
        {0.0, "E", "0.000000E+000"},
        {1.5, "g", "1.5"},
        {1.5e20, "g", "1.5e+20"},
    });
}

TEST(FormatNumber, DoubleDefaultIsShortestRoundTrip) {
    CheckValues({
        {0.1, "", "0.1"},
        {0.1 + 0.2, "", "0.30000000000000004"},
        {16 * 0.8, "", "12.8"},
        {20.0, "", "20"},
        {-60.0, "", "-60"},
        {1e15, "", "1E+15"},
        {123456789012345.0, "", "123456789012345"},
        {1e-5, "", "1E-05"},
        {0.0001, "", "0.0001"},
        {-0.0, "", "-0"},
        {std::numeric_limits<double>::max(), "", "1.7976931348623157E+308"},
        {std::numeric_limits<double>::denorm_min(), "", "5E-324"},
        {std::nan(""), "", "NaN"},
        {std::numeric_limits<double>::infinity(), "F2", "\xE2\x88\x9E"},
        {-std::numeric_limits<double>::infinity(), "", "-\xE2\x88\x9E"},
        {0.1f, "", "0.1"},
        {1.0f / 3.0f, "", "0.33333334"},
        {16777216.0f, "", "16777216"},
        {1e7f, "", "1E+07"},
        {std::numeric_limits<float>::max(), "", "3.4028235E+38"},
        {2.5f, "F2", "2.50"},
        {1.1f, "R", "1.1"},
        {1.1f, "F10", "1.1000000000"},
    });
}

// Half away from zero on the shortest digits; negative values that round to zero keep
// their sign.
TEST(FormatNumber, DoubleRounding) {
    // Working on the shortest digits matters for 2.675: the stored double lies slightly below it,
    // so rounding the exact binary value would give 2.67 instead of 2.68. The 9.995 and 999999.999
    // rows make the carry run through every digit and add a new leading one, which in the second
    // also needs another group separator.
    CheckValues({
        {2.675, "F2", "2.68"},
        {0.125, "F2", "0.13"},
        {1.005, "F2", "1.01"},
        {2.5, "F0", "3"},
        {-2.5, "F0", "-3"},
        {0.5, "0", "1"},
        {9.995, "F2", "10.00"},
        {999999.999, "N2", "1,000,000.00"},
        {0.0005, "F3", "0.001"},
        {0.0004, "F3", "0.000"},
        {-0.001, "F2", "-0.00"},
        {-0.001, "0.00", "-0.00"},
        {-0.0, "F2", "-0.00"},
        {1.25, "0.#", "1.3"},
        {123456789.987654321, "0.000", "123456789.988"},
        // Custom formats see at most 15 significant digits.
        {0.1 + 0.2, "0.00000000000000000", "0.30000000000000000"},
    });
}

// Sections separated by semicolons serve positive, negative and zero values. The negative section
// drops the minus sign, so -1234 with "##;(##)" gives "(1234)". An empty negative section falls
// back to the first one and keeps the sign, as "-5" shows. The zero section also catches values
// that round to zero: 0.001 under "#0.0" would be 0.0, so "Zero" is printed.
TEST(FormatNumber, CustomFormatsFromTheDocumentation) {
    // Digits fill the placeholders from the right, with literals staying in between: 123456 in
    // "[##-##-##]" gives "[12-34-56]". Surplus digits go to the leftmost placeholder. Each comma
    // right after the last integer placeholder divides by 1000, so "#,##0,," turns 1234567890 into
    // 1234.56789 and prints "1,235". A "#" drops an insignificant zero, so 0 with "#" is an empty
    // string. "E-000" omits the plus sign that "E+000" writes.
    CheckValues({
        {123, "00000", "00123"},
        {1.2, "0.00", "1.20"},
        {1.2, "00.00", "01.20"},
        {.56, "0.0", "0.6"},
        {1234567890, "0,0", "1,234,567,890"},
        {1234567890.123456, "0,0.0", "1,234,567,890.1"},
        {1234.5678, "0,0.00", "1,234.57"},
        {1.2, "#.##", "1.2"},
        {123, "#####", "123"},
        {123456, "[##-##-##]", "[12-34-56]"},
        {1234567890, "#", "1234567890"},
        {1234567890, "(###) ###-####", "(123) 456-7890"},
        {0.086, "#0.##%", "8.6%"},
        {86000, "0.###E+0", "8.6E+4"},
        {86000, "0.###E+000", "8.6E+004"},
        {86000, "0.###E-000", "8.6E004"},
        {1234567890, "#,#", "1,234,567,890"},
        {1234567890, "#,##0,,", "1,235"},
        {1234567890, "#,,,", "1"},
        {.00354, "#0.## \xE2\x80\xB0", "3.54 \xE2\x80\xB0"},
        {123, "\\#\\#\\# ##0 dollars and \\0\\0 cents \\#\\#\\#", "### 123 dollars and 00 cents ###"},
        {123, "'#'0 \"x\"", "#123 x"},
        {1234, "##;(##)", "1234"},
        {-1234, "##;(##)", "(1234)"},
        {0, "##;(##);**Zero**", "**Zero**"},
        {-1234, "##;(##);**Zero**", "(1234)"},
        {0.001, "#0.0;(#0.0);Zero", "Zero"},
        {-5, "0;;Zero", "-5"},
        {0, "#", ""},
        {0, "#.##", ""},
        {0, "0.#", "0"},
        {1.0, "0.#", "1"},
        {5, "00", "05"},
        {1234567, "#,##0", "1,234,567"},
        {-1234567, "#,##0.00", "-1,234,567.00"},
        {0.5, "0%", "50%"},
        {7, "0.00", "7.00"},
        {-7, "0.00", "-7.00"},
    });
}

// Every format item that the game's texts use.
TEST(FormatComposite, FormatsTheGameUses) {
    EXPECT_EQ(Format("{0:D2}:{1:D2}:{2:D2}", 3, 7, 59), "03:07:59");
    EXPECT_EQ(Format("{0}{1} {2:D2}:{3:D2}:{4:D2}", 2, "d", 5, 0, 9), "2d 05:00:09");
    EXPECT_EQ(Format("{0:D2}.{1:D2} {2:D2}:{3:D2}-{4:D2}:{5:D2}    {6}", 1, 2, 3, 4, 5, 6, "Mon"),
              "01.02 03:04-05:06    Mon");
    EXPECT_EQ(Format("{0:D1}{1}", 7, "s"), "7s");
    EXPECT_EQ(Format("{0:D1}<size= {1}>{2}</size>", 0, 20.0f, "s"), "0<size= 20>s</size>");
    // Multiplying by 16 changes only the binary exponent, so the product is the double nearest to
    // 12.8 and its shortest form has no stray digits.
    EXPECT_EQ(Format("{0:D2}<size={1}>{2}</size>", 5, 16 * 0.8, "h"), "05<size=12.8>h</size>");
    EXPECT_EQ(Format("{0:D4}-{1}", 815, "pb_user_click"), "0815-pb_user_click");
    // "00" is a custom pattern with a minimum of two digits, so 345 is printed whole.
    EXPECT_EQ(Format("{0:00}:{1:00}:{2:00}", 1, 2, 345), "01:02:345");
    EXPECT_EQ(Format("{0:F2}M/{1:F2}M", 1.0 / 3.0, 1536.0 / 1024), "0.33M/1.50M");
    EXPECT_EQ(Format("{0:f2}", 2.0f), "2.00");
    EXPECT_EQ(Format("{0:F1}", 0.05), "0.1");
    EXPECT_EQ(Format("{0:F2}M", 12.345f), "12.35M");
    // A text argument ignores a number format.
    EXPECT_EQ(Format("Version\xEF\xBC\x9A{0:F1}", "1.2.3"),
              "Version\xEF\xBC\x9A"
              "1.2.3");
    EXPECT_EQ(Format("{0:N0}", int64_t{-2345678}), "-2,345,678");
    EXPECT_EQ(FormatValue(1234.5, "N2"), "1,234.50");
    EXPECT_EQ(FormatValue(1536.0 / 1024, "n1"), "1.5");
    EXPECT_EQ(FormatValue(0.0, "n1"), "0.0");
    // A uint8_t must count as a number, not a character, and "x2" keeps the leading zero that
    // joined byte dumps depend on.
    EXPECT_EQ(FormatValue(static_cast<uint8_t>(0xAB), "x2") + FormatValue(static_cast<uint8_t>(5), "x2"),
              "ab05");
    EXPECT_EQ(Format("{0:f2}ms", 12.3456), "12.35ms");
    EXPECT_EQ(Format("[Streaming] Upgrade Group \"{0}\" UseTime: {1} s", "g", 1.5f),
              "[Streaming] Upgrade Group \"g\" UseTime: 1.5 s");
    EXPECT_EQ(Format("Locale format failed, key: {0}, arg: {1}, message: {2}", "k", 3, "m"),
              "Locale format failed, key: k, arg: 3, message: m");
    EXPECT_EQ(Format("{0,1}|{1,3}|{0,-10}|", "ab", 5), "ab|  5|ab        |");
}

// The two lists differ because the valid letters depend on the argument: a double refuses D and X,
// an integer refuses R. Since 15 is valid with D, "D1000" fails there for its precision alone. The
// NaN check uses a spec that a finite double refuses, so non-finite values must be handled before
// the spec is rejected.
TEST(FormatNumber, BadNumericFormatsThrow) {
    for (const char* spec : {"D", "X", "x8", "Z", "K3", "D1000"}) {
        SCOPED_TRACE(spec);
        EXPECT_THROW(FormatValue(1.5, spec), FormatException);
    }
    for (const char* spec : {"R", "Z", "y", "D1000"}) {
        SCOPED_TRACE(spec);
        EXPECT_THROW(FormatValue(15, spec), FormatException);
    }
    // NaN and infinity print their symbol whatever the format.
    EXPECT_EQ(FormatValue(std::nan(""), "D"), "NaN");
}

// Format strings come from localized tables: whatever they hold, formatting either
// succeeds or reports a format error, never anything worse.
TEST(FormatComposite, ArbitraryFormatStringsFailCleanly) {
    // Made of the characters that carry meaning in format strings, plus spec letters for numbers,
    // dates and time spans. The three bytes at the end form one per mille sign, but they are
    // picked one by one, so broken UTF-8 turns up as well.
    const std::string alphabet = "{}0123,-: #.%;'\"\\eE+NDFXGPCRxdfyMHhmsztK\xE2\x80\xB0";
    // The item heads built below take their index modulo 8, which matches the eight arguments
    // here. Change both together.
    const FormatArg args[] = {-1234.5678,
                              42,
                              int8_t{-3},
                              "t",
                              Engine::DateTime(2024, 1, 2, 3, 4, 5),
                              Engine::TimeSpan(1, 2, 3),
                              0.0f,
                              uint64_t{0}};
    // A fixed seed and wrapping uint32_t arithmetic give the same strings on every run and
    // platform, so a failure can be reproduced.
    uint32_t seed = 12345;
    const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    size_t ok = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string f;
        const size_t len = next() % 24;
        for (size_t i = 0; i < len; ++i) f.push_back(alphabet[(next() >> 8) % alphabet.size()]);
        // Most items get a valid head so that the specs themselves are exercised.
        if (next() % 2) f = "{" + std::to_string(next() % 8) + ":" + f + "}";
        // Any other exception leaves the loop and fails the test.
        try {
            Format(f, args);
            ++ok;
        } catch (const FormatException&) {
            // the only failure allowed
        }
    }
    // Guards against an empty pass: if every string were refused, the loop alone would still
    // succeed.
    EXPECT_GT(ok, 0u);
}
