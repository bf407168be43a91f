/*
 * Feeds durations to the time formatters and compares the finished strings, so each expectation
 * pins rounding, padding, unit choice and separators at once. Unit words come from a fake
 * localization that every test installs before it formats, because the formatters look their words
 * up by key. The plain tests call the formatters directly with edge values such as zero, negatives
 * and 64-bit seconds. The fixture tests at the end go through the shared text cache, where the
 * result also depends on earlier calls and on the frame clock. They therefore clear the cache
 * around each test and step a loop to age its entries.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Runtime/Debug/StringBuilderCache.hpp"
#include "core/Runtime/Utils/TimeFormat.hpp"
#include "core/Runtime/Utils/TimeFormatCachePool.hpp"
#include "core/text/FakeLocalization.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"

using namespace Qvn;
using Comparer = TimeFormatCachePool::TimeSpanComparer;

namespace {

// Replaces the whole table, so only these keys resolve. The two unit families differ in case,
// which lets an expected text such as "1D 1H" against "01d01h" show which family a formatter read.
void UseUnitWords(QvnTest::FakeLocalization& loc) {
    loc.texts = {
        {"LC_MENU_time_day", "d"},
        {"LC_MENU_time_hour", "h"},
        {"LC_MENU_time_minute", "m"},
        {"LC_MENU_time_second", "s"},
        {"LC_MENU_time_hour_1", "H"},
        {"LC_MENU_unit_time_day", "D"},
        {"LC_MENU_unit_time_hour", "H"},
        {"LC_MENU_unit_time_minute", "M"},
        {"LC_MENU_unit_time_second", "S"},
        {"LC_SOCIAL_friend_outline_1", "{0} min ago"},
        {"LC_SOCIAL_friend_outline_2", "{0} h ago"},
        {"LC_SOCIAL_friend_outline_3", "{0} days ago"},
        {"LC_SOCIAL_friend_outline_4", "long ago"},
    };
}

}  // namespace

TEST(TimeFormat, FragmentTexts) {
    QvnTest::ScopedLocalization loc;
    UseUnitWords(*loc);
    // The count limits how many non-zero units appear, largest first. Zero units are skipped
    // without using up the count: 86405 is one day and five seconds, so two units give "01d05s". A
    // count of 0 or -1 leaves only the seconds, and a zero duration still shows "00s". Two digits
    // are a minimum width, so 100 days keep all three.
    struct {
        float seconds;
        int count;
        const char* text;
    } cases[] = {
        {0, 2, "00s"},      {90061, 2, "01d01h"}, {86405, 2, "01d05s"},       {3600, 2, "01h"},
        {59, 3, "59s"},     {60, 3, "01m"},       {90061, 4, "01d01h01m01s"}, {90061, 0, "01s"},
        {90061, -1, "01s"}, {3600.9f, 2, "01h"},  // truncated toward zero
        {-5, 2, "-05s"},    {8640000, 1, "100d"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SCommon::FormatTimeStringWithFragmentCount(c.seconds, c.count, false), c.text) << c.seconds;

    // With the defaults each unit word, but not its number, is wrapped in a size tag of 20.
    EXPECT_EQ(SCommon::FormatTimeStringWithFragmentCount(3660.0f),
              "01<size= 20>h</size>01<size= 20>m</size>");
    EXPECT_EQ(SCommon::FormatTimeStringWithFragmentCount(5.0f, 2, true, 20.5f), "05<size= 20.5>s</size>");
    EXPECT_EQ(SCommon::FormatTimeStringWithFragmentCount(Engine::TimeSpan(400, 2, 0, 0), 2, false),
              "400d02h");

    // This form does not pad its numbers, and 3661 loses its last second because only two units
    // are shown.
    EXPECT_EQ(SCommon::FormatTimeD1String(3661, false), "1h1m");
    EXPECT_EQ(SCommon::FormatTimeD1String(0, true, 18), "0<size= 18>s</size>");

    // Zero gives an empty text here, unlike the "00s" of the fragment form.
    EXPECT_EQ(SCommon::FormatTimeStringForProgress(0), "");
    EXPECT_EQ(SCommon::FormatTimeStringForProgress(3600), "01<size= 24>H</size>");
    EXPECT_EQ(SCommon::FormatTimeStringForProgress(90061, false), "01d01H");
    EXPECT_EQ(SCommon::FormatTimeStringForProgress(5, false), "05s");

    // Unknown keys read as themselves.
    loc->texts.clear();
    EXPECT_EQ(SCommon::FormatTimeStringWithFragmentCount(61.0f, 2, false),
              "01LC_MENU_time_minute01LC_MENU_time_second");
}

TEST(TimeFormat, CompactAndClockTexts) {
    QvnTest::ScopedLocalization loc;
    UseUnitWords(*loc);
    // The clock form drops whole days: 90000 s is 25 hours, which shows as 01.
    EXPECT_EQ(SCommon::Seconds2HMS(90000), "01:00:00");
    // 4294967296 is 2 to the power 32, so only the 5 survives the cut.
    EXPECT_EQ(SCommon::Seconds2HMS(int64_t{4294967296} + 5), "00:00:05");  // cut to 32 bits
    // Each part keeps its own sign, as division and remainder of a negative number both come out
    // negative: -1 h, -2 min, -5 s.
    EXPECT_EQ(SCommon::Seconds2HMS(-3725), "-01:-02:-05");
    // 3725 s is 62 minutes and 5 seconds; the full hour is dropped, not carried into the minutes.
    EXPECT_EQ(SCommon::Seconds2MS(3725), "02:05");
    EXPECT_EQ(SCommon::Seconds2DH(3700), "1H 1M");
    EXPECT_EQ(SCommon::Seconds2DH(90061), "1D 1H");
    EXPECT_EQ(SCommon::SecondsToDHMS(90061), "1D 1H 1M 1S");
    // Hours appear even when zero, while a zero day is left out.
    EXPECT_EQ(SCommon::SecondsToDHMS(61), "0H 1M 1S");
    EXPECT_EQ(SCommon::Seconds2DHMNoSpace(0), "");
    // Zero units vanish in this form, so a day and five seconds has nothing between "1D" and "5S",
    // and zero seconds leaves no text.
    EXPECT_EQ(SCommon::Seconds2DHMNoSpace(86405), "1D5S");
    EXPECT_EQ(SCommon::Seconds2DHMNoSpace(90061), "1D1H1M1S");
    // Seconds are never a unit here, so anything below one minute is empty.
    EXPECT_EQ(SCommon::Seconds2DHM(59), "");
    EXPECT_EQ(SCommon::Seconds2DHM(90061), "1D1H1M");
    EXPECT_EQ(SCommon::SecondsToDHMSWithColon(90061), "1D01:01:01");
    EXPECT_EQ(SCommon::SecondsToDHMSWithColon(5), "00:00:05");

    // Taken as a baseline because the count is shared; the check below compares against it, not
    // against zero.
    const int usedBefore = StringBuilderCache::UsedCount();
    EXPECT_EQ(SCommon::Seconds2HForActv(59), "0M");
    // 6000000 s is exactly 100,000 minutes and still shows minutes. One minute more switches to
    // hours, cut down: 100,001 / 60 gives 1,666.
    EXPECT_EQ(SCommon::Seconds2HForActv(6000000), "100,000M");
    EXPECT_EQ(SCommon::Seconds2HForActv(6000060), "1,666H");
    EXPECT_EQ(SCommon::Milliseconds2HForActv(59999), "0M");
    EXPECT_EQ(SCommon::Milliseconds2HForActv(7200000), "120M");
    EXPECT_EQ(StringBuilderCache::UsedCount(), usedBefore);  // builders given back

    EXPECT_EQ(SCommon::GetTimeSpanDays(172800.9f), 2);
    // The division truncates toward zero: -90000 / 86400 is about -1.04 and gives -1, not -2.
    EXPECT_EQ(SCommon::GetTimeSpanDays(-90000), -1);
    // Whole multiples of 86400, zero included, give true; one second past a day gives false.
    EXPECT_TRUE(SCommon::SecondsIsOverDay(0));
    EXPECT_TRUE(SCommon::SecondsIsOverDay(172800));
    EXPECT_FALSE(SCommon::SecondsIsOverDay(86401));
}

TEST(TimeFormat, PhrasesForTimeAway) {
    QvnTest::ScopedLocalization loc;
    UseUnitWords(*loc);
    // Values are cut down within a unit, but below a minute the text still says 1. Thirty full
    // days switch to a phrase without a number.
    struct {
        int64_t seconds;
        const char* text;
    } cases[] = {
        {30, "1 min ago"},        {600, "10 min ago"},   {7200, "2 h ago"},
        {86399, "23 h ago"},      {86400, "1 days ago"}, {29 * 86400 + 5, "29 days ago"},
        {30 * 86400, "long ago"},
    };
    for (const auto& c : cases) EXPECT_EQ(SCommon::FormatApproximateLastTime(c.seconds), c.text) << c.seconds;

    // The position in this list selects the unit, from seconds at 1 to years at 6; position 0 is
    // not used by these cases.
    const std::vector<std::string> keys = {"unused", "k1", "k2", "k3", "k4", "k5", "k6"};
    loc->texts = {{"k1", "{0}s"}, {"k2", "{0}m"},  {"k3", "{0}h"},
                  {"k4", "{0}d"}, {"k5", "{0}mo"}, {"k6", "{0}y"}};
    // A month counts as 30 days (2592000 s) and a year as 12 such months (31104000 s), so a year
    // here is 360 days. The last row exceeds 32 bits and must not be cut.
    struct {
        int64_t seconds;
        const char* text;
    } offline[] = {
        {-5, "-5s"},      {59, "59s"},        {60, "1m"},       {3599, "59m"},
        {3600, "1h"},     {86399, "23h"},     {86400, "1d"},    {2591999, "29d"},
        {2592000, "1mo"}, {31103999, "11mo"}, {31104000, "1y"}, {311040000000, "10000y"},
    };
    for (const auto& c : offline) EXPECT_EQ(Common::FormatOfflineTime(c.seconds, keys), c.text) << c.seconds;
    const std::vector<std::string> short_keys = {"unused", "k1", "k2"};
    EXPECT_EQ(Common::FormatOfflineTime(10, short_keys), "10s");
    // 7200 s needs the hour key at position 3, but the list ends at 2. The shorter duration above
    // works because only the chosen key is fetched.
    EXPECT_THROW(Common::FormatOfflineTime(7200, short_keys), std::out_of_range);

    // The key changes at 1, 3 and 7 days, and each limit already belongs to the later band.
    // Negative durations share the first key.
    struct {
        int64_t seconds;
        int key;
    } display[] = {{-1, 15110353},     {0, 15110353},      {86399, 15110353},  {86400, 15110354},
                   {259199, 15110354}, {259200, 15110355}, {604799, 15110355}, {604800, 15110356}};
    for (const auto& c : display) EXPECT_EQ(Common::DisplayKeyFromOfflineTime(c.seconds), c.key) << c.seconds;
}

TEST(TimeFormat, LocalizedPatternThatRejectsItsArgumentLogsAndGivesTheKey) {
    QvnTest::ScopedLocalization loc;
    UseUnitWords(*loc);
    // The pattern asks for a second argument while the formatter passes one, the minute count 1
    // that the log line reports.
    loc->texts["LC_SOCIAL_friend_outline_1"] = "{1} broken";
    Engine::LogCapture capture;
    EXPECT_EQ(SCommon::FormatApproximateLastTime(30), "LC_SOCIAL_friend_outline_1");
    EXPECT_TRUE(capture.Contains("Locale format failed, key: LC_SOCIAL_friend_outline_1, arg: 1, message: "));
    // Without a service keys read as themselves and the language is "en".
    LocalizationText::Set(nullptr);
    EXPECT_EQ(LocalizationText::CurrentLanguage(), "en");
    EXPECT_EQ(LocalizationText::Get("LC_X"), "LC_X");
    EXPECT_EQ(LocalizationText::Format("", 3), "");
}

// The pool is static, so its texts and its record of the last lookup outlive a test. Clearing on
// both sides keeps texts built from one test's words out of the next.
class TimeFormatCache : public ::testing::Test {
protected:
    void SetUp() override {
        UseUnitWords(*loc);
        TimeFormatCachePool::Clear();
        // Leave the frame of any earlier lookup behind.
        loop.Step(0.01);
        loop.Step(0.01);
    }
    void TearDown() override { TimeFormatCachePool::Clear(); }

    QvnTest::ScopedLocalization loc;
    Engine::Loop loop;
};

TEST_F(TimeFormatCache, SameShownUnitsShareOneTextUntilCleared) {
    EXPECT_EQ(SCommon::FormatTimeString(int64_t{3661}, false), "01h01m");
    // Changing the word acts as a probe: a text from the cache keeps "h", while a newly built one
    // shows "H!".
    loc->texts["LC_MENU_time_hour"] = "H!";
    // 3662 shows the same hour and minute, so the cached text comes back.
    EXPECT_EQ(SCommon::FormatTimeString(int64_t{3662}, false), "01h01m");
    loop.Step(0.01);
    EXPECT_EQ(SCommon::FormatTimeString(int64_t{3699}, false), "01h01m");
    EXPECT_EQ(TimeFormatCachePool::CountOf(Comparer::Hour | Comparer::Minute), 1u);
    // Another minute is another text; a shown second is another list.
    EXPECT_EQ(SCommon::FormatTimeString(int64_t{3720}, false), "01H!02m");
    EXPECT_EQ(SCommon::FormatTimeString(int64_t{65}, false), "01m05s");
    EXPECT_EQ(TimeFormatCachePool::CountOf(Comparer::Hour | Comparer::Minute), 2u);
    EXPECT_EQ(TimeFormatCachePool::CountOf(Comparer::Minute | Comparer::Second), 1u);

    TimeFormatCachePool::Clear();
    EXPECT_EQ(SCommon::FormatTimeString(int64_t{3661}, false), "01H!01m");

    // Beyond 32-bit seconds, the hours still come out right.
    EXPECT_EQ(SCommon::FormatTimeString(int64_t{5000000000}, false), "57870d08H!");
    // The same hour and minute are already cached without size tags, yet the tagged text is built
    // separately.
    EXPECT_EQ(SCommon::FormatTimeString(3661.9f, true, 20), "01<size= 20>H!</size>01<size= 20>m</size>");
}

TEST_F(TimeFormatCache, SizesMatchWithinAMillionth) {
    Engine::TimeSpan span(0, 1, 1);
    std::string text;
    // A miss only reports false and leaves the text empty; it does not create the entry.
    EXPECT_FALSE(TimeFormatCachePool::TryGet(span, text, 2, true, 20));
    EXPECT_EQ(text, "");
    TimeFormatCachePool::Add(span, 2, true, 20);
    EXPECT_TRUE(TimeFormatCachePool::TryGet(span, text, 2, true, 20.000001f));
    EXPECT_EQ(text, "01<size= 20>m</size>01<size= 20>s</size>");
    EXPECT_FALSE(TimeFormatCachePool::TryGet(span, text, 2, true, 21));
    EXPECT_FALSE(TimeFormatCachePool::TryGet(span, text, 2, false, 20));
    // Adding what already matches returns the stored text and leaves the list at one entry.
    EXPECT_EQ(TimeFormatCachePool::Add(span, 2, true, 20.000001f),
              "01<size= 20>m</size>01<size= 20>s</size>");
    EXPECT_EQ(TimeFormatCachePool::CountOf(Comparer::Minute | Comparer::Second), 1u);
    // Lists are split by shown units, not by size, so the new size becomes a second entry in the
    // same list.
    TimeFormatCachePool::Add(span, 2, true, 21);
    EXPECT_EQ(TimeFormatCachePool::CountOf(Comparer::Minute | Comparer::Second), 2u);

    EXPECT_EQ(TimeFormatCachePool::TimeFormat::GetTimeSpanComparer(Engine::TimeSpan(1, 0, 0, 5), 2),
              Comparer::Day | Comparer::Second);
    // A zero duration counts as seconds, in line with its "00s" text.
    EXPECT_EQ(TimeFormatCachePool::TimeFormat::GetTimeSpanComparer(Engine::TimeSpan(0), 2), Comparer::Second);
    EXPECT_EQ(TimeFormatCachePool::TimeFormat::GetTimeSpanComparer(Engine::TimeSpan(1, 1, 1, 1), 4),
              Comparer::All);
}

TEST_F(TimeFormatCache, EachFramesFirstLookupDropsExpiredEntriesOfItsList) {
    const Comparer hm = Comparer::Hour | Comparer::Minute;
    SCommon::FormatTimeString(int64_t{3660}, false);  // A, used once
    SCommon::FormatTimeString(int64_t{7260}, false);  // B, kept in use
    // 2.5 s later both are alive; B is used again.
    for (int i = 0; i < 5; ++i) loop.Step(0.5);
    // This use renews B. Without it B would be as old as A at the final cleaning and would go too.
    SCommon::FormatTimeString(int64_t{7260}, false);
    EXPECT_EQ(TimeFormatCachePool::CountOf(hm), 2u);
    // 1 s later A is 3.5 s old: but this frame's first lookup searches another list.
    loop.Step(1.0);
    // A day and an hour belong to another list, so this call uses up the frame's one cleaning
    // there.
    SCommon::FormatTimeString(int64_t{86400 + 3600}, false);
    SCommon::FormatTimeString(int64_t{7260}, false);
    // The count includes expired entries that no lookup has removed yet.
    EXPECT_EQ(TimeFormatCachePool::CountOf(hm), 2u);
    // Next frame, the first lookup is in A's list and cleans it; B (1 s old) stays.
    loop.Step(0.01);
    EXPECT_EQ(SCommon::FormatTimeString(int64_t{7260}, false), "02h01m");
    EXPECT_EQ(TimeFormatCachePool::CountOf(hm), 1u);
    // A is made again on demand.
    EXPECT_EQ(SCommon::FormatTimeString(int64_t{3660}, false), "01h01m");
    EXPECT_EQ(TimeFormatCachePool::CountOf(hm), 2u);
}
