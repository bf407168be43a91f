#pragma once
// A keyed map with the managed dictionary's rules over any standard-shaped map
// (std::unordered_map, std::map, ...): Add refuses a present key, the getter refuses a
// missing one, the setter adds or replaces, and enumeration fails once the map changed.

#include <cstdint>
#include <utility>

#include "common/Runtime/Collection/CollectionErrors.hpp"
#include "common/Runtime/Collection/VersionedIterator.hpp"

namespace Qvn {

template <class Map>
class VersionedDictionary {
public:
    using TKey = typename Map::key_type;
    using TValue = typename Map::mapped_type;
    using const_iterator = VersionedIterator<typename Map::const_iterator>;

    VersionedDictionary() = default;
    explicit VersionedDictionary(Map map) : m_map(std::move(map)) {}

    int Count() const { return static_cast<int>(m_map.size()); }
    bool ContainsKey(const TKey& key) const { return m_map.find(key) != m_map.end(); }

    // Fails with DuplicateKeyError, changing nothing, when the key is present.
    void Add(const TKey& key, TValue value) {
        if (ContainsKey(key)) throw DuplicateKeyError(CollectionText(key));
        m_map.emplace(key, std::move(value));
        ++m_version;
    }

    bool Remove(const TKey& key) {
        auto it = m_map.find(key);
        if (it == m_map.end()) return false;
        m_map.erase(it);
        ++m_version;
        return true;
    }

    // The stored value, or the default value and false.
    bool TryGetValue(const TKey& key, TValue& value) const {
        auto it = m_map.find(key);
        if (it == m_map.end()) {
            value = TValue{};
            return false;
        }
        value = it->second;
        return true;
    }

    // The indexer's get: fails with KeyNotFoundError when the key is absent.
    const TValue& Get(const TKey& key) const {
        auto it = m_map.find(key);
        if (it == m_map.end()) throw KeyNotFoundError();
        return it->second;
    }
    TValue& Get(const TKey& key) {
        auto it = m_map.find(key);
        if (it == m_map.end()) throw KeyNotFoundError();
        return it->second;
    }

    // The indexer's set: replaces the value of a present key, adds an absent one.
    void Set(const TKey& key, TValue value) {
        auto it = m_map.find(key);
        if (it != m_map.end()) {
            it->second = std::move(value);
            return;
        }
        m_map.emplace(key, std::move(value));
        ++m_version;
    }

    void Clear() {
        m_map.clear();
        ++m_version;
    }

    // Pairs in the map's own order.
    const_iterator begin() const { return const_iterator(m_map.begin(), &m_version); }
    const_iterator end() const { return const_iterator(m_map.end(), &m_version); }
    VersionedView<const Map, FirstOf> Keys() const { return {m_map, m_version}; }
    VersionedView<const Map, SecondOf> Values() const { return {m_map, m_version}; }

protected:
    Map m_map;
    std::uint64_t m_version = 0;
};

}  // namespace Qvn
