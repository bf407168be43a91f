// Duration and date texts with unit words and patterns from a "<lang>.bytes" table built by
// qvn-tables. Dates are checked under three zones (UTC, Tokyo, Berlin with its daylight-saving
// changes) against texts that a python script computes with datetime and zoneinfo.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <sstream>

#include "RtlTestSupport.hpp"
#include "core/Runtime/TextAssetEx/TextAssetSource.hpp"
#include "core/Runtime/UI/Component/Text/QvnText.hpp"
#include "core/Runtime/UI/Helper/UIHelper.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Text/TextException.hpp"

#ifndef QVN_TABLES_TOOL
// Lets the file compile in a build that does not pass the tool's path.
#define QVN_TABLES_TOOL ""
#endif

namespace QvnRtlTest {
namespace {

using Qvn::UI::UIHelper;

// All in milliseconds, one day being 86,400,000. The type is 64-bit because multiples used below,
// such as 101 days = 8,726,400,000, do not fit in 32 bits.
constexpr int64_t kSec = 1000, kMin = 60 * kSec, kHour = 60 * kMin, kDay = 24 * kHour;

// Gives each test a real text table: a TSV is written to a temporary folder, the tool turns it
// into the binary table, and the text source and language are pointed at the result. Source,
// language and time zone are process-wide, so TearDown has to put them back.
class TimeFormatsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::string(QVN_TABLES_TOOL).empty()) GTEST_SKIP() << "qvn-tables not built";
        // The first column holds the keys and the column headed "en" the texts for that language.
        std::string tsv = "key\ten\n";
        // The two day words differ on purpose: "d" or "D" in an expected text shows which key the
        // formatter looked up. In the date pattern {1:D2} pads to two digits, while the month-day
        // pattern leaves numbers unpadded.
        const std::pair<const char*, const char*> words[] = {
            {"LC_MENU_time_day", "d"},
            {"LC_MENU_unit_time_day", "D"},
            {"LC_MENU_time_hour", "h"},
            {"LC_MENU_time_minute", "m"},
            {"LC_MENU_time_second", "s"},
            {"LC_MENU_time_date_format", "{0}-{1:D2}-{2:D2}"},
            {"LC_MAIL_send_time_month_day", "{0}/{1}"},
            {"LC_MENU_monday", "Mon"},
            {"LC_MENU_tuesday", "Tue"},
            {"LC_MENU_wednesday", "Wed"},
            {"LC_MENU_thursday", "Thu"},
            {"LC_MENU_friday", "Fri"},
            {"LC_MENU_saturday", "Sat"},
            {"LC_MENU_sunday", "Sun"},
        };
        for (const auto& [k, v] : words) tsv += std::string(k) + "\t" + v + "\n";
        // Keys 9 to 15 become E1 to E7 (i - 8), so key 9 reads E1 and key 15 reads E7.
        for (int i = 9; i <= 15; ++i)
            tsv += "LC_EVENT_event_activity_calendar_" + std::to_string(i) + "\tE" + std::to_string(i - 8) +
                   "\n";
        QvnTest::WriteFile(m_dir / "texts.tsv", tsv);
        QvnTest::ChildProcess tool;
        // The tool writes below the folder that is set as the text source's root further down, so
        // this relative path has to be the one the text loader asks for.
        ASSERT_TRUE(tool.Start({QVN_TABLES_TOOL, "text", (m_dir / "texts.tsv").string(),
                                (m_dir / "Assets/K5/Config/Gen/i18n").string()},
                               m_dir / "out.txt", m_dir / "err.txt"));
        ASSERT_EQ(tool.Wait(std::chrono::seconds(30)), 0) << QvnTest::ReadFile(m_dir / "err.txt");
        // The source comes before the language, so that the language's table is read from this
        // folder.
        Qvn::Misc::TextAssets::SetSource(
            std::make_shared<Qvn::Misc::FileTextAssetSource>(m_dir.Path().string()));
        m_language = std::make_unique<ScopedLanguage>("en");
    }
    // GoogleTest calls this after a skipped or failed SetUp too, so m_language may still be null;
    // resetting it is then harmless. The language goes before the source it was read from.
    void TearDown() override {
        m_language.reset();
        Qvn::Misc::TextAssets::SetSource(nullptr);
        SetZone(nullptr);
    }
    // A null zone removes TZ, which brings back the system's default. The tzset call is needed
    // because changing the environment alone does not oblige the C library to read the zone again.
    static void SetZone(const char* zone) {
        if (zone)
            setenv("TZ", zone, 1);
        else
            unsetenv("TZ");
        tzset();
    }

    QvnTest::TempDir m_dir{"timefmt"};
    std::unique_ptr<ScopedLanguage> m_language;
};

