#pragma once
// Per-type pools of lists, dictionaries and plain objects. Each thread has its own pools
// (the same behaviour on every thread, no lock); a collection is emptied when it comes
// back, so a taken one is always empty and keeps the storage it grew before.

#include <memory>
#include <unordered_map>
#include <vector>

#include "common/Runtime/Collection/ObjectPool.hpp"

namespace Qvn::Utility {

template <class T>
class ListPool {
public:
    using List = std::vector<T>;

    static std::shared_ptr<List> Get() { return Pool().Get(); }
    // Null is ignored.
    static void Release(std::shared_ptr<List> toRelease) {
        if (toRelease) Pool().Release(std::move(toRelease));
    }
    static ObjectPool<List>& Pool() {
        thread_local ObjectPool<List> pool({}, [](List& list) { list.clear(); });
        return pool;
    }
};

template <class K, class V, class Map = std::unordered_map<K, V>>
class DictionaryPool {
public:
    static std::shared_ptr<Map> Get() { return Pool().Get(); }
    static void Release(std::shared_ptr<Map> toRelease) {
        if (toRelease) Pool().Release(std::move(toRelease));
    }
    static ObjectPool<Map>& Pool() {
        thread_local ObjectPool<Map> pool({}, [](Map& map) { map.clear(); });
        return pool;
    }
};

// Plain objects, neither reset nor inspected: callers reset what they take.
template <class T>
class Pool {
public:
    static std::shared_ptr<T> Get() { return Instance().Get(); }
    static void Release(std::shared_ptr<T> element) { Instance().Release(std::move(element)); }
    static ObjectPool<T>& Instance() {
        thread_local ObjectPool<T> pool;
        return pool;
    }
};

}  // namespace Qvn::Utility
