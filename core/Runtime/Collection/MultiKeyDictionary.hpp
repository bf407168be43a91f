#pragma once
// A two-level map: a value of type T3 under a pair of keys (T1, T2). It is the outer map
// itself and keeps its operations (Count, ContainsKey, Remove of a whole first key,
// Clear, enumeration of (first key, inner map) pairs); operator[] makes an empty inner
// map on demand, so callers write mkd[key1][key2] = value.
//
// A reference to an inner map stays valid until its first key is removed or the
// dictionary is cleared.

#include <unordered_map>

#include "common/Runtime/Collection/VersionedDictionary.hpp"

template <class T1, class T2, class T3>
class MultiKeyDictionary
    : public Qvn::VersionedDictionary<std::unordered_map<T1, std::unordered_map<T2, T3>>> {
    using Inner = std::unordered_map<T2, T3>;
    using Base = Qvn::VersionedDictionary<std::unordered_map<T1, Inner>>;

public:
    using Base::ContainsKey;
    using Base::Remove;
    using Base::TryGetValue;

    MultiKeyDictionary() = default;

    // The inner map under key, made empty and stored when key is absent.
    Inner& operator[](const T1& key) {
        auto found = this->m_map.find(key);
        if (found != this->m_map.end()) return found->second;
        ++this->m_version;
        return this->m_map[key];
    }

    bool ContainsKey(const T1& key1, const T2& key2) const {
        auto found = this->m_map.find(key1);
        return found != this->m_map.end() && found->second.find(key2) != found->second.end();
    }

    // The value, or the default value and false.
    bool TryGetValue(const T1& key1, const T2& key2, T3& val) const {
        auto found = this->m_map.find(key1);
        if (found != this->m_map.end()) {
            auto inner = found->second.find(key2);
            if (inner != found->second.end()) {
                val = inner->second;
                return true;
            }
        }
        val = T3{};
        return false;
    }

    // Removes the pair; drops the first key too when its inner map became empty.
    bool Remove(const T1& key1, const T2& key2) {
        auto found = this->m_map.find(key1);
        if (found == this->m_map.end()) return false;
        if (found->second.erase(key2) == 0) return false;
        if (found->second.empty()) {
            this->m_map.erase(found);
            ++this->m_version;
        }
        return true;
    }
};
