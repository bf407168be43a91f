#pragma once
// Generic helpers of Common and SCommon over vectors and maps. The map helpers take any
// map with the standard interface (std::map, std::unordered_map, ...). Stateless; they
// run on the calling thread.

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/Runtime/Debug/D.hpp"
#include "engine/TypeRegistry.hpp"

namespace Qvn::Common {

template <class T, class F>
void ArrayForEach(std::span<T> list, F&& func) {
    for (auto& item : list) func(item);
}
template <class T, class F>
void ArrayForEach(std::vector<T>& list, F&& func) {
    ArrayForEach(std::span<T>(list), std::forward<F>(func));
}
template <class T, class F>
void ArrayForEach(const std::vector<T>& list, F&& func) {
    ArrayForEach(std::span<const T>(list), std::forward<F>(func));
}

// Appends value to the list of key; true when that list had to be made first.
template <class Map, class K, class V>
bool DictionaryListAdd(Map& dict, const K& key, V&& value) {
    auto it = dict.find(key);
    bool made = it == dict.end();
    if (made) it = dict.emplace(key, typename Map::mapped_type{}).first;
    it->second.push_back(std::forward<V>(value));
    return made;
}

// Replaces the value of a present key (false) or adds the entry (true).
template <class Map, class K, class V>
bool DictionarySet(Map& dict, const K& key, V&& value) {
    auto it = dict.find(key);
    if (it != dict.end()) {
        it->second = std::forward<V>(value);
        return false;
    }
    dict.emplace(key, std::forward<V>(value));
    return true;
}

// The value of key, or defaultValue after logging warningStr (when not empty) as a warning.
template <class Map, class K>
typename Map::mapped_type TryGetDictionaryValue(const Map& dict, const K& key,
                                                typename Map::mapped_type defaultValue = {},
                                                std::string_view warningStr = {}) {
    auto it = dict.find(key);
    if (it != dict.end()) return it->second;
    if (!warningStr.empty())
        if (auto* d = D::I()) d->Warning(warningStr, "TryGetDictionaryValue");
    return defaultValue;
}

// A map from key to list whose entries enumerate in order of first use, as the platform's
// hash map does when nothing was removed from it.
template <class K, class V>
class GroupedLists {
public:
    using value_type = std::pair<K, std::vector<V>>;
    // The list of key, made (empty, at the end) on first use.
    std::vector<V>& operator[](const K& key) {
        auto it = m_index.find(key);
        if (it != m_index.end()) return m_entries[it->second].second;
        m_index.emplace(key, m_entries.size());
        m_entries.emplace_back(key, std::vector<V>{});
        return m_entries.back().second;
    }
    // nullptr when key has no list.
    const std::vector<V>* Find(const K& key) const {
        auto it = m_index.find(key);
        return it == m_index.end() ? nullptr : &m_entries[it->second].second;
    }
    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

private:
    std::vector<value_type> m_entries;
    std::map<K, size_t> m_index;
};

// Groups the items for which canAdd is true (every item without canAdd) by valueFunc(item),
// in sequence order; keys enumerate in order of first use.
template <class Seq, class KeyFunc, class CanAdd, class V = typename Seq::value_type,
          class K = std::decay_t<std::invoke_result_t<KeyFunc&, const V&>>, class Result = GroupedLists<K, V>>
Result GroupList(const Seq& list, KeyFunc valueFunc, CanAdd canAdd) {
    Result result;
    for (const auto& item : list) {
        if (!canAdd(item)) continue;
        result[valueFunc(item)].push_back(item);
    }
    return result;
}
template <class Seq, class KeyFunc>
auto GroupList(const Seq& list, KeyFunc valueFunc) {
    return GroupList(list, std::move(valueFunc), [](const auto&) { return true; });
}

// Adds to `to` the entries of source whose keys it lacks; entries of `to` keep their values.
template <class Map>
void MergeTo(const Map& source, Map& to) {
    for (const auto& [key, value] : source) to.emplace(key, value);
}

// Stable in-place sort; comparison(a, b) > 0 means a goes after b.
template <class T, class Compare>
void InsertionSort(std::vector<T>& list, Compare comparison) {
    if (list.size() < 2) return;
    for (size_t i = 1; i < list.size(); ++i) {
        T taken = std::move(list[i]);
        size_t j = i;
        while (j > 0 && comparison(list[j - 1], taken) > 0) {
            list[j] = std::move(list[j - 1]);
            --j;
        }
        list[j] = std::move(taken);
    }
}

// Index of the first smallest item by comp (> 0: the first argument is larger); -1 for a
// missing or empty list.
template <class T, class Compare>
int MinInList(const std::vector<T>* l, Compare comp) {
    if (!l || l->empty()) return -1;
    int best = 0;
    for (size_t i = 1; i < l->size(); ++i)
        if (comp((*l)[static_cast<size_t>(best)], (*l)[i]) > 0) best = static_cast<int>(i);
    return best;
}
template <class T, class Compare>
int MinInList(const std::vector<T>& l, Compare comp) {
    return MinInList(&l, comp);
}

// Shuffles in place: for each i, swaps with i + (r mod (count - i)), r a non-negative
// 32-bit random number. The overload without a generator seeds a new one each call.
template <class T, class Rng>
void Shuffle(std::vector<T>& list, Rng& rng) {
    std::uniform_int_distribution<int32_t> random(0, INT32_MAX);
    const size_t count = list.size();
    for (size_t i = 0; i < count; ++i) {
        size_t j = i + static_cast<size_t>(random(rng)) % (count - i);
        std::swap(list[i], list[j]);
    }
}
template <class T>
void Shuffle(std::vector<T>& list) {
    std::mt19937 rng(std::random_device{}());
    Shuffle(list, rng);
}

template <class T>
void Swap(T& a, T& b) {
    std::swap(a, b);
}
// Exchanges the items at i and j; an index outside the list throws std::out_of_range (the
// platform's out-of-range error) and changes nothing.
template <class T>
std::vector<T>& Swap(std::vector<T>& list, int i, int j) {
    const auto count = static_cast<int64_t>(list.size());
    if (i < 0 || j < 0 || i >= count || j >= count)
        throw std::out_of_range(
            "Index was out of range. Must be non-negative and less than the size of the "
            "collection. (Parameter 'index')");
    std::swap(list[static_cast<size_t>(i)], list[static_cast<size_t>(j)]);
    return list;
}

// The items as objects, in order; nullopt for a missing input.
template <class T>
std::optional<std::vector<std::any>> ToObjectArray(const std::vector<T>* input) {
    if (!input) return std::nullopt;
    return std::vector<std::any>(input->begin(), input->end());
}
template <class T>
std::vector<std::any> ToObjectArray(const std::vector<T>& input) {
    return *ToObjectArray(&input);
}

}  // namespace Qvn::Common

namespace Qvn::SCommon {

// For every entry of src: its key is removed from dest, then the entry added. Returns dest.
template <class Map>
Map& TableMerge(Map& dest, const Map& src) {
    for (const auto& [key, value] : src) {
        dest.erase(key);
        dest.emplace(key, value);
    }
    return dest;
}

// Every registered type that carries, on itself (not through its bases), the attribute
// `attributeName` or an attribute whose registered type derives from it; sorted by full
// name. Attributes are the registry's tags: an attribute is named by its type's full or
// short name.
std::vector<Engine::TypeInfo> GetAllAttributedTypes(std::string_view attributeName);
template <class TAttribute>
std::vector<Engine::TypeInfo> GetAllAttributedTypes() {
    auto info = Engine::TypeRegistry::FindByType<TAttribute>();
    if (!info) return {};
    return GetAllAttributedTypes(info->fullName);
}

}  // namespace Qvn::SCommon
