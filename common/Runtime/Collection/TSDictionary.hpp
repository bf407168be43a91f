#pragma once
// A hash map whose every operation but the enumeration holds the instance's lock.
// Enumerating while other threads may write needs BeginLock/EndLock around the whole
// walk; a walk that outlives a change fails with CollectionChangedError at its next step.

#include <mutex>
#include <unordered_map>
#include <utility>

#include "common/Runtime/Collection/TSCollection.hpp"
#include "common/Runtime/Collection/VersionedDictionary.hpp"

namespace Qvn::Utils {

template <class TKey, class TValue>
class TSDictionary : public TSCollection {
    using Container = VersionedDictionary<std::unordered_map<TKey, TValue>>;

public:
    using const_iterator = typename Container::const_iterator;

    // The stored value (or the default) goes to value, then the key is removed.
    bool TryRemove(const TKey& key, TValue& value) {
        std::lock_guard<std::recursive_mutex> lock(Lock());
        if (!m_container.TryGetValue(key, value)) return false;
        return m_container.Remove(key);
    }

    bool TryGetValue(const TKey& key, TValue& value) const {
        std::lock_guard<std::recursive_mutex> lock(Lock());
        return m_container.TryGetValue(key, value);
    }

    // Absent: stores and returns addValue. Present: stores and returns the factory's
    // value for (key, stored value). The factory runs under the lock, so it must not
    // wait for another thread that uses this dictionary.
    template <class Factory>
    TValue AddOrUpdate(const TKey& key, TValue addValue, Factory&& updateValueFactory) {
        std::lock_guard<std::recursive_mutex> lock(Lock());
        TValue stored;
        if (m_container.TryGetValue(key, stored)) {
            TValue updated = updateValueFactory(key, stored);
            m_container.Set(key, updated);
            return updated;
        }
        m_container.Add(key, addValue);
        return addValue;
    }

    int Count() const {
        std::lock_guard<std::recursive_mutex> lock(Lock());
        return m_container.Count();
    }

    // Unlocked: see the note above.
    const_iterator begin() const { return m_container.begin(); }
    const_iterator end() const { return m_container.end(); }

private:
    Container m_container;
};

}  // namespace Qvn::Utils
