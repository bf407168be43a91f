#pragma once
// A hash map that enumerates as the platform's hash map does: entries sit in a slot array in
// the order they were added, a removed entry frees its slot, and the next addition takes the
// most recently freed slot before any new one. So enumeration is insertion order until a
// removal, and an entry added after a removal shows up where the removed one was. Clear
// starts the slot array afresh.
//
// Rules: iterators (slot positions) stay valid across erase of other entries; an emplace may
// move the slot array and invalidates every iterator. Not thread-safe.

#include <cstddef>
#include <functional>
#include <iterator>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Qvn {

template <class K, class V, class Hash = std::hash<K>, class Equal = std::equal_to<K>>
class SlotOrderedMap {
public:
    using key_type = K;
    using mapped_type = V;
    using value_type = std::pair<const K, V>;

private:
    using Slots = std::vector<std::optional<value_type>>;

    template <bool Const>
    class Iter {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = SlotOrderedMap::value_type;
        using difference_type = std::ptrdiff_t;
        using pointer = std::conditional_t<Const, const value_type*, value_type*>;
        using reference = std::conditional_t<Const, const value_type&, value_type&>;
        using SlotsPtr = std::conditional_t<Const, const Slots*, Slots*>;

        Iter() = default;
        Iter(SlotsPtr slots, size_t at) : m_slots(slots), m_at(at) { Skip(); }
        // A mutable iterator converts to a const one.
        template <bool C = Const, class = std::enable_if_t<C>>
        Iter(const Iter<false>& other) : m_slots(other.m_slots), m_at(other.m_at) {}

        reference operator*() const { return *(*m_slots)[m_at]; }
        pointer operator->() const { return &*(*m_slots)[m_at]; }
        Iter& operator++() {
            ++m_at;
            Skip();
            return *this;
        }
        Iter operator++(int) {
            Iter before = *this;
            ++*this;
            return before;
        }
        bool operator==(const Iter& other) const { return m_at == other.m_at; }
        size_t Slot() const { return m_at; }

    private:
        friend class SlotOrderedMap;
        friend class Iter<!Const>;
        void Skip() {
            while (m_slots && m_at < m_slots->size() && !(*m_slots)[m_at]) ++m_at;
        }
        SlotsPtr m_slots = nullptr;
        size_t m_at = 0;
    };

public:
    using iterator = Iter<false>;
    using const_iterator = Iter<true>;

    explicit SlotOrderedMap(Hash hash = Hash{}, Equal equal = Equal{}) : m_index(0, hash, equal) {}
    // A copy is compact: the source's entries in enumeration order, no free slots.
    SlotOrderedMap(const SlotOrderedMap& other)
        : m_index(0, other.m_index.hash_function(), other.m_index.key_eq()) {
        for (const value_type& entry : other) emplace(entry.first, entry.second);
    }
    SlotOrderedMap& operator=(const SlotOrderedMap& other) {
        if (this != &other) {
            SlotOrderedMap copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    SlotOrderedMap(SlotOrderedMap&&) noexcept = default;
    SlotOrderedMap& operator=(SlotOrderedMap&&) noexcept = default;

    size_t size() const { return m_index.size(); }
    bool empty() const { return m_index.empty(); }
    iterator begin() { return iterator(&m_slots, 0); }
    iterator end() { return iterator(&m_slots, m_slots.size()); }
    const_iterator begin() const { return const_iterator(&m_slots, 0); }
    const_iterator end() const { return const_iterator(&m_slots, m_slots.size()); }

    iterator find(const K& key) {
        auto found = m_index.find(key);
        return found == m_index.end() ? end() : iterator(&m_slots, found->second);
    }
    const_iterator find(const K& key) const {
        auto found = m_index.find(key);
        return found == m_index.end() ? end() : const_iterator(&m_slots, found->second);
    }
    bool contains(const K& key) const { return m_index.find(key) != m_index.end(); }

    // Adds the entry unless the key is present; the slot is the most recently freed one, or a
    // new one at the end.
    template <class Value>
    std::pair<iterator, bool> emplace(const K& key, Value&& value) {
        auto found = m_index.find(key);
        if (found != m_index.end()) return {iterator(&m_slots, found->second), false};
        size_t slot;
        if (!m_free.empty()) {
            slot = m_free.back();
            m_slots[slot].emplace(key, std::forward<Value>(value));
            m_free.pop_back();
        } else {
            slot = m_slots.size();
            m_slots.emplace_back(std::in_place, key, std::forward<Value>(value));
        }
        try {
            m_index.emplace(key, slot);
        } catch (...) {
            m_slots[slot].reset();
            m_free.push_back(slot);
            throw;
        }
        return {iterator(&m_slots, slot), true};
    }
    V& operator[](const K& key) { return emplace(key, V{}).first->second; }

    void erase(const_iterator it) {
        const size_t slot = it.m_at;
        m_index.erase((*m_slots[slot]).first);
        m_slots[slot].reset();
        m_free.push_back(slot);
    }
    bool erase(const K& key) {
        auto found = m_index.find(key);
        if (found == m_index.end()) return false;
        const size_t slot = found->second;
        m_index.erase(found);
        m_slots[slot].reset();
        m_free.push_back(slot);
        return true;
    }
    void clear() {
        m_index.clear();
        m_slots.clear();
        m_free.clear();
    }

    const Hash& hash_function() const { return m_index.hash_function(); }
    const Equal& key_eq() const { return m_index.key_eq(); }

private:
    Slots m_slots;
    std::vector<size_t> m_free;  // most recently freed last
    std::unordered_map<K, size_t, Hash, Equal> m_index;
};

}  // namespace Qvn
