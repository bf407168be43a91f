/*
 * Checks the number texts meant for players: short forms with units, digit grouping, the letter
 * ladder for very large values, ordinal suffixes and byte sizes. Most expectations sit in tables
 * of input and text that a loop compares. Where the language matters, a ScopedLocalization is
 * installed first, and its language field can be changed between calls because the formatters ask
 * for it each time. One test also switches on the shared D logging and captures the log to count
 * warnings.
 */
#include <gtest/gtest.h>

#include <limits>

#include "common/Runtime/Debug/D.hpp"
#include "core/Runtime/Utils/NumberFormat.hpp"
#include "core/text/FakeLocalization.hpp"
#include "engine/Log.hpp"

using namespace Qvn;

namespace {

// One row of the unit table. precision is the number of decimals, and roundUp chooses between
// rounding and cutting off the digits beyond them.
struct UnitCase {
    const char* lang;
    int64_t num;
    int precision;
    bool roundUp;
    const char* text;
};

}  // namespace

TEST(NumberFormat, UnitsFollowTheLanguageTable) {
    QvnTest::ScopedLocalization loc;
    // Digits beyond the precision are cut off by default: 1999 / 1000 is 1.999 and gives 1.9K, or
    // 2.0K with roundUp. Units depend on the language, so B stands for 10^9 in "en" but 10^12 in
    // "sp", and "cn" starts at 10^4, with smaller numbers only grouped. Past the largest unit the
    // decimals go: 12345678901234567 / 10^12 is shown as 12345T.
    const UnitCase cases[] = {
        {"en", 999, 1, false, "999"},
        {"en", 1000, 1, false, "1.0K"},
        {"en", 1234, 1, false, "1.2K"},
        {"en", 12345, 1, false, "12.3K"},
        {"en", 1999, 1, false, "1.9K"},
        {"en", 1999, 1, true, "2.0K"},
        {"en", -999, 1, false, "-0.9K"},  // the minus sign counts as a digit
        {"en", -99, 1, false, "-99"},
        {"en", 1234567, 2, false, "1.23M"},
        {"en", 12345678901234567, 1, false, "12345T"},  // outgrown the largest unit
        {"en", std::numeric_limits<int64_t>::max(), 1, false, "9223372T"},
        {"de", 2500000000, 1, false, "2.5B"},
        {"fr", 1234567890, 1, false, "1.2Md"},
        {"sp", 1234567890123, 1, false, "1.2B"},
        {"cn", 9999, 1, false, "9,999"},
        {"cn", 10000, 1, false, "1.0万"},
        {"cn", 12345, 1, false, "1.2万"},
        {"cn", 123456789, 1, false, "1.2亿"},
        {"zh", 123456789, 1, false, "1.2億"},
        {"jp", 100000000000, 1, false, "1.0兆"},
        {"kr", 100000000, 1, false, "1.0억"},
        {"kr", 1234567890, 2, true, "12.35억"},
        {"en", 290000, 2, false, "290.00K"},
    };
    for (const auto& c : cases) {
        loc->language = c.lang;
        EXPECT_EQ(Common::FormatNumber(c.num, c.precision, c.roundUp), c.text) << c.lang << " " << c.num;
    }
    loc->language = "en";
    // With no further arguments there is one decimal and no rounding, so 1.234 becomes 1.2.
    EXPECT_EQ(Common::FormatNumber(1234), "1.2K");  // the 32-bit overload
    // Truncation is done in double precision: -0.29 * 100 is -28.999...
    EXPECT_EQ(Common::ParseIntUnit(-290, 2), "-0.28K");
    EXPECT_EQ(Common::ParseIntUnit(290, 2), "290");  // no unit below the first digit count
}

