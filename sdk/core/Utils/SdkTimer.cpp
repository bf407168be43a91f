#include "sdk/core/Utils/SdkTimer.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "sdk/core/Utils/SdkClock.hpp"

namespace Zel::Utils {

struct SdkTimer::State {
    std::mutex mutex;
    std::condition_variable wake;
    bool stopped = false;
    std::atomic<bool> fired{false};
};

std::shared_ptr<SdkTimer> SdkTimer::Once(int64_t delayMs, std::function<void()> fn) {
    auto timer = std::make_shared<SdkTimer>();
    timer->m_state = std::make_shared<State>();
    const int64_t deadline = SdkClock::UnixMillis() + delayMs;
    std::thread([state = timer->m_state, deadline, fn = std::move(fn)] {
        std::unique_lock lock(state->mutex);
        while (!state->stopped && SdkClock::UnixMillis() < deadline) {
            state->wake.wait_for(lock, std::chrono::milliseconds(5));
        }
        if (state->stopped) return;
        state->stopped = true;
        state->fired = true;
        lock.unlock();
        if (fn) fn();
    }).detach();
    return timer;
}

void SdkTimer::Stop() {
    if (!m_state) return;
    std::lock_guard lock(m_state->mutex);
    m_state->stopped = true;
    m_state->wake.notify_all();
}

bool SdkTimer::Fired() const { return m_state && m_state->fired.load(); }

}  // namespace Zel::Utils
