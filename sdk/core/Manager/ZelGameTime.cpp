#include "sdk/core/Manager/ZelGameTime.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <mutex>

#include "engine/Text/Format.hpp"
#include "engine/Text/StrictNumber.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/Utils/SdkClock.hpp"
#include "sdk/core/V3SDKManager.hpp"

namespace Zel {
namespace {

struct Stamp {
    int64_t serverSec = 0;
    int64_t upTimeMs = 0;
};

struct Clocks {
    std::mutex mutex;
    Stamp time, anti;
    std::function<int64_t()> uptime;
};
Clocks& TheClocks() {
    static Clocks* clocks = new Clocks();
    return *clocks;
}

void Log(const std::string& text) {
    if (auto* log = Utils::LogUtil::I()) log->Log(text, "ZelGameTime");
}

bool IsBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

Stamp Read(bool anti) {
    std::lock_guard lock(TheClocks().mutex);
    return anti ? TheClocks().anti : TheClocks().time;
}

// Answers the clock, or nothing when it falls back to the device's time.
std::optional<int64_t> Calculate(const Stamp& stamp, int64_t uptime) {
    if (uptime < stamp.upTimeMs || stamp.serverSec < 1) return std::nullopt;
    return stamp.serverSec + (uptime - stamp.upTimeMs) / 1000;
}

// The decimal value of a text, or why it is none (the exception line of the text form).
std::optional<int64_t> ParseSeconds(const std::string& text, const char* invalid, const char* exception) {
    if (IsBlank(text)) {
        Log(invalid + text);
        return std::nullopt;
    }
    std::string trimmed = text;
    trimmed.erase(trimmed.begin(), std::find_if_not(trimmed.begin(), trimmed.end(), ::isspace));
    trimmed.erase(std::find_if_not(trimmed.rbegin(), trimmed.rend(), ::isspace).base(), trimmed.end());
    auto value = Engine::ParseStrictInt64(trimmed);
    if (!value) {
        Log(std::string(exception) + "FormatException: not a 64-bit decimal number " + text);
        return std::nullopt;
    }
    if (*value <= 0) {
        Log(invalid + text);
        return std::nullopt;
    }
    return value;
}

}  // namespace

int64_t ZelGameTime::GetSystemUptime() {
    std::function<int64_t()> source;
    {
        std::lock_guard lock(TheClocks().mutex);
        source = TheClocks().uptime;
    }
    if (source) return source();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void ZelGameTime::SetUptimeSourceForTests(std::function<int64_t()> source) {
    std::lock_guard lock(TheClocks().mutex);
    TheClocks().uptime = std::move(source);
}

void ZelGameTime::ResetForTests() {
    std::lock_guard lock(TheClocks().mutex);
    TheClocks().time = {};
    TheClocks().anti = {};
}

int64_t ZelGameTime::GetUtcTimestamp() { return Utils::SdkClock::UnixMillis() / 1000; }
int64_t ZelGameTime::GetLocalTimestamp() { return GetUtcTimestamp(); }

int64_t ZelGameTime::Time() {
    const int64_t uptime = GetSystemUptime();
    const Stamp stamp = Read(false);
    if (auto value = Calculate(stamp, uptime)) {
        Log(Engine::Format(
            "Return zel game time with calculate.uptime={0} updateUpTimeMillSec={1} serverTimestampSec={2}",
            uptime, stamp.upTimeMs, stamp.serverSec));
        return *value;
    }
    const int64_t local = GetUtcTimestamp();
    Log(Engine::Format("Return zel game time with local time.uptime={0} updateUpTimeMillSec={1}", uptime,
                       stamp.upTimeMs) +
        Engine::Format(" serverTimestampSec={0} localTime={1}", stamp.serverSec, local));
    return local;
}

int64_t ZelGameTime::AntiTime() {
    const int64_t uptime = GetSystemUptime();
    const Stamp stamp = Read(true);
    if (auto value = Calculate(stamp, uptime)) return *value;
    const int64_t local = GetUtcTimestamp();
    Log(Engine::Format("Return zel game ANTI time with local time.uptime={0} antiUpdateUpTimeMillSec={1}",
                       uptime, stamp.upTimeMs) +
        Engine::Format(" antiServerTimeStampSec={0} localTime={1}", stamp.serverSec, local));
    return local;
}

void ZelGameTime::UpdateTime(const std::string& secText) {
    if (auto value = ParseSeconds(secText, "Fail update game time while sec text invalid. ",
                                  "Exception update game time.e="))
        UpdateTime(*value);
}

void ZelGameTime::UpdateTime(int64_t sec) {
    if (sec < 1) {
        Log("Fail update game time while sec invalid. " + std::to_string(sec));
        return;
    }
    const int64_t uptime = GetSystemUptime();
    {
        std::lock_guard lock(TheClocks().mutex);
        TheClocks().time = {sec, uptime};
    }
    Log(Engine::Format("Update game time: {0} serverTimestampSec={1} updateUpTimeMillSec={2}",
                       GetUtcTimestamp(), sec, uptime));
    V3SDKManager::Instance().FireEvent(V3EventType::ZelGameTimeUpdated, {sec});
}

void ZelGameTime::UpdateAntiTime(const std::string& secText) {
    if (auto value = ParseSeconds(secText, "Fail update game ANTI time while sec text invalid. ",
                                  "Exception update game ANTI time.e="))
        UpdateAntiTime(*value);
}

void ZelGameTime::UpdateAntiTime(int64_t sec) {
    if (sec < 1) {
        Log("Fail update game ANTI time while sec invalid. " + std::to_string(sec));
        return;
    }
    const int64_t uptime = GetSystemUptime();
    {
        std::lock_guard lock(TheClocks().mutex);
        TheClocks().anti = {sec, uptime};
    }
    Log(Engine::Format("Update game ANTI time: {0} serverAntiTimestampSec={1} antiUpdateUpTimeMillSec={2}",
                       GetUtcTimestamp(), sec, uptime));
}

int64_t ZelGameTime::TicksToUtcTimestamp(const Engine::DateTime& dateTime) {
    return (dateTime.ToUniversalTime().Ticks() - Engine::DateTime::UnixEpochTicks) /
           Engine::TimeSpan::TicksPerSecond;
}

int64_t ZelGameTime::TicksToUtcTimestampMilliseconds(const Engine::DateTime& dateTime) {
    return (dateTime.Ticks() - Engine::DateTime::UnixEpochTicks) / Engine::TimeSpan::TicksPerMillisecond;
}

Engine::DateTime ZelGameTime::UnixTimestampToDateTime(int64_t timestamp) {
    return Engine::DateTime::UnixEpoch().AddTicks(timestamp * Engine::TimeSpan::TicksPerSecond);
}

Engine::DateTime ZelGameTime::UnixTimestampMillisecondsToDateTime(int64_t timestamp) {
    return Engine::DateTime::UnixEpoch().AddTicks(timestamp * Engine::TimeSpan::TicksPerMillisecond);
}

}  // namespace Zel
