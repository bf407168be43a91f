#pragma once
// Points in time as counts since 1970-01-01 00:00: milliseconds for client events and
// local reminders, seconds for server times, and back to calendar date-times.
//
// Common and SCommon are namespaces, not classes: their helpers are spread over several
// headers of this folder, each adding its own group of functions.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/Text/DateTime.hpp"

namespace Qvn::Common {

inline constexpr int64_t UTC_1970_TICK = 621355968000000000;
// 1970-01-01 00:00 of unspecified kind.
inline const Engine::DateTime UTC_1970{UTC_1970_TICK};

// Milliseconds from 1970 to now (UTC), through a double, truncated toward zero.
int64_t GetUtcTime();
// Milliseconds from 1970 to dateTime, whatever its kind (a local value counts its wall clock).
int64_t ToUTCTimestamp(const Engine::DateTime& dateTime);
// TicksToUTCTimestamp of the current UTC ticks.
int64_t GetUtcTimestamp();
// TicksToUTCTimestamp of the current local ticks: the local wall clock counted as if it
// were UTC. ConvertUnixTimeStampToDateTime of its decimal text gives the local date-time
// back, whatever the time zone.
int64_t GetLocalTimestamp();
// (ticks - UTC_1970_TICK) / 10000 in 64-bit integers (wrapping, truncating toward zero).
// The parameter is a tick count, whatever its name says.
int64_t TicksToUTCTimestamp(int64_t seconds);
// Seconds from 1970-01-01 00:00 UTC to dateTime, whatever its kind, truncated toward zero.
int64_t TotalSeconds(const Engine::DateTime& dateTime);
// UTC_1970 plus timestamp seconds, of unspecified kind. Throws std::out_of_range outside
// the calendar.
Engine::DateTime ConvertUtcTimeStampToDateTime(int64_t timestamp);
// 1970-01-01 00:00 UTC plus timestamp seconds, of UTC kind. Throws std::out_of_range.
Engine::DateTime UnixTimestampToDateTime(int64_t timestamp);
// 1970-01-01 00:00 as local time plus the milliseconds of the decimal text, of local kind
// (no offset applied). Throws Engine::FormatException for a text that is not a decimal
// integer, Engine::OverflowException beyond 64 bits, std::out_of_range outside the calendar.
Engine::DateTime ConvertUnixTimeStampToDateTime(std::string_view strTimestamp);
// The current UTC time as "yyyy-MM-dd HH:mm:ss.ffffff".
std::string GetFormatUTCTime();

}  // namespace Qvn::Common

namespace Qvn::SCommon {

// "HH:mm" (as "{0:00}:{1:00}") of 1970-01-01 00:00 plus timestamp milliseconds; with
// isUtc false the local clock time of that instant.
std::string FormatTimeStringHMFromTimestamp(int64_t timestamp, bool isUtc = true);

}  // namespace Qvn::SCommon
