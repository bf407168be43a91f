/*
 * Turns a message box's key into a preference key for the current player and decides from the
 * stored value whether the box may show again. The daily answer is the time it was given, kept as
 * text and compared by calendar date, while the once answer is a plain 0 or 1. Both checks read a
 * missing preference as no answer given, so the box shows.
 */
#include "core/Runtime/UI/Window/LDayRemainCheck.hpp"

#include "core/Runtime/UI/Window/AppShellSeam.hpp"
#include "core/Runtime/Utils/CommonTimestamps.hpp"
#include "engine/Prefs.hpp"
#include "engine/Text/Format.hpp"

namespace Logic {

namespace {

// Empty means the real clock, which Now falls back to.
std::function<std::int64_t()>& Clock() {
    static std::function<std::int64_t()> clock;
    return clock;
}

std::int64_t Now() { return Clock() ? Clock()() : Qvn::Common::GetLocalTimestamp(); }

std::int64_t PlayerId() {
    return Qvn::AppShellSeam::PlayerInfo ? Qvn::AppShellSeam::PlayerInfo->PlayerID() : 0;
}
std::int32_t ServerId() {
    return Qvn::AppShellSeam::PlayerInfo ? Qvn::AppShellSeam::PlayerInfo->ServerID() : 0;
}

std::string DailyKey(const std::string& key) { return Engine::Format("{0}^{1}", PlayerId(), key); }
std::string OnceKey(const std::string& key) {
    return Engine::Format("{0}_{1}_{2}", PlayerId(), ServerId(), key);
}

// A stored value that is not a timestamp reads as a cleared one: a damaged preference is
// treated as missing.
Engine::DateTime ReadDate(const std::string& text) {
    try {
        return Qvn::Common::ConvertUnixTimeStampToDateTime(text);
    } catch (...) {
        return Qvn::Common::ConvertUnixTimeStampToDateTime("0");
    }
}

}  // namespace

void LDayRemainCheck::SetClockForTests(std::function<std::int64_t()> clock) { Clock() = std::move(clock); }

void LDayRemainCheck::SetRemindKey(const std::string& remainKey, bool flag) {
    Engine::Prefs::SetString(DailyKey(remainKey), flag ? std::to_string(Now()) : "0");
}

void LDayRemainCheck::RemoveRemindKey(const std::string& key) { Engine::Prefs::DeleteKey(DailyKey(key)); }

bool LDayRemainCheck::CheckShowByRemainKey(const std::string& remainKey) {
    if (remainKey.empty()) return true;
    const Engine::DateTime stored = ReadDate(Engine::Prefs::GetString(DailyKey(remainKey), "0"));
    // Now takes the same conversion as the stored text, so both dates are cut by the same rule.
    const Engine::DateTime now = ReadDate(std::to_string(Now()));
    // The sign orders the dates: 31 December 2024 to 1 January 2025 gives 10000 - 1100 - 30 =
    // 8870, so the box shows. The same day gives 0, and a clock set back gives a negative number;
    // both keep it hidden.
    const int d = (now.Year() - stored.Year()) * 10000 + (now.Month() - stored.Month()) * 100 +
                  (now.Day() - stored.Day());
    return d > 0;
}

void LDayRemainCheck::SetOnceRemainKey(const std::string& remainKey, bool flag) {
    Engine::Prefs::SetInt(OnceKey(remainKey), flag ? 1 : 0);
}

bool LDayRemainCheck::CheckShowByOnceRemainKey(const std::string& remainKey) {
    return Engine::Prefs::GetInt(OnceKey(remainKey), 0) == 0;
}

}  // namespace Logic
