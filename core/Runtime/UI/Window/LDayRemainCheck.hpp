#pragma once
// The player's do-not-remind-me answers to message boxes, kept in the device preferences:
// a daily kind (hidden for the rest of the calendar day of the tick) under
// "<player>^<key>", and a once kind (hidden for good on this player and server) under
// "<player>_<server>_<key>". Player and server come from the app shell's player
// information (0 without one).

#include <cstdint>
#include <functional>
#include <string>

#include "common/Runtime/Collection/Singleton.hpp"

namespace Logic {

class LDayRemainCheck : public Qvn::Utility::Singleton<LDayRemainCheck> {
public:
    static void SetRemindKey(const std::string& remainKey, bool flag);
    static void RemoveRemindKey(const std::string& key);
    static bool CheckShowByRemainKey(const std::string& remainKey);
    static void SetOnceRemainKey(const std::string& remainKey, bool flag);
    static bool CheckShowByOnceRemainKey(const std::string& remainKey);

    // The local wall clock in milliseconds since 1970 (tests drive it); empty restores it.
    static void SetClockForTests(std::function<std::int64_t()> clock);
};

}  // namespace Logic