TEST(NumberFormat, LanguageWithoutUnitsFallsBackToEnglishAndWarnsEachCall) {
    QvnTest::ScopedLocalization loc;
    loc->language = "ar";
    // The logging switch is shared by the whole process. The old state is kept and put back at the
    // end, so that later tests are not affected.
    const bool wasEnabled = D::IsEnabled();
    D::SetEnable(true);
    Engine::LogCapture capture;
    EXPECT_EQ(Common::FormatNumber(int64_t{1234}), "1.2K");
    EXPECT_EQ(Common::FormatNumber(int64_t{5}), "5");
    // One warning for each of the two calls, even for 5, which needs no unit.
    EXPECT_EQ(capture.Count(Engine::LogType::Warning), 2u);
    EXPECT_TRUE(capture.Contains("本地化中没有设置对应语言，将默认映射到en"));
    EXPECT_TRUE(capture.Contains("[FormatNumber]"));
    // The scaling step alone uses "en" silently.
    capture.Clear();
    // The capture was emptied just before, so a count of zero shows that this call itself logged
    // nothing.
    EXPECT_EQ(Common::ParseIntUnit(1234), "1.2K");
    EXPECT_EQ(capture.Count(Engine::LogType::Warning), 0u);
    D::SetEnable(wasEnabled);
}

TEST(NumberFormat, GroupingAndTheSpanishSeparator) {
    QvnTest::ScopedLocalization loc;
    EXPECT_EQ(Common::FormatNumberThousands(2345678), "2,345,678");
    EXPECT_EQ(Common::FormatNumberThousands(int64_t{-1234567890123}), "-1,234,567,890,123");
    // One million is the last value written out with separators; a single unit more switches to
    // the short form.
    EXPECT_EQ(Common::FormatNumberWithSep(1000000), "1,000,000");
    EXPECT_EQ(Common::FormatNumberWithSep(1000001), "1.0M");
    loc->language = "sp";
    EXPECT_EQ(Common::FormatNumberThousands(2345678), "2.345.678");
    // Only the digit runs change. The lone 3 is a run too, but it is too short to need a
    // separator.
    EXPECT_EQ(Common::FormatNumberThousandsWithTxt("Oro 2345678 x3"), "Oro 2.345.678 x3");
}

TEST(NumberFormat, DigitRunsInsideText) {
    QvnTest::ScopedLocalization loc;
    // Each run is parsed as a 64-bit number and printed again, which is why 007 loses its zeros
    // and 9223372036854775807 is the largest run that gets grouped. Bytes that are not valid UTF-8
    // pass through unchanged. The split literals are needed: a hex escape takes in all hex digits
    // that follow, so 4567 would otherwise become part of it.
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Gold 2345678 x3", "Gold 2,345,678 x3"},
        {"", ""},
        {"no digits", "no digits"},
        {"007 and 1000", "7 and 1,000"},
        {"a9223372036854775807b", "a9,223,372,036,854,775,807b"},
        // Too long for 64 bits: left as it is instead of failing.
        {"id 9223372036854775808 end", "id 9223372036854775808 end"},
        {"12345678901234567890123", "12345678901234567890123"},
        // Digits of another script form a run of their own and are kept.
        {"x\xD9\xA1\xD9\xA2\xD9\xA3"
         "4567",
         "x\xD9\xA1\xD9\xA2\xD9\xA3"
         "4567"},
        {"\xE4\xB8\xAD 1234\xE4\xB8\xAD", "\xE4\xB8\xAD 1,234\xE4\xB8\xAD"},
        {"bad \xFF 1234", "bad \xFF 1,234"},
        {"-1234", "-1,234"},  // the sign is not part of the run
    };
    for (const auto& c : cases) EXPECT_EQ(Common::FormatNumberThousandsWithTxt(c.in), c.out) << c.in;
}

