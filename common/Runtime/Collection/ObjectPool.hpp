#pragma once
// Object pools. Qvn::Utility::ObjectPool<T> is a stack of free objects with optional
// callbacks on taking and giving back; Qvn::ObjectPool keeps untyped objects under string
// keys with a per-key limit (the resource cache's unloaded objects).
//
// Objects are shared_ptrs: the pool and its users share them, as the pooled objects
// of a garbage-collected runtime would be.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/Log.hpp"

namespace Qvn::Utility {

template <class T>
class ObjectPool {
public:
    using Callback = std::function<void(T&)>;

    explicit ObjectPool(Callback actionOnGet = {}, Callback actionOnRelease = {})
        : _actionOnGet(std::move(actionOnGet)), _actionOnRelease(std::move(actionOnRelease)) {}

    // A free object, or a new one made with T's default constructor.
    std::shared_ptr<T> Get() {
        std::shared_ptr<T> element;
        if (_stack.empty()) {
            element = std::make_shared<T>();
            ++m_CountAll;
        } else {
            element = std::move(_stack.back());
            _stack.pop_back();
        }
        if (_actionOnGet) _actionOnGet(*element);
        return element;
    }

    // Gives an object back. The object on top of the free stack given back again is
    // reported and not stored a second time, so no two users get it. Null is ignored.
    void Release(std::shared_ptr<T> element) {
        if (!element) return;
        if (!_stack.empty() && _stack.back() == element) {
            Engine::Log::Error("Internal error. Trying to destroy object that is already released to pool.");
            return;
        }
        if (_actionOnRelease) _actionOnRelease(*element);
        _stack.push_back(std::move(element));
    }

    // Drops the free objects; CountAll is unchanged.
    void Clear() { _stack.clear(); }

    int CountAll() const { return m_CountAll; }
    int CountActive() const { return m_CountAll - CountInactive(); }
    int CountInactive() const { return static_cast<int>(_stack.size()); }

private:
    std::vector<std::shared_ptr<T>> _stack;
    Callback _actionOnGet;
    Callback _actionOnRelease;
    int m_CountAll = 0;
};

}  // namespace Qvn::Utility

namespace Qvn {

// Untyped objects by exact string key; each key's stack holds at most capacity + 1.
class ObjectPool {
public:
    using Object = std::shared_ptr<void>;
    using Dispose = std::function<void(const Object&)>;

    explicit ObjectPool(int capacity) : m_Capacity(capacity) {}

    // The latest object given for the key, or null.
    Object Get(std::string_view key) {
        if (key.empty()) return nullptr;
        auto it = m_PoolMap.find(std::string(key));
        if (it == m_PoolMap.end() || it->second.empty()) return nullptr;
        Object obj = std::move(it->second.back());
        it->second.pop_back();
        return obj;
    }

    // False for an empty key, a null object or a key whose stack already holds more
    // than the capacity.
    bool Add(std::string_view key, Object obj) {
        if (key.empty() || !obj) return false;
        auto& stack = m_PoolMap[std::string(key)];
        if (static_cast<int64_t>(stack.size()) > m_Capacity) return false;
        stack.push_back(std::move(obj));
        return true;
    }

    // Pops every object of every key, handing each to dispose when given; empties the map.
    void Clear(const Dispose& dispose = {}) {
        auto map = std::move(m_PoolMap);
        m_PoolMap.clear();
        for (auto& [key, stack] : map) {
            while (!stack.empty()) {
                Object obj = std::move(stack.back());
                stack.pop_back();
                if (dispose && obj) dispose(obj);
            }
        }
    }

    int Count(std::string_view key) const {
        auto it = m_PoolMap.find(std::string(key));
        return it == m_PoolMap.end() ? 0 : static_cast<int>(it->second.size());
    }

private:
    int m_Capacity;
    std::unordered_map<std::string, std::vector<Object>> m_PoolMap;
};

}  // namespace Qvn
