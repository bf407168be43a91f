#pragma once
// Application-log records of the boot: skipped while no statistics module is registered.
// Boot progress goes under the event "Game Boot" with the step as parameter.

#include <string>
#include <string_view>

#include "common/Runtime/Debug/D.hpp"
#include "sdkhost/SDK/StatisticsModule.hpp"

namespace Qvn::BootTrace {

inline constexpr const char* GameBootEvent = "Game Boot";

inline void Trace(const std::string& eventName, const std::string& parameter) {
    if (auto* statistics = StatisticsModule::Statistics())
        statistics->TraceApplicationLog(eventName, parameter);
}

inline void Step(const std::string& step) { Trace(GameBootEvent, step); }

// An information line of the framework logger, tagged with the operation's name; skipped
// while logging is switched off.
inline void Log(std::string_view tag, const std::string& message) {
    if (const auto* d = D::I()) d->Log(message, tag);
}

}  // namespace Qvn::BootTrace
