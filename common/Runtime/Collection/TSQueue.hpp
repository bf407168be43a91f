#pragma once
// A first-in first-out queue whose every operation but Container holds the instance's
// lock.

#include <deque>
#include <mutex>
#include <utility>

#include "common/Runtime/Collection/TSCollection.hpp"

namespace Qvn::Utils {

template <class T>
class TSQueue : public TSCollection {
public:
    // Direct access without the lock: for single-threaded users, or inside
    // BeginLock/EndLock.
    std::deque<T>& Container() { return m_container; }

    void Enqueue(T item) {
        std::lock_guard<std::recursive_mutex> lock(Lock());
        m_container.push_back(std::move(item));
    }

    // The oldest item and true; the default value and false when empty.
    bool TryDequeue(T& result) {
        std::lock_guard<std::recursive_mutex> lock(Lock());
        if (m_container.empty()) {
            result = T{};
            return false;
        }
        result = std::move(m_container.front());
        m_container.pop_front();
        return true;
    }

    bool IsEmpty() const { return Count() < 1; }

    int Count() const {
        std::lock_guard<std::recursive_mutex> lock(Lock());
        return static_cast<int>(m_container.size());
    }

    void Clear() {
        std::lock_guard<std::recursive_mutex> lock(Lock());
        m_container.clear();
    }

private:
    std::deque<T> m_container;
};

}  // namespace Qvn::Utils
