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
                (*it)->removed = true;
                slots.erase(it);
                return true;
            }
        }
        return false;
    }

    void Clear() {
        std::lock_guard lock(m_state->mutex);
        for (auto& slot : m_state->slots) slot->removed = true;
        m_state->slots.clear();
    }

    std::size_t Count() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->slots.size();
    }

    bool Empty() const { return Count() == 0; }

    void Raise(Args... args) const {
        for (auto& slot : Snapshot()) {
            if (IsRemoved(*slot)) continue;
            slot->fn(args...);
        }
    }

    void RaiseGuarded(Args... args) const {
        for (auto& slot : Snapshot()) {
            if (IsRemoved(*slot)) continue;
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
        bool removed = false;  // guarded by State::mutex
        Handler fn;
    };
    struct State {
        mutable std::mutex mutex;
        std::vector<std::shared_ptr<Slot>> slots;
        EventHandle lastHandle = 0;
    };

    std::vector<std::shared_ptr<Slot>> Snapshot() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->slots;
    }
    bool IsRemoved(const Slot& slot) const {
        std::lock_guard lock(m_state->mutex);
        return slot.removed;
    }

    std::shared_ptr<State> m_state;
};

}  // namespace Engine
