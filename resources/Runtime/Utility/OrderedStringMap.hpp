#pragma once
// A map keyed by text that enumerates in insertion order, with the key comparison chosen
// at construction: ordinal (exact) or ordinal ignoring case. Setting an existing key keeps
// its place and its first spelling. Entries have stable addresses; removal is rare and
// costs a rebuild of the index.

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "engine/Text/StringCompare.hpp"

namespace Qvn::ResourceManagement {

struct TextKeyHash {
    bool ignoreCase = false;
    size_t operator()(std::string_view s) const noexcept {
        return ignoreCase ? Engine::HashOrdinalIgnoreCase(s) : std::hash<std::string_view>{}(s);
    }
};
struct TextKeyEquals {
    bool ignoreCase = false;
    bool operator()(std::string_view a, std::string_view b) const noexcept {
        return ignoreCase ? Engine::EqualsOrdinalIgnoreCase(a, b) : a == b;
    }
};

template <class V>
class OrderedStringMap {
public:
    using Entry = std::pair<const std::string, V>;

    explicit OrderedStringMap(bool ignoreCase = false)
        : m_index(0, TextKeyHash{ignoreCase}, TextKeyEquals{ignoreCase}), m_ignoreCase(ignoreCase) {}
    OrderedStringMap(const OrderedStringMap& other) : OrderedStringMap(other.m_ignoreCase) {
        for (const auto& [k, v] : other) Set(k, v);
    }
    OrderedStringMap& operator=(const OrderedStringMap& other) {
        if (this != &other) {
            OrderedStringMap copy(other);
            Swap(copy);
        }
        return *this;
    }
    OrderedStringMap(OrderedStringMap&& other) noexcept : OrderedStringMap(other.m_ignoreCase) {
        Swap(other);
    }
    OrderedStringMap& operator=(OrderedStringMap&& other) noexcept {
        Swap(other);
        return *this;
    }

    bool IgnoreCase() const { return m_ignoreCase; }
    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    void Reserve(size_t n) { m_index.reserve(n); }

    const V* Find(std::string_view key) const {
        auto it = m_index.find(key);
        return it == m_index.end() ? nullptr : &m_entries[it->second].second;
    }
    V* Find(std::string_view key) {
        auto it = m_index.find(key);
        return it == m_index.end() ? nullptr : &m_entries[it->second].second;
    }
    // The stored spelling of a key, or nothing.
    const std::string* FindKey(std::string_view key) const {
        auto it = m_index.find(key);
        return it == m_index.end() ? nullptr : &m_entries[it->second].first;
    }
    bool Contains(std::string_view key) const { return m_index.count(key) != 0; }

    // False when an equal key is present (the map is unchanged).
    bool TryAdd(std::string key, V value) {
        if (m_index.count(key)) return false;
        Append(std::move(key), std::move(value));
        return true;
    }
    // Throws std::invalid_argument on an equal key, as a dictionary's Add.
    void Add(std::string key, V value) {
        if (m_index.count(key))
            throw std::invalid_argument("An item with the same key has already been added. Key: " + key);
        Append(std::move(key), std::move(value));
    }
    // Replaces the value of an equal key in place, or appends.
    V& Set(std::string_view key, V value) {
        auto it = m_index.find(key);
        if (it != m_index.end()) return m_entries[it->second].second = std::move(value);
        return Append(std::string(key), std::move(value));
    }
    bool Remove(std::string_view key) {
        auto it = m_index.find(key);
        if (it == m_index.end()) return false;
        size_t pos = it->second;
        std::deque<Entry> kept;
        for (size_t i = 0; i < m_entries.size(); ++i)
            if (i != pos) kept.emplace_back(m_entries[i].first, std::move(m_entries[i].second));
        m_index.clear();
        m_entries.swap(kept);
        for (size_t i = 0; i < m_entries.size(); ++i) m_index.emplace(m_entries[i].first, i);
        return true;
    }
    void Clear() {
        m_index.clear();
        m_entries.clear();
    }

    auto begin() { return m_entries.begin(); }
    auto end() { return m_entries.end(); }
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

private:
    V& Append(std::string key, V value) {
        m_entries.emplace_back(std::move(key), std::move(value));
        m_index.emplace(m_entries.back().first, m_entries.size() - 1);
        return m_entries.back().second;
    }
    void Swap(OrderedStringMap& other) noexcept {
        m_entries.swap(other.m_entries);
        m_index.swap(other.m_index);
        std::swap(m_ignoreCase, other.m_ignoreCase);
    }

    // Keys of the index view the entries' own strings (deque addresses are stable).
    std::deque<Entry> m_entries;
    std::unordered_map<std::string_view, size_t, TextKeyHash, TextKeyEquals> m_index;
    bool m_ignoreCase;
};

}  // namespace Qvn::ResourceManagement