TEST_F(TimeFormatsTest, DurationTexts) {
    // One of each unit, so an expected text shows which units a formatter drops or folds: without
    // days it is 24 + 1 = 25 hours, "25:01:01", and the short form keeps only "1d01h".
    const int64_t dhms = kDay + kHour + kMin + kSec;  // 90,061,000 ms
    struct Case {
        std::string got, want;
    };
    // The formatters run while this array is built; the loop below only compares. Unit sizes
    // differ by method: the short forms use the size as given (20 stays 20), while
    // GetFormatTimeAdaptByDay takes 0.8 of it, so 20 gives 16 and 21 gives 16.8.
    const Case cases[] = {
        {UIHelper::GetFormatTimeAdaptByDayShort(kHour), "01h"},
        {UIHelper::GetFormatTimeAdaptByDayShort(dhms), "1d01h"},
        {UIHelper::GetFormatTimeAdaptByDayShort(61 * kSec), "01m01s"},
        {UIHelper::GetFormatTimeAdaptByDayShort(60 * kSec), "01m00s"},
        {UIHelper::GetFormatTimeAdaptByDayShort(2 * kDay), "2d"},
        {UIHelper::GetFormatTimeAdaptByDayShort(kHour + 5 * kMin), "01h05m"},
        {UIHelper::GetFormatTimeAdaptByDayShort(7 * kSec), "07s"},
        {UIHelper::GetFormatTimeAdaptByDayShort(dhms, 20), "1<size=20>d</size>01<size=20>h</size>"},
        {UIHelper::GetFormatTimeAdaptByDayShortWithOutSeconds(30 * kSec, 20), "00<size=20>m</size>"},
        {UIHelper::GetFormatTimeAdaptByDayShortWithOutSeconds(dhms, 18),
         "1<size=18>d</size>01<size=18>h</size>"},
        {UIHelper::GetFormatTimeAdaptByDayShortWithOutSeconds(kHour, 18), "01<size=18>h</size>"},
        {UIHelper::GetFullFormatTime(dhms, false), "01:01:01"},
        {UIHelper::GetFullFormatTime(dhms), "1d 01:01:01"},
        {UIHelper::GetFullFormatTime(5 * kSec), "00:00:05"},
        {UIHelper::GetFormatTimeWithoutMin(0), "01h"},
        {UIHelper::GetFormatTimeWithoutMin(23 * kHour + 59 * kMin), "24h"},
        {UIHelper::GetFormatTimeWithoutMin(dhms, false), "1D01h"},
        {UIHelper::GetFormatTimeWithoutSeconds(dhms), "1D01:01"},
        {UIHelper::GetFormatTimeWithoutSeconds(kMin * 5), "00:05"},
        {UIHelper::GetFormatTimeWithoutDays(dhms), "25:01:01"},
        {UIHelper::GetNewFormatTimeWithoutSeconds(dhms), "1d01h01m"},
        {UIHelper::GetNewFormatTimeWithoutSeconds(kMin), "00h01m"},
        {UIHelper::GetFormatTimeAdaptByDay(5 * kSec, 20), "00:00:05"},
        {UIHelper::GetFormatTimeAdaptByDay(dhms, 20),
         "1<size=16>d</size>01<size=16>h</size>01<size=16>m</size>"},
        {UIHelper::GetFormatTimeAdaptByDay(dhms, 21),
         "1<size=16.8>d</size>01<size=16.8>h</size>01<size=16.8>m</size>"},
        {UIHelper::GetFormatTime(kDay + 5 * kMin), "01<size= 20>d</size>05<size= 20>m</size>"},
        {UIHelper::GetFormatTime(3 * kHour), "03<size= 20>h</size>"},
        {UIHelper::GetFormatTimeWithoutUnitTxtScale(500), "00s"},
        {UIHelper::GetFormatTimeWithoutUnitTxtScale(3 * kHour + 7 * kSec), "03h07s"},
        {UIHelper::GetFormatTimeWithoutUnitTxtScale(3 * kHour + 5 * kMin + 7 * kSec), "03h05m"},
        {UIHelper::GetFormatTimeWithoutZeroAndUnitTxtScale(kMin + 5 * kSec), "1m5s"},
        {std::to_string(UIHelper::GetFormatDay(dhms * 3)), "3"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// Seconds go up to the next step shown (6 s to 10 s, 41 s to 50 s), and past 50 s the text changes
// to minutes. A minute count gets one added, so 1 min reads "2m" and 1 h 30 min "1h31m", but a
// whole hour or day stays as it is. The added unit carries: 1 h 59 min becomes "2h", 23 h 59 min
// "1d" and 2 d 23 h "3d".
TEST_F(TimeFormatsTest, MiningTimeRoundsUp) {
    const std::pair<int64_t, std::string> cases[] = {
        {0, "5s"},
        {5 * kSec, "5s"},
        {6 * kSec, "10s"},
        {7 * kSec, "10s"},
        {41 * kSec, "50s"},
        {50 * kSec, "50s"},
        {51 * kSec, "1m"},
        {kMin, "2m"},
        {kHour, "1h"},
        {kHour + 30 * kMin, "1h31m"},
        {kHour + 59 * kMin, "2h"},
        {23 * kHour + 59 * kMin, "1d"},
        {kDay, "1d"},
        {kDay + 5 * kHour, "1d6h"},
        {2 * kDay + 23 * kHour, "3d"},
        {101 * kDay, UIHelper::GetFormatTimeAdaptByDayShort(101 * kDay)},
    };
    for (const auto& [ms, want] : cases) EXPECT_EQ(UIHelper::FormatMiningTime(ms), want) << ms;
    // The table's last row compares the result with another formatter's output; this line pins the
    // text itself.
    EXPECT_EQ(UIHelper::FormatMiningTime(101 * kDay), "101d");
}

TEST_F(TimeFormatsTest, RichTextSizesDaysHalvesAndWeekDayNames) {
    Engine::Loop loop;
    auto o = Engine::SceneObject::Create("t");
    auto* text = o->AddComponent<Qvn::UI::QvnText>();
    text->SetFontSize(20);
    // (20 x 0.8 in single precision) x 0.8 prints as 12.8.
    EXPECT_EQ(UIHelper::GetFormatTimeAdaptByDayShort(kHour, text), "01<size=12.8>h</size>");
    // Without rich text the size tag would show up as plain characters, so the unit word is left
    // bare. A null label below is treated the same way.
    text->SetSupportRichText(false);
    EXPECT_EQ(UIHelper::GetFormatTimeAdaptByDayShort(kHour, text), "01h");
    EXPECT_EQ(UIHelper::GetFormatTimeAdaptByDayShort(kHour, static_cast<const Qvn::UI::QvnText*>(nullptr)),
              "01h");

    const auto epoch = UIHelper::m_UtcTimeStart();
    // Takes fractions of a day: 1.5 is 129,600,000 ms after the epoch.
    auto days = [&](double d) { return epoch.AddMilliseconds(d * kDay); };
    // Halves go to the even number: 1.5 and 2.5 both give 2, where rounding halves up would make
    // the second one 3. The sign follows the order of the arguments, so a later first date gives a
    // negative count.
    EXPECT_EQ(UIHelper::GetDeltaDays(epoch, days(1.5)), 2);
    EXPECT_EQ(UIHelper::GetDeltaDays(epoch, days(2.5)), 2);
    EXPECT_EQ(UIHelper::GetDeltaDays(epoch, days(2.6)), 3);
    EXPECT_EQ(UIHelper::GetDeltaDays(days(3), epoch), -3);
    EXPECT_EQ(UIHelper::GetDaysFromUTC(days(0.5)), 0);
    EXPECT_EQ(UIHelper::GetDaysFromUTC(days(19000.4)), 19000);
    EXPECT_EQ(UIHelper::GetTime(kDay).Day(), 2);

    // Sunday is 0 here, and 7 and the out-of-range -1 also read as Sunday.
    const std::pair<int, std::string> week[] = {{0, "Sun"}, {1, "Mon"}, {6, "Sat"}, {7, "Sun"}, {-1, "Sun"}};
    for (const auto& [d, want] : week) EXPECT_EQ(UIHelper::ParseWeekDayEnumToString(d), want) << d;
    // The event names start the week on Monday: day 1 takes key 9 (E1), and day 0, Sunday, takes
    // the last one, key 15 (E7).
    EXPECT_EQ(UIHelper::ParseWeekDayEnumToStringEvent(1), "E1");
    EXPECT_EQ(UIHelper::ParseWeekDayEnumToStringEvent(0), "E7");
    // This one takes seconds, not milliseconds: 86400 is one day after the epoch. The table in the
    // next test divides by 1000 for the same reason.
    EXPECT_EQ(UIHelper::FormatLocalDateWithLine(86400), "1970/1/2");
}

TEST_F(TimeFormatsTest, DatesMatchPythonUnderThreeZones) {
    const std::string python = QvnTest::PythonPath();
    if (python.empty()) GTEST_SKIP() << "no python3";
    // Around Berlin's spring and autumn changes of 2024, a range across midnight, a leap day.
    const std::vector<int64_t> stamps = {0,
                                         1711846800000,  // 2024-03-31 01:00 UTC
                                         1711843200000,  // 2024-03-31 00:00 UTC
                                         1729990800000,  // 2024-10-27 01:00 UTC
                                         1729987200000,  // 2024-10-27 00:00 UTC
                                         1709211599000,  // 2024-02-29 12:59:59 UTC
                                         1735686000000,  // 2024-12-31 23:00 UTC
                                         1718409600000};
    // The keys are the names that the script prints before each text, so a formatter added here
    // needs a counterpart there. Formatters that return numbers or take more arguments are wrapped
    // to fit the one signature; ranges last five hours, enough for 23:00 UTC to run past midnight.
    std::map<std::string, std::function<std::string(int64_t)>> formatters = {
        {"FormatDateTime", UIHelper::FormatDateTime},
        {"FormatUTCTime", UIHelper::FormatUTCTime},
        {"FormatUTCTimeWithSecond", UIHelper::FormatUTCTimeWithSecond},
        {"FormatLocalDate", UIHelper::FormatLocalDate},
        {"GetDateTime", UIHelper::GetDateTime},
        {"GetLocalDateTime", UIHelper::GetLocalDateTime},
        {"GetFormatPointTimeWithoutYear", UIHelper::GetFormatPointTimeWithoutYear},
        {"GetFormatPointTimeWithoutYearWithLc", UIHelper::GetFormatPointTimeWithoutYearWithLc},
        {"FormatLocalDateWithLine", [](int64_t ms) { return UIHelper::FormatLocalDateWithLine(ms / 1000); }},
        {"GetMonthDay", [](int64_t ms) { return std::to_string(UIHelper::GetMonthDay(ms)); }},
        {"GetWeekDay", [](int64_t ms) { return std::to_string(UIHelper::GetWeekDay(ms)); }},
        {"FormatWeekDay", UIHelper::FormatWeekDay},
        {"FormatTimeRange", [](int64_t ms) { return UIHelper::FormatTimeRange(ms, ms + 5 * kHour); }},
        {"FormatTimeRangeUTC",
         [](int64_t ms) { return UIHelper::FormatTimeRange(ms, ms + 5 * kHour, true, false); }},
        {"FormatTimeRangeWithLc",
         [](int64_t ms) { return UIHelper::FormatTimeRangeWithLc(ms, ms + 5 * kHour); }},
        {"FormatTimeRangeWithLcUTC",
         [](int64_t ms) { return UIHelper::FormatTimeRangeWithLc(ms, ms + 5 * kHour, true); }},
    };
    // The zone decides the date as well as the hour: 2024-12-31 23:00 UTC is already 00:00 on 1
    // January 2025 in Berlin and 08:00 in Tokyo. At Berlin's autumn change, 00:00 and 01:00 UTC
    // both read 02:00 local time.
    for (const char* zone : {"UTC", "Asia/Tokyo", "Europe/Berlin"}) {
        // The script gets the zone as an argument, so its answers do not rest on this process's
        // TZ.
        std::vector<std::string> argv = {
            python, (QvnTest::SourceDir() / "tests/core/ui/date_texts.py").string(), zone};
        for (int64_t s : stamps) argv.push_back(std::to_string(s));
        QvnTest::ChildProcess child;
        ASSERT_TRUE(child.Start(argv, m_dir / "dates.txt", m_dir / "err.txt"));
        ASSERT_EQ(child.Wait(std::chrono::seconds(30)), 0) << QvnTest::ReadFile(m_dir / "err.txt");
        // Has to come before the formatters are called below, as they read the process's zone.
        SetZone(zone);
        std::stringstream lines(QvnTest::ReadFile(m_dir / "dates.txt"));
        std::string name, line;
        int64_t ms = 0;
        int checked = 0;
        // Each line holds a name, a stamp and the expected text, which may contain spaces. The
        // rest of the line therefore goes through getline, and its leading separator is cut off.
        while (lines >> name >> ms) {
            std::getline(lines, line);
            // An empty rest is kept as it is, because substr(1) on an empty string throws.
            const std::string want = line.empty() ? line : line.substr(1);
            // Checked first, since operator[] would insert an empty function for an unknown name
            // and calling that throws.
            ASSERT_TRUE(formatters.count(name)) << name;
            EXPECT_EQ(formatters[name](ms), want) << name << " " << ms << " " << zone;
            ++checked;
        }
        // Without this count, empty or cut-off script output would pass the loop unnoticed. Eight
        // stamps and 16 formatters make 128 lines for each zone.
        EXPECT_EQ(checked, static_cast<int>(stamps.size() * formatters.size())) << zone;
    }
}

TEST_F(TimeFormatsTest, MalformedLocalizedPatternsFailCleanly) {
    // A pattern of the tables is downloaded content: GetDateTime raises the formatter's
    // error, the others answer the key through the localization manager.
    QvnTest::WriteFile(m_dir / "bad.tsv", "key\ten\nLC_MENU_time_date_format\t{0}-{3}-{x\n");
    // Writes over the table that SetUp made, in the same folder.
    QvnTest::ChildProcess tool;
    ASSERT_TRUE(tool.Start({QVN_TABLES_TOOL, "text", (m_dir / "bad.tsv").string(),
                            (m_dir / "Assets/K5/Config/Gen/i18n").string()},
                           m_dir / "out.txt", m_dir / "err.txt"));
    // The tool accepts the malformed pattern, so the error first appears when a date is formatted.
    ASSERT_EQ(tool.Wait(std::chrono::seconds(30)), 0);
    // The language is set up anew so that the rewritten table is used instead of the one loaded in
    // SetUp.
    m_language = std::make_unique<ScopedLanguage>("en");
    EXPECT_THROW(UIHelper::GetDateTime(0), std::exception);
    EXPECT_THROW(UIHelper::GetLocalDateTime(0), std::exception);
    EXPECT_EQ(UIHelper::FormatLocalDate(0), "LC_MENU_time_date_format");
}

}  // namespace
}  // namespace QvnRtlTest
