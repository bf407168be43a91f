#pragma once
// Type-keyed cache pools: objects a user has finished with, kept under a type name so
// that the next request for that name gets a kept object instead of a new one. A pool
// bounds the number of names (whole names are evicted, least recently used first) and
// the objects per name; objects it does not keep go to the destroy callback.
//
// Two pools with the same fields and operations that keep the recency order of names
// differently, and callers rely on the difference:
//
// - Qvn::CachePool keeps it in a LinkedHashList. Release adds a name to the order only
//   when the name gets a new entry; Get moves a name to the front while objects remain
//   under it and takes it out of the order once its last object is taken. Such a name
//   keeps its (empty) entry and counts toward the limit, but cannot be evicted until a
//   Get takes its objects; with every name out of the order nothing is evicted and the
//   pool grows past the limit.
// - Qvn::Utility::CachePool keeps a plain list: every Get that takes an object and every
//   kept Release puts the name first.
//
// Destroy callbacks must not call back into the pool that is destroying (eviction,
// ClearAll): that fails with std::logic_error.
//
// The linked hash list lives with the framework core; it is header-only, so this header
// uses it without a link dependency.

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/Runtime/Collection/LinkedHashList.hpp"

namespace Qvn {

namespace CachePoolDetail {

// Qvn::CachePool's order: a linked hash list of names keyed by themselves.
class LinkedOrder {
public:
    void OnKeptRelease(const std::string&) {}
    void OnNewEntry(const std::string& name) { m_TypeUseStack.AddFirst(name, name); }
    void OnGet(const std::string& name, bool objectsRemain) {
        if (objectsRemain) {
            m_TypeUseStack.MoveToFirst(name);
        } else {
            m_TypeUseStack.Remove(name);
        }
    }
    // The back name, popped off the order; nothing when the order is empty.
    std::optional<std::string> TakeVictim() {
        if (m_TypeUseStack.Count() == 0) return std::nullopt;
        return m_TypeUseStack.PopLast();
    }
    void Remove(const std::string& name) { m_TypeUseStack.Remove(name); }
    void Clear() { m_TypeUseStack.Clear(); }

private:
    LinkedHashList<std::string, std::string> m_TypeUseStack;
};

// Qvn::Utility::CachePool's order: a list of names, the most recent at index 0.
class ListOrder {
public:
    void OnKeptRelease(const std::string& name) { UpdateWeight(name); }
    void OnNewEntry(const std::string&) {}
    void OnGet(const std::string& name, bool) { UpdateWeight(name); }
    // The last name; RemoveType takes it out of the list.
    std::optional<std::string> TakeVictim() {
        if (m_TypeUseStack.empty()) return std::nullopt;
        return m_TypeUseStack.back();
    }
    void Remove(const std::string& name) {
        auto found = std::find(m_TypeUseStack.begin(), m_TypeUseStack.end(), name);
        if (found != m_TypeUseStack.end()) m_TypeUseStack.erase(found);
    }
    void Clear() { m_TypeUseStack.clear(); }

private:
    void UpdateWeight(const std::string& name) {
        Remove(name);
        m_TypeUseStack.insert(m_TypeUseStack.begin(), name);
    }

    std::vector<std::string> m_TypeUseStack;
};

template <class T_OB, class T_CREATE_DATA, class Order>
class CachePoolCore {
public:
    using CreateFunc = std::function<T_OB(const T_CREATE_DATA&)>;
    using DestroyFunc = std::function<void(T_OB)>;
    using CacheCheckFunc = std::function<bool(const T_OB&)>;

    explicit CachePoolCore(int typeMaxCount = 100, int elementMaxCount = 1, CreateFunc createFunc = {},
                           DestroyFunc destroyFunc = {}, CacheCheckFunc cacheCheckFunc = {})
        : m_TypeMaxCount(typeMaxCount),
          m_ElementMaxCount(elementMaxCount),
          m_CreateFunc(std::move(createFunc)),
          m_DestroyFunc(std::move(destroyFunc)),
          m_CacheCheckFunc(std::move(cacheCheckFunc)) {}
    CachePoolCore(CreateFunc createFunc, DestroyFunc destroyFunc, CacheCheckFunc cacheCheckFunc = {})
        : CachePoolCore(100, 1, std::move(createFunc), std::move(destroyFunc), std::move(cacheCheckFunc)) {}
    CachePoolCore(const CachePoolCore&) = delete;
    CachePoolCore& operator=(const CachePoolCore&) = delete;
    virtual ~CachePoolCore() = default;

