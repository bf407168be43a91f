#pragma once
// A list without duplicates: constant-time add, membership and removal (a removal moves the
// last item into the freed slot). Changing the set while it is being enumerated throws
// std::logic_error instead of invalidating the walk.

#include <cstddef>
#include <span>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace Qvn::Utility {

template <class T, class Hash = std::hash<T>>
class IndexedSet {
public:
    // Keeps the set marked as enumerated while alive.
    class Enumeration {
    public:
        explicit Enumeration(const IndexedSet& set) : m_set(&set) { ++m_set->m_enumerating; }
        Enumeration(const Enumeration& other) : m_set(other.m_set) { ++m_set->m_enumerating; }
        Enumeration& operator=(const Enumeration&) = delete;
        ~Enumeration() { --m_set->m_enumerating; }
        auto begin() const { return m_set->m_List.cbegin(); }
        auto end() const { return m_set->m_List.cend(); }

    private:
        const IndexedSet* m_set;
    };

    bool AddUnique(const T& item) {
        CheckNotEnumerated();
        if (m_Dictionary.contains(item)) return false;
        m_List.push_back(item);
        m_Dictionary.emplace(item, m_List.size() - 1);
        return true;
    }

    bool Remove(const T& item) {
        CheckNotEnumerated();
        auto it = m_Dictionary.find(item);
        if (it == m_Dictionary.end()) return false;
        const std::size_t index = it->second;
        m_Dictionary.erase(it);
        const std::size_t last = m_List.size() - 1;
        if (index != last) {
            m_List[index] = std::move(m_List[last]);
            m_Dictionary[m_List[index]] = index;
        }
        m_List.pop_back();
        return true;
    }

    bool Contains(const T& item) const { return m_Dictionary.contains(item); }

    void Clear() {
        CheckNotEnumerated();
        m_List.clear();
        m_Dictionary.clear();
    }

    std::size_t Count() const { return m_List.size(); }
    const T& operator[](std::size_t index) const { return m_List.at(index); }

    // Copies the items into `array` from `arrayIndex`; std::out_of_range when they do not fit.
    void CopyTo(std::span<T> array, std::size_t arrayIndex) const {
        if (arrayIndex > array.size() || array.size() - arrayIndex < m_List.size())
            throw std::out_of_range("IndexedSet::CopyTo: destination too small");
        std::copy(m_List.begin(), m_List.end(), array.begin() + static_cast<std::ptrdiff_t>(arrayIndex));
    }

    Enumeration GetEnumerator() const { return Enumeration(*this); }

private:
    void CheckNotEnumerated() const {
        if (m_enumerating > 0) throw std::logic_error("IndexedSet changed while it is being enumerated");
    }

    std::vector<T> m_List;
    std::unordered_map<T, std::size_t, Hash> m_Dictionary;
    mutable int m_enumerating = 0;
};

}  // namespace Qvn::Utility
