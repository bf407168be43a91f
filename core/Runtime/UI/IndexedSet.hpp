#pragma once
// A list without duplicates: constant-time add, membership and removal. Removal moves the
// last item into the freed slot, so order is kept only up to that move. Must not change
// while it is enumerated (walk a copy: Items()). Main thread only.

#include <cstddef>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace Qvn::Utility {

template <class T, class Hash = std::hash<T>>
class IndexedSet {
public:
    bool AddUnique(const T& item) {
        if (m_Dictionary.contains(item)) return false;
        m_List.push_back(item);
        m_Dictionary.emplace(item, m_List.size() - 1);
        return true;
    }

    bool Remove(const T& item) {
        auto it = m_Dictionary.find(item);
        if (it == m_Dictionary.end()) return false;
        const size_t index = it->second;
        m_Dictionary.erase(it);
        if (index != m_List.size() - 1) {
            m_List[index] = m_List.back();
            m_Dictionary[m_List[index]] = index;
        }
        m_List.pop_back();
        return true;
    }

    bool Contains(const T& item) const { return m_Dictionary.contains(item); }
    void Clear() {
        m_List.clear();
        m_Dictionary.clear();
    }
    size_t Count() const { return m_List.size(); }

    // Copies the items into `array` from `arrayIndex` (std::out_of_range when they do not fit).
    void CopyTo(std::vector<T>& array, size_t arrayIndex) const {
        if (arrayIndex > array.size() || array.size() - arrayIndex < m_List.size()) {
            throw std::out_of_range("IndexedSet::CopyTo: destination too small");
        }
        for (size_t i = 0; i < m_List.size(); ++i) array[arrayIndex + i] = m_List[i];
    }

    // The items in set order.
    const std::vector<T>& Items() const { return m_List; }
    auto begin() const { return m_List.begin(); }
    auto end() const { return m_List.end(); }

private:
    std::vector<T> m_List;
    std::unordered_map<T, size_t, Hash> m_Dictionary;
};

}  // namespace Qvn::Utility
