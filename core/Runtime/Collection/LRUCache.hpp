#pragma once
// A bounded, thread-safe key-value cache that drops its least recently used entry when a
// new key arrives at full capacity. Reads count as use. An eviction reuses the evicted
// entry's list and map nodes, so a full cache allocates nothing per Set.

#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "common/Runtime/Collection/CollectionErrors.hpp"

namespace Qvn {

template <class TKey, class TValue>
class LRUCache final {
public:
    static constexpr int DefaultCapacity = 255;
    using Action = std::function<void(const TKey& key, const TValue& value)>;

    LRUCache() : LRUCache(DefaultCapacity) {}
    explicit LRUCache(int capacity) : m_Capacity(capacity < 1 ? DefaultCapacity : capacity) {
        m_CacheMap.reserve(static_cast<std::size_t>(m_Capacity));
    }
    LRUCache(const LRUCache&) = delete;
    LRUCache& operator=(const LRUCache&) = delete;

    // A present key becomes the most recently used and gives its value; an absent one
    // gives the default value and changes nothing.
    bool TryGet(const TKey& key, TValue& value) {
        std::lock_guard<std::recursive_mutex> lock(m_LockObj);
        auto found = m_CacheMap.find(key);
        if (found == m_CacheMap.end()) {
            value = TValue{};
            return false;
        }
        Touch(found->second.node);
        value = found->second.value;
        return true;
    }

    void Set(const TKey& key, TValue value) {
        std::lock_guard<std::recursive_mutex> lock(m_LockObj);
        auto found = m_CacheMap.find(key);
        if (found != m_CacheMap.end()) {
            // A present key never evicts, whatever the count.
            found->second.value = std::move(value);
            Touch(found->second.node);
            return;
        }
        if (static_cast<int>(m_CacheMap.size()) >= m_Capacity && !m_CacheList.empty()) {
            // The back key is the least recently used: its map node and list node take
            // the new key.
            auto node = std::prev(m_CacheList.end());
            auto handle = m_CacheMap.extract(*node);
            *node = key;
            m_CacheList.splice(m_CacheList.begin(), m_CacheList, node);
            handle.key() = key;
            handle.mapped() = Entry{node, std::move(value)};
            m_CacheMap.insert(std::move(handle));
        } else {
            m_CacheList.push_front(key);
            try {
                m_CacheMap.emplace(key, Entry{m_CacheList.begin(), std::move(value)});
            } catch (...) {
                m_CacheList.pop_front();
                throw;
            }
        }
        ++m_Version;
    }

    void Clear() {
        std::lock_guard<std::recursive_mutex> lock(m_LockObj);
        m_CacheMap.clear();
        m_CacheList.clear();
        ++m_Version;
    }

    // Calls the action for every entry in the map's own order, under the lock, without
    // changing recency. An action that adds or drops an entry of this cache makes the
    // walk fail with CollectionChangedError at its next step.
    void ForEach(const Action& action) {
        if (!action) throw std::invalid_argument("Value cannot be null. (Parameter 'action')");
        std::lock_guard<std::recursive_mutex> lock(m_LockObj);
        const std::uint64_t version = m_Version;
        for (auto it = m_CacheMap.begin(); it != m_CacheMap.end(); ++it) {
            action(it->first, it->second.value);
            if (m_Version != version) throw CollectionChangedError();
        }
    }

private:
    using KeyList = std::list<TKey>;

    struct Entry {
        typename KeyList::iterator node;
        TValue value;
    };

    void Touch(typename KeyList::iterator node) {
        if (node != m_CacheList.begin()) m_CacheList.splice(m_CacheList.begin(), m_CacheList, node);
    }

    std::recursive_mutex m_LockObj;
    const int m_Capacity;
    std::unordered_map<TKey, Entry> m_CacheMap;
    KeyList m_CacheList;
    // Changes of the key set, for ForEach's check.
    std::uint64_t m_Version = 0;
};

}  // namespace Qvn
