#pragma once
// Duration texts of SCommon in the current language: fragment texts ("01<size= 20>h</size>
// 05<size= 20>m</size>") with unit words from the localization tables, compact and clock
// forms, and phrases for how long a player was away. Two offline-time helpers of Common
// sit beside them. Durations in seconds are first cut to a signed 32-bit count unless
// noted. Main thread only.

#include <cstdint>
#include <span>
#include <string>

#include "engine/Text/DateTime.hpp"

namespace Qvn::SCommon {

std::string FormatTimeStringWithFragmentCount(float time, int showFragmentCount = 2, bool showHtml = true,
                                              float size = 20);
std::string FormatTimeStringWithFragmentCount(Engine::TimeSpan timeSpan, int showFragmentCount = 2,
                                              bool showHtml = true, float size = 20);
// Two fragments through TimeFormatCachePool; the hours need not fit a 32-bit count of
// seconds, only 32 bits themselves.
std::string FormatTimeString(float time, bool showHtml = true, float size = 20);
std::string FormatTimeString(int64_t time, bool showHtml = true, float size = 20);
// Two fragments with unpadded numbers.
std::string FormatTimeD1String(float time, bool showHtml = true, float size = 20);
// Two fragments for progress bars: fixed size 24, hour word "LC_MENU_time_hour_1", and no
// text at all for a zero duration.
std::string FormatTimeStringForProgress(float time, bool showHtml = true);

std::string Seconds2HMS(int64_t seconds);
std::string Seconds2HMS(int time);
std::string Seconds2MS(int time);
std::string Seconds2DH(int64_t seconds);
std::string SecondsToDHMS(int64_t seconds);
std::string Seconds2DHMNoSpace(int64_t seconds);
std::string Seconds2DHM(int64_t seconds);
std::string SecondsToDHMSWithColon(int64_t seconds);
std::string Seconds2HForActv(int64_t seconds);
std::string Milliseconds2HForActv(int64_t milliseconds);
std::string FormatApproximateLastTime(int64_t time);
int GetTimeSpanDays(float time);
bool SecondsIsOverDay(int64_t seconds);

}  // namespace Qvn::SCommon

namespace Qvn::Common {

// localKey[1..6] by the time since: seconds, minutes, hours, days, months of 30 days,
// years of 360 days. Throws std::out_of_range when the row's key is missing.
std::string FormatOfflineTime(int64_t time, std::span<const std::string> localKey);
// 15110353 under a day, 15110354 under 3 days, 15110355 under 7 days, else 15110356.
int DisplayKeyFromOfflineTime(int64_t time);

}  // namespace Qvn::Common
