#pragma once
// An ordered list whose every item stands under a unique key: find, remove or move an
// entry to either end by its key in constant time. "First" is the front; callers keep
// the most recent entry there.
//
//   LinkedHashList<ITEM, KEY>  items under keys of their own
//   LinkedHashList<ITEM>       every item is its own key
//
// Enumeration runs front to back and fails with CollectionChangedError at its next step
// once an entry was added, removed or moved.

#include <cstdint>
#include <list>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/Runtime/Collection/CollectionErrors.hpp"
#include "common/Runtime/Collection/VersionedIterator.hpp"
#include "common/Runtime/Debug/D.hpp"

namespace Qvn {

template <class ITEM, class KEY = void>
class LinkedHashList;

template <class ITEM, class KEY>
class LinkedHashList {
    struct Node {
        ITEM item;
    };
    using NodeList = std::list<Node>;
    using NodeIt = typename NodeList::iterator;
    struct ItemOf {
        const ITEM& operator()(const Node& node) const noexcept { return node.item; }
    };

public:
    using const_iterator = VersionedIterator<typename NodeList::const_iterator, ItemOf>;

    LinkedHashList() = default;
    // The maps hold the nodes by identity: a copy would point into the other list.
    LinkedHashList(const LinkedHashList&) = delete;
    LinkedHashList& operator=(const LinkedHashList&) = delete;
    virtual ~LinkedHashList() = default;

    int Count() const { return static_cast<int>(m_StackList.size()); }

    // A linear walk with ITEM's equality.
    bool ContainsItem(const ITEM& item) const {
        for (const Node& node : m_StackList) {
            if (node.item == item) return true;
        }
        return false;
    }
    bool ContainsKey(const KEY& key) const { return m_Key2NodeDict.find(key) != m_Key2NodeDict.end(); }

    // Every key once, in the key map's order (not the list's).
    std::vector<KEY> GetKeys() const {
        std::vector<KEY> keys;
        keys.reserve(m_Key2NodeDict.size());
        for (const auto& entry : m_Key2NodeDict) keys.push_back(entry.first);
        return keys;
    }

    // Fails with KeyNotFoundError when the key is absent.
    const ITEM& Get(const KEY& key) const {
        auto found = m_Key2NodeDict.find(key);
        if (found == m_Key2NodeDict.end()) throw KeyNotFoundError();
        return found->second->item;
    }

    // The default item when the list is empty.
    ITEM PeekFirst() const { return m_StackList.empty() ? ITEM{} : m_StackList.front().item; }
    ITEM PeekLast() const { return m_StackList.empty() ? ITEM{} : m_StackList.back().item; }

    // Fail with DuplicateKeyError, changing nothing, when the key is present.
    void AddFirst(ITEM item, KEY key) { Link(m_StackList.begin(), std::move(item), std::move(key)); }
    void AddLast(ITEM item, KEY key) { Link(m_StackList.end(), std::move(item), std::move(key)); }

    // The default item when the list is empty.
    ITEM PopFirst() { return m_StackList.empty() ? ITEM{} : Unlink(m_StackList.begin(), "PopFirst"); }
    ITEM PopLast() { return m_StackList.empty() ? ITEM{} : Unlink(std::prev(m_StackList.end()), "PopLast"); }
    void RemoveFirst() { PopFirst(); }
    void RemoveLast() { PopLast(); }

    // The removed item, or the default item (and no change) when the key is absent.
    ITEM Remove(const KEY& key) {
        auto found = m_Key2NodeDict.find(key);
        if (found == m_Key2NodeDict.end()) return ITEM{};
        NodeIt node = found->second;
        ITEM item = std::move(node->item);
        m_Key2NodeDict.erase(found);
        m_Node2KeyDict.erase(&*node);
        m_StackList.erase(node);
        ++m_Version;
        return item;
    }

    // Relinks the same node at the front (back), also when it already stands there.
    bool MoveToFirst(const KEY& key) { return Move(key, true); }
    bool MoveToLast(const KEY& key) { return Move(key, false); }

    void Clear() {
        m_StackList.clear();
        m_Key2NodeDict.clear();
        m_Node2KeyDict.clear();
        ++m_Version;
    }

    const_iterator begin() const { return const_iterator(m_StackList.cbegin(), &m_Version); }
    const_iterator end() const { return const_iterator(m_StackList.cend(), &m_Version); }

private:
    void Link(typename NodeList::iterator where, ITEM item, KEY key) {
        if (ContainsKey(key)) throw DuplicateKeyError(CollectionText(key));
        NodeIt node = m_StackList.insert(where, Node{std::move(item)});
        try {
            auto added = m_Key2NodeDict.emplace(key, node).first;
            try {
                m_Node2KeyDict.emplace(&*node, std::move(key));
            } catch (...) {
                m_Key2NodeDict.erase(added);
                throw;
            }
        } catch (...) {
            m_StackList.erase(node);
            throw;
        }
        ++m_Version;
    }

    ITEM Unlink(NodeIt node, const char* memberName) {
        const Node* identity = &*node;
        if (auto* d = D::I()) {
            // Consistency checks, built only while the debug switch is on.
            const std::string name(memberName);
            auto owned = m_Node2KeyDict.find(identity);
            d->Assert(owned != m_Node2KeyDict.end(),
                      "[LinkedHashList] " + name + " 异常，m_Node2KeyDict 中获取 LinkedListNode(" +
                          CollectionText(node->item) + ") 失败.",
                      memberName, "");
            if (owned != m_Node2KeyDict.end())
                d->Assert(m_Key2NodeDict.find(owned->second) != m_Key2NodeDict.end(),
                          "[LinkedHashList] " + name + " 异常，m_Key2NodeDict 中获取 " +
                              CollectionText(owned->second) + " 失败.",
                          memberName, "");
        }
        if (auto owned = m_Node2KeyDict.find(identity); owned != m_Node2KeyDict.end()) {
            m_Key2NodeDict.erase(owned->second);
            m_Node2KeyDict.erase(owned);
        }
        ITEM item = std::move(node->item);
        m_StackList.erase(node);
        ++m_Version;
        return item;
    }

    bool Move(const KEY& key, bool toFront) {
        auto found = m_Key2NodeDict.find(key);
        if (found == m_Key2NodeDict.end()) return false;
        m_StackList.splice(toFront ? m_StackList.begin() : m_StackList.end(), m_StackList, found->second);
        ++m_Version;
        return true;
    }

    NodeList m_StackList;
    std::unordered_map<KEY, NodeIt> m_Key2NodeDict;
    std::unordered_map<const Node*, KEY> m_Node2KeyDict;
    std::uint64_t m_Version = 0;
};

// The one-parameter form: an entry's key is always its item.
template <class ITEM>
class LinkedHashList<ITEM, void> : public LinkedHashList<ITEM, ITEM> {
    using Base = LinkedHashList<ITEM, ITEM>;

public:
    void AddFirst(const ITEM& item) { Base::AddFirst(item, item); }
    void AddLast(const ITEM& item) { Base::AddLast(item, item); }
    // The key argument is ignored: the item is its own key.
    void AddFirst(const ITEM& item, const ITEM& /*key*/) { Base::AddFirst(item, item); }
    void AddLast(const ITEM& item, const ITEM& /*key*/) { Base::AddLast(item, item); }
};

}  // namespace Qvn
