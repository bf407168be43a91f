#include "engine/MainThreadQueue.hpp"

#include <array>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

#include "engine/World.hpp"

namespace Engine {
namespace {

constexpr std::size_t kLanes = 4;

struct LaneState {
    std::deque<MainThreadQueue::Action> actions;
    bool open = false;
};

struct Queue {
    std::mutex mutex;
    std::array<LaneState, kLanes> lanes;
    std::size_t queued = 0;  // over all lanes
    std::condition_variable posted;
    int sleepers = 0;  // in WaitForWork; a post without any skips the wake-up
    Queue() {
        lanes[static_cast<std::size_t>(MainThreadQueue::Lane::SdkFrame)].open = true;
        lanes[static_cast<std::size_t>(MainThreadQueue::Lane::SdkPump)].open = true;
    }
};

// Lives for the process: workers may still post while statics are destroyed at exit.
Queue& Q() {
    static Queue* queue = new Queue();
    return *queue;
}

LaneState& L(Queue& q, MainThreadQueue::Lane lane) { return q.lanes[static_cast<std::size_t>(lane)]; }

// The lane's oldest action, or false when it is empty.
bool TakeFront(MainThreadQueue::Lane lane, MainThreadQueue::Action& out) {
    auto& q = Q();
    std::lock_guard lock(q.mutex);
    auto& actions = L(q, lane).actions;
    if (actions.empty()) return false;
    out = std::move(actions.front());
    actions.pop_front();
    --q.queued;
    return true;
}

// Empties the lane and sets its state; what it held is destroyed outside the lock (a
// destructor may post).
void Reset(MainThreadQueue::Lane lane, bool open) {
    std::deque<MainThreadQueue::Action> dropped;
    auto& q = Q();
    std::lock_guard lock(q.mutex);
    auto& state = L(q, lane);
    dropped.swap(state.actions);
    q.queued -= dropped.size();
    state.open = open;
}

}  // namespace

bool MainThreadQueue::Post(Lane lane, Action action) {
    auto& q = Q();
    bool wake = false;
    {
        std::lock_guard lock(q.mutex);
        auto& state = L(q, lane);
        if (!state.open) return false;
        state.actions.push_back(std::move(action));
        ++q.queued;
        wake = q.sleepers > 0;
    }
    // Outside the lock, so the woken thread does not block on it at once.
    if (wake) q.posted.notify_all();
    return true;
}

void MainThreadQueue::Drain(Lane lane, Pass pass) {
    std::size_t budget = static_cast<std::size_t>(-1);
    if (pass == Pass::Snapshot) budget = Pending(lane);
    Action action;
    for (; budget > 0 && TakeFront(lane, action); --budget) {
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
    return L(q, lane).actions.size();
}

std::size_t MainThreadQueue::Pending() {
    auto& q = Q();
    std::lock_guard lock(q.mutex);
    return q.queued;
}

bool MainThreadQueue::WaitForWork(std::chrono::nanoseconds timeout) {
    auto& q = Q();
    std::unique_lock lock(q.mutex);
    ++q.sleepers;
    const bool any = q.posted.wait_for(lock, timeout, [&q] { return q.queued > 0; });
    --q.sleepers;
    return any;
}

}  // namespace Engine
