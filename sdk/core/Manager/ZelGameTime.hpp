#pragma once
// The server clock (Time) and the play-time clock (AntiTime), in Unix seconds: each holds
// the last server timestamp with the device's uptime at that moment and answers the stamp
// plus the uptime elapsed since, so moving the wall clock does not move them. Unset (or
// when the uptime went back) they answer the device's UTC time.
//
// The uptime is a 64-bit steady clock in milliseconds (no 24.86-day wrap). Each clock's two
// fields are written and read together under one lock: any thread may read them.

#include <cstdint>
#include <functional>
#include <string>

#include "engine/Text/DateTime.hpp"

namespace Zel {

class ZelGameTime {
public:
    static int64_t Time();
    static int64_t AntiTime();
    static void UpdateTime(const std::string& secText);
    static void UpdateTime(int64_t sec);
    static void UpdateAntiTime(const std::string& secText);
    static void UpdateAntiTime(int64_t sec);

    static int64_t LocalTime() { return GetLocalTimestamp(); }
    static int64_t GetLocalTimestamp();
    static int64_t GetUtcTimestamp();
    static int64_t GetSystemUptime();
    static int64_t TicksToUtcTimestamp(const Engine::DateTime& dateTime);
    static int64_t TicksToUtcTimestampMilliseconds(const Engine::DateTime& dateTime);
    static Engine::DateTime UnixTimestampToDateTime(int64_t timestamp);
    static Engine::DateTime UnixTimestampMillisecondsToDateTime(int64_t timestamp);

    // Tests drive the uptime (milliseconds); an empty function restores the steady clock.
    static void SetUptimeSourceForTests(std::function<int64_t()> source);
    // Both clocks unset (a new process).
    static void ResetForTests();
};

}  // namespace Zel
