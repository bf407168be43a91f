#include "sdk/chat/ChatTimer.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/Log.hpp"

namespace Zel::Chat {

struct ChatTimer::Impl {
    std::function<void()> tick;
    // Guarded by the scheduler's mutex.
    int64_t interval = 1;
    bool enabled = false;
    int64_t due = 0;
};

namespace {

class Scheduler {
public:
    static Scheduler& Get() {
        static Scheduler* s = new Scheduler();  // lives for the process; its thread never joins
        return *s;
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable advanced;
    std::vector<std::weak_ptr<ChatTimer::Impl>> timers;
    bool manual = false;
    int64_t manualNow = 0;
    int64_t manualTarget = 0;
    uint64_t advanceRequests = 0, advanceDone = 0;
    std::function<void(int64_t)> onTime;
    std::thread::id threadId;

    int64_t NowLocked() const {
        if (manual) return manualNow;
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    void Add(const std::shared_ptr<ChatTimer::Impl>& impl) {
        std::lock_guard lock(mutex);
        std::erase_if(timers, [](const auto& w) { return w.expired(); });
        timers.push_back(impl);
    }

private:
    Scheduler() {
        std::thread([this] { Run(); }).detach();
    }

    // The earliest enabled timer, or nullptr.
    std::shared_ptr<ChatTimer::Impl> NextLocked() {
        std::shared_ptr<ChatTimer::Impl> best;
        for (const auto& w : timers) {
            auto t = w.lock();
            if (!t || !t->enabled) continue;
            if (!best || t->due < best->due) best = t;
        }
        return best;
    }

    void RunTick(std::unique_lock<std::mutex>& lock, const std::shared_ptr<ChatTimer::Impl>& t) {
        t->due += t->interval;  // repeating: the next tick one interval later
        auto fn = t->tick;
        auto observer = manual ? onTime : nullptr;
        const int64_t now = manualNow;
        lock.unlock();
        try {
            if (observer) observer(now);
            if (fn) fn();
        } catch (const std::exception& e) {
            Engine::Log::Error(std::string("chat timer tick failed: ") + e.what());
        } catch (...) {
            Engine::Log::Error("chat timer tick failed");
        }
        lock.lock();
    }

    void Run() {
        std::unique_lock lock(mutex);
        threadId = std::this_thread::get_id();
        for (;;) {
            if (manual) {
                if (advanceDone == advanceRequests) {
                    wake.wait(lock);
                    continue;
                }
                auto t = NextLocked();
                if (t && t->due <= manualTarget) {
                    manualNow = std::max(manualNow, t->due);
                    RunTick(lock, t);
                    continue;
                }
                manualNow = manualTarget;
                if (onTime) {
                    auto observer = onTime;
                    const int64_t now = manualNow;
                    lock.unlock();
                    observer(now);
                    lock.lock();
                }
                advanceDone = advanceRequests;
                advanced.notify_all();
                continue;
            }
            auto t = NextLocked();
            if (!t) {
                wake.wait(lock);
                continue;
            }
            const int64_t now = NowLocked();
            if (t->due > now) {
                wake.wait_for(lock, std::chrono::milliseconds(t->due - now));
                continue;
            }
            RunTick(lock, t);
        }
    }
};

}  // namespace

std::shared_ptr<ChatTimer> ChatTimer::Create(int64_t intervalMs, std::function<void()> tick) {
    auto impl = std::make_shared<Impl>();
    impl->tick = std::move(tick);
    impl->interval = std::max<int64_t>(1, intervalMs);
    Scheduler::Get().Add(impl);
    return std::shared_ptr<ChatTimer>(new ChatTimer(impl));
}

ChatTimer::~ChatTimer() { Stop(); }

void ChatTimer::Start() {
    auto& s = Scheduler::Get();
    std::lock_guard lock(s.mutex);
    if (m_impl->enabled) return;
    m_impl->enabled = true;
    m_impl->due = s.NowLocked() + m_impl->interval;
    s.wake.notify_all();
}

void ChatTimer::Stop() {
    auto& s = Scheduler::Get();
    std::lock_guard lock(s.mutex);
    m_impl->enabled = false;
    s.wake.notify_all();
}

bool ChatTimer::Enabled() const {
    auto& s = Scheduler::Get();
    std::lock_guard lock(s.mutex);
    return m_impl->enabled;
}

void ChatTimer::SetInterval(int64_t intervalMs) {
    auto& s = Scheduler::Get();
    std::lock_guard lock(s.mutex);
    m_impl->interval = std::max<int64_t>(1, intervalMs);
    if (m_impl->enabled) m_impl->due = s.NowLocked() + m_impl->interval;
    s.wake.notify_all();
}

int64_t ChatTimer::Interval() const {
    auto& s = Scheduler::Get();
    std::lock_guard lock(s.mutex);
    return m_impl->interval;
}

void ChatTimerClock::UseManualTime(std::function<void(int64_t)> onTime) {
    auto& s = Scheduler::Get();
    std::lock_guard lock(s.mutex);
    s.manual = true;
    s.manualNow = 0;
    s.manualTarget = 0;
    s.onTime = std::move(onTime);
    // Armed timers count again from the manual zero.
    for (const auto& w : s.timers) {
        if (auto t = w.lock(); t && t->enabled) t->due = t->interval;
    }
    s.wake.notify_all();
}

void ChatTimerClock::UseSteadyTime() {
    auto& s = Scheduler::Get();
    std::lock_guard lock(s.mutex);
    s.manual = false;
    s.onTime = nullptr;
    const int64_t now = s.NowLocked();
    for (const auto& w : s.timers) {
        if (auto t = w.lock(); t && t->enabled) t->due = now + t->interval;
    }
    s.wake.notify_all();
}

bool ChatTimerClock::IsManual() {
    auto& s = Scheduler::Get();
    std::lock_guard lock(s.mutex);
    return s.manual;
}

void ChatTimerClock::Advance(int64_t ms) {
    auto& s = Scheduler::Get();
    std::unique_lock lock(s.mutex);
    if (!s.manual || std::this_thread::get_id() == s.threadId) return;
    s.manualTarget = std::max(s.manualTarget, s.manualNow) + std::max<int64_t>(0, ms);
    const uint64_t request = ++s.advanceRequests;
    s.wake.notify_all();
    s.advanced.wait(lock, [&] { return s.advanceDone >= request || !s.manual; });
}

int64_t ChatTimerClock::NowMs() {
    auto& s = Scheduler::Get();
    std::lock_guard lock(s.mutex);
    return s.NowLocked();
}

}  // namespace Zel::Chat
