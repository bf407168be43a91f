#include "sdk/core/Utils/SdkClock.hpp"

#include <atomic>
#include <mutex>

namespace Zel::Utils {
namespace {

std::atomic<bool> g_overridden{false};

struct Source {
    std::mutex mutex;
    std::function<Engine::DateTime()> fn;
};

Source& GetSource() {
    static Source* source = new Source();
    return *source;
}

}  // namespace

Engine::DateTime SdkClock::UtcNow() {
    if (g_overridden.load(std::memory_order_acquire)) {
        std::function<Engine::DateTime()> fn;
        {
            std::lock_guard lock(GetSource().mutex);
            fn = GetSource().fn;
        }
        if (fn) return Engine::DateTime::SpecifyKind(fn(), Engine::DateTimeKind::Utc);
    }
    return Engine::DateTime::UtcNow();
}

int64_t SdkClock::UnixMillis() {
    return (UtcNow().Ticks() - Engine::DateTime::UnixEpochTicks) / Engine::TimeSpan::TicksPerMillisecond;
}

void SdkClock::SetSourceForTests(std::function<Engine::DateTime()> source) {
    std::lock_guard lock(GetSource().mutex);
    g_overridden.store(static_cast<bool>(source), std::memory_order_release);
    GetSource().fn = std::move(source);
}

}  // namespace Zel::Utils
