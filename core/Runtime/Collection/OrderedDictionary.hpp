#pragma once
// A hash map whose keys also stand in an explicit order: access by position, first and
// last key, and exchange of a key with either end.

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/Runtime/Collection/CollectionErrors.hpp"
#include "common/Runtime/Collection/VersionedDictionary.hpp"
#include "common/Runtime/Collection/VersionedIterator.hpp"

namespace Qvn {

template <class K, class V>
class OrderedDictionary {
public:
    OrderedDictionary() = default;

    int Count() const { return static_cast<int>(m_list.size()); }

    // The keys in order, a live view; stepping it after a change of the order fails.
    VersionedView<const std::vector<K>> Keys() const { return {m_list, m_listVersion}; }
    // The values in the map's own order (not the key order), a live view.
    auto Values() const { return m_dictionary.Values(); }

    // The indexer's get: fails with KeyNotFoundError when the key is absent.
    const V& Get(const K& key) const { return m_dictionary.Get(key); }
    V& Get(const K& key) { return m_dictionary.Get(key); }

    // The indexer's set. A present key keeps its place; an absent key joins the end of
    // the order, as Add would place it, so that the order always holds every key.
    void Set(const K& key, V value) {
        if (m_dictionary.ContainsKey(key)) {
            m_dictionary.Set(key, std::move(value));
        } else {
            Add(key, std::move(value));
        }
    }

    // Fails with DuplicateKeyError, changing nothing, when the key is present.
    void Add(const K& key, V value) {
        if (m_dictionary.ContainsKey(key)) throw DuplicateKeyError(CollectionText(key));
        m_list.push_back(key);
        try {
            m_dictionary.Add(key, std::move(value));
        } catch (...) {
            m_list.pop_back();
            throw;
        }
        ++m_listVersion;
    }

    // Exchange the key with the last (first) key; every other key keeps its place.
    bool PutLast(const K& key) { return Exchange(key, m_list.empty() ? 0 : m_list.size() - 1); }
    bool PutFirst(const K& key) { return Exchange(key, 0); }

    void Clear() {
        m_dictionary.Clear();
        m_list.clear();
        ++m_listVersion;
    }

    // Removes the key's first occurrence from the order (later keys move up), then the
    // key from the map; answers whether the map held it.
    bool Remove(const K& key) {
        auto pos = std::find(m_list.begin(), m_list.end(), key);
        if (pos != m_list.end()) {
            m_list.erase(pos);
            ++m_listVersion;
        }
        return m_dictionary.Remove(key);
    }

    bool TryGetValue(const K& key, V& value) const { return m_dictionary.TryGetValue(key, value); }

    // Positions outside 0..Count-1 change nothing.
    void RemoveByIndex(int index) {
        if (!InRange(index)) return;
        const K key = m_list[static_cast<std::size_t>(index)];
        m_list.erase(m_list.begin() + index);
        ++m_listVersion;
        m_dictionary.Remove(key);
    }

    bool Contains(const K& key) const { return m_dictionary.ContainsKey(key); }

    // Positional reads answer default values out of range.
    K GetKeyByIndex(int index) const {
        return InRange(index) ? m_list[static_cast<std::size_t>(index)] : K{};
    }
    V GetValueByIndex(int index) const {
        return InRange(index) ? m_dictionary.Get(m_list[static_cast<std::size_t>(index)]) : V{};
    }
    K GetFirstKey() const { return m_list.empty() ? K{} : m_list.front(); }
    K GetLastKey() const { return m_list.empty() ? K{} : m_list.back(); }
    V GetLastValue() const { return m_list.empty() ? V{} : m_dictionary.Get(m_list.back()); }

private:
    bool InRange(int index) const { return index >= 0 && index < Count(); }

    bool Exchange(const K& key, std::size_t target) {
        auto pos = std::find(m_list.begin(), m_list.end(), key);
        if (pos == m_list.end()) return false;
        std::iter_swap(pos, m_list.begin() + static_cast<std::ptrdiff_t>(target));
        ++m_listVersion;
        return true;
    }

    VersionedDictionary<std::unordered_map<K, V>> m_dictionary;
    std::vector<K> m_list;
    std::uint64_t m_listVersion = 0;
};

}  // namespace Qvn