TEST(NumberFormat, AlphabeticLadder) {
    QvnTest::ScopedLocalization loc;
    // Each step of 1000 moves one entry up the ladder: 1e15 is 1000^5 and gets entry 5, AA, while
    // 1e300 gets entry 100, DR. Up to two decimals are kept and the rest is cut off, so 234.567
    // gives 234.56. Negative values are only grouped, whatever their size.
    struct {
        double num;
        const char* text;
    } cases[] = {
        {100000, "100,000"}, {99999.99, "99,999"}, {-5e9, "-5,000,000,000"}, {234567, "234.56 K"},
        {1500000, "1.5 M"},  {1e12, "1 T"},        {1e13, "10 T"},           {1e15, "1 AA"},
        {1e18, "1 AB"},      {3.25e21, "3.25 AC"}, {1e300, "1 DR"},
    };
    for (const auto& c : cases) EXPECT_EQ(Common::FormatNumber(c.num), c.text) << c.num;
    // The second argument lowers the limit above which the ladder is used. 500 is below 1000, so
    // it takes entry 0 and only the space before the unit remains.
    EXPECT_EQ(Common::FormatNumber(500.0, 100.0), "500 ");  // entry 0 is empty
    // Above the limit of 0.1 but below 1, so there is no ladder entry for it and the call throws,
    // as it does for infinity and NaN.
    EXPECT_THROW(Common::FormatNumber(0.5, 0.1), std::out_of_range);
    EXPECT_THROW(Common::FormatNumber(std::numeric_limits<double>::infinity()), std::out_of_range);
    EXPECT_THROW(Common::FormatNumber(std::numeric_limits<double>::quiet_NaN()), std::out_of_range);

    // Entries 1 to 4 are single letters and pairs follow from entry 5. Each first letter covers 26
    // entries, so AZ is 5 + 25 = 30 and EZ is 5 + 5 * 26 - 1 = 134.
    const auto& ladder = Common::NumSpecification();
    EXPECT_EQ(ladder[0], "");
    EXPECT_EQ(ladder[4], "T");
    EXPECT_EQ(ladder[5], "AA");
    EXPECT_EQ(ladder[30], "AZ");
    EXPECT_EQ(ladder[31], "BA");
    EXPECT_EQ(ladder[134], "EZ");
}

TEST(NumberFormat, OrdinalSuffixes) {
    // The last digit decides, except that endings 11 to 13 take "th": 111 and 1011 do, while 121
    // is "st" again. Zero and negative ranks have no suffix.
    struct {
        int rank;
        const char* suffix;
    } cases[] = {{0, ""},     {-3, ""},    {1, "st"},   {2, "nd"},    {3, "rd"},    {4, "th"},
                 {11, "th"},  {12, "th"},  {13, "th"},  {21, "st"},   {22, "nd"},   {103, "rd"},
                 {111, "th"}, {112, "th"}, {121, "st"}, {1001, "st"}, {1011, "th"}, {2147483647, "th"}};
    for (const auto& c : cases) EXPECT_EQ(Common::GetPositionSuffix(c.rank), c.suffix) << c.rank;
}

TEST(NumberFormat, ByteSizes) {
    QvnTest::ScopedLocalization loc;
    loc->language = "sp";  // byte sizes keep the culture's separators
    // The rounded value decides the unit: 1022975 / 1024 is 998.999 and stays 999.0 KB, while
    // 1048575 / 1024 is 1023.999, which is past 1000 and becomes 1.000 MB. Both ends of int64 are
    // covered, since the minimum has no positive counterpart.
    struct {
        int64_t v;
        int places;
        const char* text;
    } cases[] = {
        {0, 1, "0.0 bytes"},
        {999, 1, "999.0 bytes"},
        {1000, 1, "1.0 KB"},  // the unit changes at 1000 while dividing by 1024
        {1023, 0, "1 KB"},
        {1536, 1, "1.5 KB"},
        {1280, 1, "1.3 KB"},  // 1.25 rounds half away from zero for display
        {1048576, 1, "1.0 MB"},
        {1023999, 1, "1.0 MB"},  // 999.999 KB rounds to 1000.0 and moves on
        {1022975, 1, "999.0 KB"},
        {1048575, 3, "1.000 MB"},
        {5368709120, 2, "5.00 GB"},
        {std::numeric_limits<int64_t>::max(), 1, "8.0 EB"},
        {-1536, 2, "-1.5 KB"},  // negative sizes always get one decimal
        {std::numeric_limits<int64_t>::min(), 1, "-8.0 EB"},
        {3, 28, "3.0000000000000000000000000000 bytes"},
        {1, 20, "1.00000000000000000000 bytes"},
        {1025, 12, "1.000976562500 KB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Common::ToSizeSuffix(c.v, c.places), c.text) << c.v << "/" << c.places;
    // For values that are not negative, 0 to 28 decimals are accepted; one step outside on either
    // side throws.
    EXPECT_THROW(Common::ToSizeSuffix(1, 29), std::out_of_range);
    EXPECT_THROW(Common::ToSizeSuffix(1, -1), std::out_of_range);
    // The range check comes after the sign test: a negative value takes one decimal anyway.
    EXPECT_EQ(Common::ToSizeSuffix(-1536, 29), "-1.5 KB");
    EXPECT_EQ(Common::ToSizeSuffix(-1536, -1), "-1.5 KB");
}
