/*
 * Converts between date-times and counts since 1970 by subtracting an epoch constant or adding to
 * it. Two routes lead to milliseconds: GetUtcTime and ToUTCTimestamp subtract date-times and
 * truncate a double, while GetUtcTimestamp and GetLocalTimestamp pass raw ticks to
 * TicksToUTCTimestamp, which stays in integers. The way back adds seconds or milliseconds to an
 * epoch whose kind carries over to the result.
 */
#include "core/Runtime/Utils/CommonTimestamps.hpp"

#include "engine/Text/Format.hpp"
#include "engine/Text/NumberParse.hpp"

namespace Qvn::Common {

namespace {

// The runtime's (long)TimeSpan.TotalMilliseconds: through a double, toward zero.
int64_t TruncatedMilliseconds(Engine::TimeSpan span) {
    return static_cast<int64_t>(span.TotalMilliseconds());
}

}  // namespace

int64_t GetUtcTime() { return TruncatedMilliseconds(Engine::DateTime::UtcNow() - UTC_1970); }

int64_t ToUTCTimestamp(const Engine::DateTime& dateTime) {
    return TruncatedMilliseconds(dateTime - UTC_1970);
}

int64_t GetUtcTimestamp() { return TicksToUTCTimestamp(Engine::DateTime::UtcNow().Ticks()); }

int64_t GetLocalTimestamp() { return TicksToUTCTimestamp(Engine::DateTime::Now().Ticks()); }

int64_t TicksToUTCTimestamp(int64_t seconds) {
    // The subtraction runs on unsigned values because signed overflow would be undefined. A tick
    // count 25000 above the epoch gives 2 ms, and one 25000 below it gives -2.
    int64_t sinceEpoch =
        static_cast<int64_t>(static_cast<uint64_t>(seconds) - static_cast<uint64_t>(UTC_1970_TICK));
    return sinceEpoch / Engine::TimeSpan::TicksPerMillisecond;
}

int64_t TotalSeconds(const Engine::DateTime& dateTime) {
    return static_cast<int64_t>((dateTime - Engine::DateTime::UnixEpoch()).TotalSeconds());
}

Engine::DateTime ConvertUtcTimeStampToDateTime(int64_t timestamp) {
    return UTC_1970.AddSeconds(static_cast<double>(timestamp));
}

Engine::DateTime UnixTimestampToDateTime(int64_t timestamp) {
    return Engine::DateTime::UnixEpoch().AddSeconds(static_cast<double>(timestamp));
}

Engine::DateTime ConvertUnixTimeStampToDateTime(std::string_view strTimestamp) {
    int64_t ms = Engine::ParseInt64(strTimestamp);
    return Engine::DateTime(UTC_1970_TICK, Engine::DateTimeKind::Local)
        .AddMilliseconds(static_cast<double>(ms));
}

std::string GetFormatUTCTime() { return Engine::DateTime::UtcNow().ToString("yyyy-MM-dd HH:mm:ss.ffffff"); }

}  // namespace Qvn::Common

namespace Qvn::SCommon {

std::string FormatTimeStringHMFromTimestamp(int64_t timestamp, bool isUtc) {
    // The shift to local time has to precede Hour() and Minute(), since an offset can change both.
    // 5400000 ms gives "01:30" in UTC.
    Engine::DateTime time = Engine::DateTime::UnixEpoch().AddMilliseconds(static_cast<double>(timestamp));
    if (!isUtc) time = time.ToLocalTime();
    return Engine::Format("{0:00}:{1:00}", time.Hour(), time.Minute());
}

}  // namespace Qvn::SCommon
