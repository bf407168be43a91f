#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>

#include "core/Runtime/Utils/CommonTimestamps.hpp"
#include "engine/Text/TextException.hpp"

namespace Common = Qvn::Common;
using Engine::DateTime;
using Engine::DateTimeKind;

namespace {

// Runs a test under a fixed time zone and restores the previous one.
class TimestampsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        m_hadTz = tz != nullptr;
        if (tz) m_oldTz = tz;
        SetZone("Asia/Tokyo");  // UTC+9, no daylight saving
    }
    void TearDown() override {
        if (m_hadTz) {
            setenv("TZ", m_oldTz.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    static void SetZone(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }

private:
    bool m_hadTz = false;
    std::string m_oldTz;
};

}  // namespace

TEST_F(TimestampsTest, TicksToMilliseconds) {
    struct Case {
        int64_t ticks;
        int64_t ms;
    };
    const Case cases[] = {
        {621355968000000000, 0},  {621355968000009999, 0},      {621355968000010000, 1},
        {621355967999990000, -1}, {621355967999999999, 0},       // truncates toward zero
        {0, -62135596800000},     {INT64_MIN, 860201606885477},  // (2^63 - 621355968000000000) / 10000: the
                                                                 // subtraction wraps
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ticks);
        EXPECT_EQ(Common::TicksToUTCTimestamp(c.ticks), c.ms);
    }
}

TEST_F(TimestampsTest, CountsToDateTimes) {
    DateTime day = Common::UnixTimestampToDateTime(86400);
    EXPECT_EQ(day, DateTime(1970, 1, 2));
    EXPECT_EQ(day.Kind(), DateTimeKind::Utc);
    EXPECT_EQ(Common::TotalSeconds(day), 86400);

    DateTime minute = Common::ConvertUtcTimeStampToDateTime(60);
    EXPECT_EQ(minute, DateTime(1970, 1, 1, 0, 1, 0));
    EXPECT_EQ(minute.Kind(), DateTimeKind::Unspecified);

    DateTime local = Common::ConvertUnixTimeStampToDateTime("0");
    EXPECT_EQ(local, DateTime(1970, 1, 1));
    EXPECT_EQ(local.Kind(), DateTimeKind::Local);
    EXPECT_EQ(Common::ConvertUnixTimeStampToDateTime("1577836800123"), DateTime(2020, 1, 1, 0, 0, 0, 123));

    EXPECT_THROW(Common::ConvertUnixTimeStampToDateTime("12x"), Engine::FormatException);
    EXPECT_THROW(Common::ConvertUnixTimeStampToDateTime("99999999999999999999"), Engine::OverflowException);
    EXPECT_THROW(Common::ConvertUnixTimeStampToDateTime("-62135596800001"), std::out_of_range);
    EXPECT_THROW(Common::UnixTimestampToDateTime(300000000000), std::out_of_range);

    // The kind is not looked at: a local value counts its wall clock.
    EXPECT_EQ(Common::ToUTCTimestamp(DateTime(2020, 1, 1, 0, 0, 0, 5, DateTimeKind::Local)), 1577836800005);
    EXPECT_EQ(Common::ToUTCTimestamp(DateTime(1969, 12, 31, 23, 59, 59, 999)), -1);
    EXPECT_EQ(Common::TotalSeconds(DateTime(1969, 12, 31, 23, 59, 59, 500)), 0);
}

TEST_F(TimestampsTest, ClockTimeOfACount) {
    EXPECT_EQ(Qvn::SCommon::FormatTimeStringHMFromTimestamp(3600000), "01:00");
    EXPECT_EQ(Qvn::SCommon::FormatTimeStringHMFromTimestamp(3600000, false), "10:00");
    EXPECT_EQ(Qvn::SCommon::FormatTimeStringHMFromTimestamp(86399999), "23:59");
    SetZone("America/New_York");  // UTC-5 in January 1970
    EXPECT_EQ(Qvn::SCommon::FormatTimeStringHMFromTimestamp(3600000, false), "20:00");
}

TEST_F(TimestampsTest, NowCountsAndTheLocalRoundTrip) {
    int64_t utc = Common::GetUtcTimestamp();
    int64_t local = Common::GetLocalTimestamp();
    int64_t utcTime = Common::GetUtcTime();
    EXPECT_NEAR(static_cast<double>(local - utc), 9.0 * 3600 * 1000, 2000);
    EXPECT_NEAR(static_cast<double>(utcTime - utc), 0, 2000);

    // The local count read back gives the local wall clock of when it was taken.
    DateTime back = Common::ConvertUnixTimeStampToDateTime(std::to_string(local));
    EXPECT_NEAR(static_cast<double>((DateTime::Now() - back).TotalMilliseconds()), 0, 2000);

    EXPECT_TRUE(
        std::regex_match(Common::GetFormatUTCTime(), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6})")));
}
