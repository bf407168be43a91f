#pragma once
// The SDK's wall clock. Everything of the SDK that reads "now" (log entries, the log
// sweep, Unix milliseconds, the per-API debounce) reads it here, so that tests can drive
// it. Any thread.

#include <cstdint>
#include <functional>

#include "engine/Text/DateTime.hpp"

namespace Zel::Utils {

class SdkClock {
public:
    // Now, as a UTC date-time.
    static Engine::DateTime UtcNow();
    // Now as Unix milliseconds.
    static int64_t UnixMillis();
    // Replaces the source of "now" (for tests); an empty function restores the system clock.
    static void SetSourceForTests(std::function<Engine::DateTime()> source);
};

}  // namespace Zel::Utils
