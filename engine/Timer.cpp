/*
 * Keeps the armed timers in one process-wide list and runs the due ones when the loop calls
 * RunTimers. One mutex guards that list and the changing part of each timer's state, so arming,
 * disarming and picking the next tick exclude one another. Arming also stores a reference from the
 * state back to its timer, and disarming hands that reference to the caller to release once the
 * mutex is free.
 */
#include "engine/Timer.hpp"

#include <algorithm>
#include <exception>
#include <mutex>
#include <vector>

#include "engine/World.hpp"

namespace Engine {

struct Timer::State {
    std::function<void()> tick;  // not changed after Create
    std::uint64_t order = 0;
    bool repeating = true;
    // Guarded by the clock's mutex.
    std::int64_t intervalNs = 1'000'000;
    std::int64_t dueNs = 0;
    bool enabled = false;
    std::int64_t ticks = 0;
    // Forms an ownership cycle with the timer's own m_state, which keeps an armed timer alive;
    // DisarmLocked breaks it.
    std::shared_ptr<Timer> self;  // while armed
};

namespace {

constexpr std::int64_t kNsPerMs = 1'000'000;

struct Clock {
    std::mutex mutex;
    bool loopLive = false;
    std::uint64_t made = 0;
    std::vector<std::shared_ptr<Timer::State>> armed;
};

// Lives for the process: a worker may still stop a timer while statics go at exit.
Clock& C() {
    static Clock* clock = new Clock();
    return *clock;
}

std::int64_t IntervalNs(std::int64_t intervalMs) { return std::max<std::int64_t>(1, intervalMs) * kNsPerMs; }

// Now on the timers' clock: the live loop's unscaled time, or the next loop's zero.
std::int64_t NowNsLocked(const Clock& c) { return c.loopLive ? detail::UnscaledNs() : 0; }

// Takes the timer off the armed list; answers the clock's reference, to drop outside the lock.
std::shared_ptr<Timer> DisarmLocked(Clock& c, Timer::State& s) {
    s.enabled = false;
    std::erase_if(c.armed, [&s](const std::shared_ptr<Timer::State>& t) { return t.get() == &s; });
    // Dropping this reference may destroy the timer and whatever its tick captured. A destructor
    // there could call back into a timer, which would deadlock on the mutex if it were still held.
    return std::move(s.self);
}

}  // namespace

std::shared_ptr<Timer> Timer::Create(std::int64_t intervalMs, std::function<void()> tick, bool repeating) {
    std::shared_ptr<Timer> timer(new Timer());
    timer->m_state = std::make_shared<State>();
    timer->m_state->tick = std::move(tick);
    timer->m_state->repeating = repeating;
    timer->m_state->intervalNs = IntervalNs(intervalMs);
    auto& c = C();
    std::lock_guard lock(c.mutex);
    timer->m_state->order = ++c.made;
    return timer;
}

void Timer::Start() {
    auto& c = C();
    std::lock_guard lock(c.mutex);
    if (m_state->enabled) return;
    m_state->enabled = true;
    m_state->dueNs = NowNsLocked(c) + m_state->intervalNs;
    m_state->self = shared_from_this();
    c.armed.push_back(m_state);
}

void Timer::Stop() {
    std::shared_ptr<Timer> released;
    {
        auto& c = C();
        std::lock_guard lock(c.mutex);
        if (!m_state->enabled) return;
        released = DisarmLocked(c, *m_state);
    }
}

bool Timer::Enabled() const {
    auto& c = C();
    std::lock_guard lock(c.mutex);
    return m_state->enabled;
}

void Timer::SetInterval(std::int64_t intervalMs) {
    auto& c = C();
    std::lock_guard lock(c.mutex);
    m_state->intervalNs = IntervalNs(intervalMs);
    if (m_state->enabled) m_state->dueNs = NowNsLocked(c) + m_state->intervalNs;
}

std::int64_t Timer::Interval() const {
    auto& c = C();
    std::lock_guard lock(c.mutex);
    return m_state->intervalNs / kNsPerMs;
}

std::int64_t Timer::TickCount() const {
    auto& c = C();
    std::lock_guard lock(c.mutex);
    return m_state->ticks;
}

std::int64_t Timer::NowMs() {
    auto& c = C();
    std::lock_guard lock(c.mutex);
    return NowNsLocked(c) / kNsPerMs;
}

namespace detail {

void TimersLoopStarted() {
    auto& c = C();
    std::lock_guard lock(c.mutex);
    c.loopLive = true;
}

void TimersLoopEnded() {
    auto& c = C();
    std::lock_guard lock(c.mutex);
    const std::int64_t now = NowNsLocked(c);
    // Due times become the time left, since the next loop counts from zero: due at 5,000 ms with
    // the clock at 4,200 leaves 800, and an overdue timer gets 0. This has to come before loopLive
    // is cleared, after which NowNsLocked answers 0.
    for (const auto& s : c.armed) s->dueNs = std::max<std::int64_t>(0, s->dueNs - now);
    c.loopLive = false;
}

void RunTimers() {
    auto& c = C();
    for (;;) {
        // The list is searched afresh for each tick because the previous one may have changed it.
        // Holding the state here also keeps the tick function alive if the tick drops the timer's
        // last handle.
        std::shared_ptr<Timer::State> next;
        std::shared_ptr<Timer> released;  // a one-shot's clock reference, dropped after its tick
        {
            std::lock_guard lock(c.mutex);
            const std::int64_t now = NowNsLocked(c);
            for (const auto& s : c.armed) {
                if (s->dueNs > now) continue;
                if (!next || s->dueNs < next->dueNs || (s->dueNs == next->dueNs && s->order < next->order))
                    next = s;
            }
            if (!next) return;
            ++next->ticks;
            // Counting from the due time and not from now keeps the rhythm: with a 10 ms interval,
            // due at 10 and now at 35, the ticks for 10, 20 and 30 run in this pass and the next
            // is due at 40.
            if (next->repeating)
                next->dueNs += next->intervalNs;
            else
                released = DisarmLocked(c, *next);
        }
        try {
            if (next->tick) next->tick();
        } catch (...) {
            LogCaught("Timer tick", std::current_exception());
        }
    }
}

}  // namespace detail
}  // namespace Engine
