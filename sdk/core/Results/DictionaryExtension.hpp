#pragma once
// Copies between plain and thread-safe dictionaries.

#include <memory>

#include "common/Runtime/Collection/TSDictionary.hpp"

namespace Zel {

struct DictionaryExtension {
    // Every entry added one by one; a key already present is skipped.
    template <class Map>
    static std::unique_ptr<Qvn::Utils::TSDictionary<typename Map::key_type, typename Map::mapped_type>>
    ToConcurrentDictionary(const Map& dictionary) {
        using K = typename Map::key_type;
        using V = typename Map::mapped_type;
        auto out = std::make_unique<Qvn::Utils::TSDictionary<K, V>>();
        for (const auto& [key, value] : dictionary) {
            out->AddOrUpdate(key, value, [](const K&, const V& stored) { return stored; });
        }
        return out;
    }

    // A snapshot of every key and value, taken under the dictionary's lock.
    template <class Map, class K, class V>
    static Map ToDictionary(Qvn::Utils::TSDictionary<K, V>& concurrentDictionary) {
        Map out;
        concurrentDictionary.BeginLock();
        try {
            for (const auto& [key, value] : concurrentDictionary) out.emplace(key, value);
        } catch (...) {
            concurrentDictionary.EndLock();
            throw;
        }
        concurrentDictionary.EndLock();
        return out;
    }
};

}  // namespace Zel
