#pragma once
// A map that enumerates its entries in the order they were first added. Assigning to a
// key that is present keeps its place; Erase keeps the order of the rest. Small maps are
// searched linearly; from kIndexFrom entries on a hash index is kept beside the entries.

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Qvn {

template <class K, class V, class Hash = std::hash<K>, class Eq = std::equal_to<K>>
class InsertionOrderedMap {
public:
    using key_type = K;
    using mapped_type = V;
    using value_type = std::pair<K, V>;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    static constexpr size_t kIndexFrom = 9;

    InsertionOrderedMap() = default;
    InsertionOrderedMap(std::initializer_list<value_type> entries) {
        for (const auto& e : entries) InsertOrAssign(e.first, e.second);
    }
    InsertionOrderedMap(const InsertionOrderedMap& other) : m_entries(other.m_entries) { Reindex(); }
    InsertionOrderedMap& operator=(const InsertionOrderedMap& other) {
        if (this != &other) {
            m_entries = other.m_entries;
            Reindex();
        }
        return *this;
    }
    InsertionOrderedMap(InsertionOrderedMap&&) noexcept = default;
    InsertionOrderedMap& operator=(InsertionOrderedMap&&) noexcept = default;

    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    iterator begin() { return m_entries.begin(); }
    iterator end() { return m_entries.end(); }
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }
    void reserve(size_t n) { m_entries.reserve(n); }

    void clear() {
        m_entries.clear();
        m_index.reset();
    }

    iterator find(const K& key) {
        size_t i = IndexOf(key);
        return i == npos ? end() : begin() + static_cast<std::ptrdiff_t>(i);
    }
    const_iterator find(const K& key) const {
        size_t i = IndexOf(key);
        return i == npos ? end() : begin() + static_cast<std::ptrdiff_t>(i);
    }
    bool contains(const K& key) const { return IndexOf(key) != npos; }

    // Throws std::out_of_range for a missing key.
    V& at(const K& key) {
        size_t i = IndexOf(key);
        if (i == npos) throw std::out_of_range("key not found");
        return m_entries[i].second;
    }
    const V& at(const K& key) const { return const_cast<InsertionOrderedMap*>(this)->at(key); }

    // Adds a default value for a missing key.
    V& operator[](const K& key) {
        size_t i = IndexOf(key);
        if (i != npos) return m_entries[i].second;
        return Append(K(key), V())->second;
    }

    // Replaces the value of a present key in place, else appends. True when appended.
    template <class VV>
    bool InsertOrAssign(K key, VV&& value) {
        size_t i = IndexOf(key);
        if (i != npos) {
            m_entries[i].second = std::forward<VV>(value);
            return false;
        }
        Append(std::move(key), V(std::forward<VV>(value)));
        return true;
    }

    // Appends when the key is missing; false (and nothing changed) when present.
    template <class VV>
    bool TryAdd(K key, VV&& value) {
        if (IndexOf(key) != npos) return false;
        Append(std::move(key), V(std::forward<VV>(value)));
        return true;
    }

    bool Erase(const K& key) {
        size_t i = IndexOf(key);
        if (i == npos) return false;
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(i));
        Reindex();
        return true;
    }

private:
    static constexpr size_t npos = static_cast<size_t>(-1);

    size_t IndexOf(const K& key) const {
        if (m_index) {
            auto it = m_index->find(key);
            return it == m_index->end() ? npos : it->second;
        }
        Eq eq;
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (eq(m_entries[i].first, key)) return i;
        }
        return npos;
    }

    iterator Append(K&& key, V&& value) {
        m_entries.emplace_back(std::move(key), std::move(value));
        if (m_index) {
            m_index->emplace(m_entries.back().first, m_entries.size() - 1);
        } else if (m_entries.size() >= kIndexFrom) {
            Reindex();
        }
        return m_entries.end() - 1;
    }

    void Reindex() {
        if (m_entries.size() < kIndexFrom) {
            m_index.reset();
            return;
        }
        m_index = std::make_unique<std::unordered_map<K, size_t, Hash, Eq>>();
        m_index->reserve(m_entries.size());
        for (size_t i = 0; i < m_entries.size(); ++i) m_index->emplace(m_entries[i].first, i);
    }

    std::vector<value_type> m_entries;
    std::unique_ptr<std::unordered_map<K, size_t, Hash, Eq>> m_index;
};

}  // namespace Qvn
