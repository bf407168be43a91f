#pragma once
// A pooled list of pooled objects that gives all of them back at once when disposed
// (or destroyed). Move-only; Add and Insert hand out an object for the caller to fill.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

#include "common/Runtime/Collection/ListPool.hpp"

namespace Qvn {

template <class T>
class PooledListProxy {
public:
    using Item = std::shared_ptr<T>;

    static PooledListProxy Create() { return PooledListProxy(Utility::ListPool<Item>::Get()); }

    PooledListProxy() = default;
    PooledListProxy(PooledListProxy&& other) noexcept : list(std::move(other.list)) {}
    PooledListProxy& operator=(PooledListProxy&& other) noexcept {
        if (this != &other) {
            Dispose();
            list = std::move(other.list);
        }
        return *this;
    }
    PooledListProxy(const PooledListProxy&) = delete;
    PooledListProxy& operator=(const PooledListProxy&) = delete;
    ~PooledListProxy() { Dispose(); }

    int Count() const { return list ? static_cast<int>(list->size()) : 0; }

    T& Add() {
        Item item = Utility::Pool<T>::Get();
        T& ref = *item;
        Items().push_back(std::move(item));
        return ref;
    }
    // Throws std::out_of_range unless 0 <= index <= Count().
    T& Insert(int index) {
        if (index < 0 || index > Count()) throw std::out_of_range("PooledListProxy::Insert: index");
        Item item = Utility::Pool<T>::Get();
        T& ref = *item;
        Items().insert(Items().begin() + index, std::move(item));
        return ref;
    }
    // The removed object is not given back to its pool. Throws std::out_of_range.
    void RemoveAt(int index) {
        if (index < 0 || index >= Count()) throw std::out_of_range("PooledListProxy::RemoveAt: index");
        Items().erase(Items().begin() + index);
    }
    T& operator[](int index) {
        if (index < 0 || index >= Count()) throw std::out_of_range("PooledListProxy: index");
        return *(*list)[static_cast<size_t>(index)];
    }
    // less(a, b): whether a goes before b.
    void Sort(const std::function<bool(const T&, const T&)>& less) {
        if (!list) return;
        ++m_Version;
        std::stable_sort(list->begin(), list->end(),
                         [&](const Item& a, const Item& b) { return less(*a, *b); });
    }

    // Gives every object back to its pool in list order, then the list to its pool.
    void Dispose() {
        if (!list) return;
        ++m_Version;
        auto taken = std::move(list);
        list.reset();
        for (auto& item : *taken) Utility::Pool<T>::Release(std::move(item));
        Utility::ListPool<Item>::Release(std::move(taken));
    }

    // Enumeration checks that the list is not changed meanwhile: a change makes the
    // next step throw std::logic_error, as the managed enumerator does.
    class Iterator {
    public:
        Iterator(PooledListProxy* owner, size_t index)
            : m_Owner(owner), m_Index(index), m_Version(owner ? owner->m_Version : 0) {}
        T& operator*() const {
            Check();
            return *(*m_Owner->list)[m_Index];
        }
        Iterator& operator++() {
            Check();
            ++m_Index;
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_Index == other.m_Index; }

    private:
        void Check() const {
            if (m_Owner->m_Version != m_Version)
                throw std::logic_error("Collection was modified; enumeration operation may not execute.");
        }
        PooledListProxy* m_Owner;
        size_t m_Index;
        uint64_t m_Version;
    };
    Iterator begin() { return Iterator(this, 0); }
    Iterator end() { return Iterator(this, static_cast<size_t>(Count())); }

private:
    explicit PooledListProxy(std::shared_ptr<std::vector<Item>> taken) : list(std::move(taken)) {}
    std::vector<Item>& Items() {
        ++m_Version;
        if (!list) list = Utility::ListPool<Item>::Get();
        return *list;
    }

    std::shared_ptr<std::vector<Item>> list;
    uint64_t m_Version = 0;
};

}  // namespace Qvn
