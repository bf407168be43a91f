#include "engine/MainThreadQueue.hpp"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <iterator>
#include <mutex>
#include <vector>

#include "engine/World.hpp"

namespace Engine {
namespace {

constexpr std::size_t kLanes = 4;

// A post touches the lock's line and its lane's first two (the deque's end and `open`).
struct alignas(64) LaneState {
    std::deque<MainThreadQueue::Action> actions;  // posted, not yet taken by a drain
    bool open = false;
    // Taken by a drain in one go, oldest first, with the lane's epoch of then. While a drain
    // runs (draining > 0) only the main thread touches it, outside the lock; otherwise only
    // under the lock.
    std::deque<MainThreadQueue::Action> taken;
    std::uint64_t takenEpoch = 0;
    std::atomic<std::size_t> inHand{0};   // taken.size(), readable under the lock at any time
    std::atomic<std::uint64_t> epoch{0};  // bumped by Open and Close: what was taken is dropped
    int draining = 0;                     // drains under way (nested ones included)

    // What the lane holds: posted, and taken but not run nor dropped. Under the lock.
    std::size_t Held() const { return actions.size() + (takenEpoch == epoch.load() ? inHand.load() : 0); }
};

struct Queue {
    std::mutex mutex;
    int sleepers = 0;  // in WaitForWork; a post without any skips the wake-up
    std::array<LaneState, kLanes> lanes;
    std::condition_variable posted;
    Queue() {
        lanes[static_cast<std::size_t>(MainThreadQueue::Lane::SdkFrame)].open = true;
        lanes[static_cast<std::size_t>(MainThreadQueue::Lane::SdkPump)].open = true;
    }
    std::size_t Held() const {
        std::size_t n = 0;
        for (const auto& lane : lanes) n += lane.Held();
        return n;
    }
};

// Lives for the process: workers may still post while statics are destroyed at exit.
Queue& Q() {
    static Queue* queue = new Queue();
    return *queue;
}

LaneState& L(Queue& q, MainThreadQueue::Lane lane) { return q.lanes[static_cast<std::size_t>(lane)]; }

// Taken actions dropped, to be destroyed outside the lock. A vector, not a deque: an empty
// one allocates nothing, and a drain makes one on every call.
using Dropped = std::vector<MainThreadQueue::Action>;

// Under the lock: the taken actions of an older epoch move to `out`.
void DropStale(LaneState& state, Dropped& out) {
    if (state.takenEpoch == state.epoch.load()) return;
    out.insert(out.end(), std::make_move_iterator(state.taken.begin()),
               std::make_move_iterator(state.taken.end()));
    state.taken.clear();
    state.inHand = 0;
    state.takenEpoch = state.epoch.load();
}

// Empties the lane and sets its state; what it held is destroyed outside the lock (a
// destructor may post). A drain under way drops what it took itself, after its current action.
void Reset(MainThreadQueue::Lane lane, bool open) {
    std::deque<MainThreadQueue::Action> dropped;
    Dropped droppedTaken;
    auto& q = Q();
    std::lock_guard lock(q.mutex);
    auto& state = L(q, lane);
    dropped.swap(state.actions);
    ++state.epoch;
    if (state.draining == 0) DropStale(state, droppedTaken);
    state.open = open;
}

// The main thread's drain of one lane: actions are taken from the lane in one go under the
// lock (posters wait for the lock once per batch, not once per action) and run one at a time
// from the front of what was taken, which stays in the lane, so a nested drain goes on with
// it and a throw leaves the rest queued.
class Drainer {
public:
    Drainer(LaneState& state, std::mutex& mutex) : m_state(state), m_mutex(mutex) {
        std::lock_guard lock(m_mutex);
        DropStale(m_state, m_dropped);
        ++m_state.draining;
        m_epoch = m_state.epoch.load();
    }
    ~Drainer() {
        Dropped dropped;
        std::lock_guard lock(m_mutex);
        --m_state.draining;
        if (m_state.draining == 0) DropStale(m_state, dropped);
    }
    Drainer(const Drainer&) = delete;
    Drainer& operator=(const Drainer&) = delete;

    std::size_t Held() {
        std::lock_guard lock(m_mutex);
        return m_state.Held();
    }

    // The lane's oldest action, or false when it is empty or was closed or opened since the
    // drain began.
    bool TakeFront(MainThreadQueue::Action& out) {
        if (m_state.epoch.load() != m_epoch) return false;
        if (m_state.taken.empty() || m_state.takenEpoch != m_epoch) {
            Dropped dropped;
            std::lock_guard lock(m_mutex);
            if (m_state.epoch.load() != m_epoch) return false;
            DropStale(m_state, dropped);
            if (m_state.taken.empty()) {
                if (m_state.actions.empty()) return false;
                m_state.taken.swap(m_state.actions);
                m_state.inHand = m_state.taken.size();
            }
        }
        out = std::move(m_state.taken.front());
        m_state.taken.pop_front();
        --m_state.inHand;
        return true;
    }

private:
    LaneState& m_state;
    std::mutex& m_mutex;
    std::uint64_t m_epoch = 0;
    Dropped m_dropped;  // destroyed after the lock is let go
};

}  // namespace

bool MainThreadQueue::Post(Lane lane, Action action) {
    auto& q = Q();
    bool wake = false;
    {
        std::lock_guard lock(q.mutex);
        auto& state = L(q, lane);
        if (!state.open) return false;
        state.actions.push_back(std::move(action));
        wake = q.sleepers > 0;
    }
    // Outside the lock, so the woken thread does not block on it at once.
    if (wake) q.posted.notify_all();
    return true;
}

void MainThreadQueue::Drain(Lane lane, Pass pass) {
    auto& q = Q();
    Drainer drainer(L(q, lane), q.mutex);
    std::size_t budget = static_cast<std::size_t>(-1);
    if (pass == Pass::Snapshot) budget = drainer.Held();
    Action action;
    for (; budget > 0 && drainer.TakeFront(action); --budget) {
        // The action's captures go before the next one runs, as each would in its own drain.
        Action run = std::move(action);
        if (!run) continue;
        if (pass == Pass::UntilEmpty) {
            run();
            continue;
        }
        try {
            run();
        } catch (...) {
            detail::LogCaught("Posted action", std::current_exception());
        }
    }
}

void MainThreadQueue::Open(Lane lane) { Reset(lane, true); }

void MainThreadQueue::Close(Lane lane) { Reset(lane, false); }

bool MainThreadQueue::IsOpen(Lane lane) {
    auto& q = Q();
    std::lock_guard lock(q.mutex);
    return L(q, lane).open;
}

std::size_t MainThreadQueue::Pending(Lane lane) {
    auto& q = Q();
    std::lock_guard lock(q.mutex);
    return L(q, lane).Held();
}

std::size_t MainThreadQueue::Pending() {
    auto& q = Q();
    std::lock_guard lock(q.mutex);
    return q.Held();
}

bool MainThreadQueue::WaitForWork(std::chrono::nanoseconds timeout) {
    auto& q = Q();
    std::unique_lock lock(q.mutex);
    ++q.sleepers;
    const bool any = q.posted.wait_for(lock, timeout, [&q] { return q.Held() > 0; });
    --q.sleepers;
    return any;
}

}  // namespace Engine
