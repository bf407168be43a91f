#pragma once
// A multicast event in the style of the original's static delegates: handlers are added
// and removed by handle and run in the order they were added.
//
// Rules of a raise:
//  - the handlers that run are those present when Raise began; one added during the raise
//    runs from the next raise; one removed during the raise (by itself or another handler)
//    does not run later in that raise;
//  - handlers run on the raising thread with no lock held, so a handler may add, remove,
//    clear or raise the same event again;
//  - an exception from a handler leaves Raise (the later handlers do not run);
//    RaiseGuarded logs it with message and stack trace and goes on with the next handler.
// Add, Remove, Clear and Count may be called from any thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/Backtrace.hpp"
#include "engine/Log.hpp"

namespace Engine {

using EventHandle = std::uint64_t;  // 0 is never a valid handle

template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    Event() : m_state(std::make_shared<State>()) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // Returns the handle that removes this handler; 0 for an empty function.
    EventHandle Add(Handler handler) {
        if (!handler) return 0;
        auto slot = std::make_shared<Slot>();
        slot->fn = std::move(handler);
        std::lock_guard lock(m_state->mutex);
        slot->handle = ++m_state->lastHandle;
        m_state->slots.push_back(slot);
        return slot->handle;
    }

    // False when the handle is unknown (already removed, or 0).
    bool Remove(EventHandle handle) {
        if (handle == 0) return false;
        std::lock_guard lock(m_state->mutex);
        auto& slots = m_state->slots;
        for (auto it = slots.begin(); it != slots.end(); ++it) {
            if ((*it)->handle == handle) {
                (*it)->removed.store(true, std::memory_order_release);
                slots.erase(it);
                return true;
            }
        }
        return false;
    }

    void Clear() {
        std::lock_guard lock(m_state->mutex);
        for (auto& slot : m_state->slots) slot->removed.store(true, std::memory_order_release);
        m_state->slots.clear();
    }

    std::size_t Count() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->slots.size();
    }

    bool Empty() const { return Count() == 0; }

    void Raise(Args... args) const {
        const RaiseSnapshot snapshot(m_state);
        for (auto& slot : snapshot.Slots()) {
            if (snapshot.IsRemoved(*slot)) continue;
            slot->fn(args...);
        }
    }

    void RaiseGuarded(Args... args) const {
        const RaiseSnapshot snapshot(m_state);
        for (auto& slot : snapshot.Slots()) {
            if (snapshot.IsRemoved(*slot)) continue;
            try {
                slot->fn(args...);
            } catch (...) {
                Log::Exception(DescribeException(std::current_exception()), CurrentBacktrace(1));
            }
        }
    }

private:
    struct Slot {
        EventHandle handle = 0;
        std::atomic<bool> removed{false};  // set under State::mutex, read without it by raises
        Handler fn;
    };
    using SlotList = std::vector<std::shared_ptr<Slot>>;
    struct State {
        mutable std::mutex mutex;
        SlotList slots;
        EventHandle lastHandle = 0;
        // The copy of `slots` a raise runs over, kept between raises so that a steady raise
        // allocates nothing. Owned by the raise that set `snapshotTaken`; a nested raise, or
        // one on another thread meanwhile, makes its own copy.
        SlotList snapshot;
        std::atomic<bool> snapshotTaken{false};  // claimed under `mutex`
    };

    // The handlers present when a raise began. Holds the state, so a handler may destroy
    // the event it is raised from.
    class RaiseSnapshot {
    public:
        explicit RaiseSnapshot(const std::shared_ptr<State>& state) : m_held(state) {
            std::lock_guard lock(state->mutex);
            if (state->slots.empty()) return;
            if (!state->snapshotTaken.load(std::memory_order_acquire)) {
                state->snapshotTaken.store(true, std::memory_order_relaxed);
                m_slots = &state->snapshot;
            }
            m_slots->assign(state->slots.begin(), state->slots.end());
        }
        RaiseSnapshot(const RaiseSnapshot&) = delete;
        RaiseSnapshot& operator=(const RaiseSnapshot&) = delete;
        ~RaiseSnapshot() {
            // Outside the lock: the last copy of a removed handler may go here, and its
            // captures may touch this event.
            m_slots->clear();
            if (m_slots == &m_own) return;
            m_held->snapshotTaken.store(false, std::memory_order_release);
        }

        const SlotList& Slots() const { return *m_slots; }
        static bool IsRemoved(const Slot& slot) { return slot.removed.load(std::memory_order_acquire); }

    private:
        std::shared_ptr<State> m_held;
        SlotList m_own;
        SlotList* m_slots = &m_own;
    };

    std::shared_ptr<State> m_state;
};

}  // namespace Engine