    // A kept object of that name (the last one given back), else the create callback's
    // object for info, else the default value. The pool keeps no record of what it hands out.
    T_OB Get(const std::string& typeName, const T_CREATE_DATA& info) {
        CheckNotDraining();
        auto found = m_Pool.find(typeName);
        if (found != m_Pool.end() && !found->second.empty()) {
            T_OB ob = std::move(found->second.back());
            found->second.pop_back();
            m_Order.OnGet(typeName, !found->second.empty());
            return ob;
        }
        if (m_CreateFunc) return m_CreateFunc(info);
        return T_OB{};
    }

    // Keeps ob under typeName, or hands it to the destroy callback when the keep check
    // refuses it or the name's stack is full.
    void Release(const std::string& typeName, T_OB ob) {
        CheckNotDraining();
        if (!m_CacheCheckFunc || m_CacheCheckFunc(ob)) {
            m_Order.OnKeptRelease(typeName);
            auto found = m_Pool.find(typeName);
            if (found == m_Pool.end()) {
                if (static_cast<int>(m_Pool.size()) >= m_TypeMaxCount) {
                    if (auto victim = m_Order.TakeVictim()) RemoveType(*victim);
                }
                std::vector<T_OB> stack;
                stack.reserve(static_cast<std::size_t>(std::clamp(m_ElementMaxCount, 0, 64)));
                stack.push_back(std::move(ob));
                m_Pool.emplace(typeName, std::move(stack));
                m_Order.OnNewEntry(typeName);
                return;
            }
            if (static_cast<int>(found->second.size()) < m_ElementMaxCount) {
                found->second.push_back(std::move(ob));
                return;
            }
        }
        if (m_DestroyFunc) m_DestroyFunc(std::move(ob));
    }

    // Every kept object to the destroy callback (each name's last given back first),
    // every name forgotten. A failing callback ends the walk; the objects not yet
    // destroyed stay in the pool.
    void ClearAll() {
        CheckNotDraining();
        DrainGuard guard(*this);
        m_Order.Clear();
        for (auto& entry : m_Pool) DestroyAll(entry.second);
        m_Pool.clear();
    }

    void Dispose() { ClearAll(); }

private:
    class DrainGuard {
    public:
        explicit DrainGuard(CachePoolCore& pool) : m_pool(pool) { m_pool.m_Draining = true; }
        ~DrainGuard() { m_pool.m_Draining = false; }
        DrainGuard(const DrainGuard&) = delete;
        DrainGuard& operator=(const DrainGuard&) = delete;

    private:
        CachePoolCore& m_pool;
    };

    void CheckNotDraining() const {
        if (m_Draining) throw std::logic_error("CachePool used from its own destroy callback");
    }

    void DestroyAll(std::vector<T_OB>& stack) {
        while (!stack.empty()) {
            T_OB ob = std::move(stack.back());
            stack.pop_back();
            if (m_DestroyFunc) m_DestroyFunc(std::move(ob));
        }
    }

    void RemoveType(const std::string& name) {
        auto found = m_Pool.find(name);
        if (found == m_Pool.end()) return;
        {
            DrainGuard guard(*this);
            DestroyAll(found->second);
        }
        m_Pool.erase(found);
        m_Order.Remove(name);
    }

    int m_TypeMaxCount;
    int m_ElementMaxCount;
    CreateFunc m_CreateFunc;
    DestroyFunc m_DestroyFunc;
    CacheCheckFunc m_CacheCheckFunc;
    std::unordered_map<std::string, std::vector<T_OB>> m_Pool;
    Order m_Order;
    bool m_Draining = false;
};

}  // namespace CachePoolDetail

template <class T_OB, class T_CREATE_DATA>
class CachePool : public CachePoolDetail::CachePoolCore<T_OB, T_CREATE_DATA, CachePoolDetail::LinkedOrder> {
    using Core = CachePoolDetail::CachePoolCore<T_OB, T_CREATE_DATA, CachePoolDetail::LinkedOrder>;

public:
    using Core::Core;
};

namespace Utility {

template <class T_OB, class T_CREATE_DATA>
class CachePool : public CachePoolDetail::CachePoolCore<T_OB, T_CREATE_DATA, CachePoolDetail::ListOrder> {
    using Core = CachePoolDetail::CachePoolCore<T_OB, T_CREATE_DATA, CachePoolDetail::ListOrder>;

public:
    using Core::Core;
};

}  // namespace Utility
}  // namespace Qvn
