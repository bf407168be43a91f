#pragma once
// Array-backed callback lists keyed by a listener, for per-frame work without allocation.
// Removal only marks a node; compaction (a swap with the last node) happens at the start
// of the next pass, so indices stay stable while a pass runs.
//
// A pass reads only the hot nodes: each holds its callable's call and storage address (16
// bytes, plus a list's own fields). The callables themselves sit in slots of a pool of
// fixed chunks, filled in registration order, and never move while they live; the listeners
// and the slot of each node sit in arrays of their own beside the nodes.
//
// Callbacks may add, remove or re-register listeners while a pass runs: growth of the node
// array moves only the nodes, and a callable replaced or removed during a pass is destroyed
// after the pass, never while it may still be running.

#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "common/Runtime/Timer/LoopAction.hpp"

namespace Qvn {

// The key of a registration: an object's address or a name. Two equal names are one
// listener. A default-made listener is null.
class LoopListener {
public:
    LoopListener() = default;
    LoopListener(std::nullptr_t) {}
    template <class T>
    LoopListener(const T* object) {
        if (object) m_Key = static_cast<const void*>(object);
    }
    LoopListener(const char* name) {
        if (name) m_Key = std::string(name);
    }
    LoopListener(std::string name) : m_Key(std::move(name)) {}
    LoopListener(std::string_view name) : m_Key(std::string(name)) {}

    bool IsNull() const { return std::holds_alternative<std::monostate>(m_Key); }
    // The name, or the address in hexadecimal.
    std::string ToString() const;
    friend bool operator==(const LoopListener& a, const LoopListener& b) { return a.m_Key == b.m_Key; }

    struct Hash {
        size_t operator()(const LoopListener& l) const { return std::hash<Key>()(l.m_Key); }
    };

private:
    using Key = std::variant<std::monostate, const void*, std::string>;
    Key m_Key;
};

namespace detail {
// Logging and exception reporting shared by every controller instantiation.
void LoopWarning(std::string_view text);
void LoopInfoExpand(int newLength);
void LoopReportException(std::exception_ptr error);
void LoopWarnReentrant();
}  // namespace detail

// A node of a list over Action (a LoopAction): the callable's call and storage, both taken
// from its slot. A node not in use has no call.
template <class Action>
struct LoopNode {
    typename Action::Invoker Invoke_ = nullptr;
    void* Target_ = nullptr;

    bool IsUsing() const { return Invoke_ != nullptr; }
};

// Slots for callables in chunks that never move; a free list hands out the lowest free
// addresses of a new chunk first, so a run of registrations fills adjacent slots.
template <class Action>
class LoopActionSlots {
public:
    static constexpr size_t ChunkLength = 256;

    LoopActionSlots() = default;
    LoopActionSlots(const LoopActionSlots&) = delete;
    LoopActionSlots& operator=(const LoopActionSlots&) = delete;

    Action* Make(Action&& action) {
        if (!m_Free) AddChunk();
        Slot* slot = m_Free;
        m_Free = slot->next;
        ::new (static_cast<void*>(&slot->action)) Action(std::move(action));
        return &slot->action;
    }
    // Destroys the callable and frees its slot.
    void Free(Action* action) noexcept {
        action->~Action();
        Slot* slot = reinterpret_cast<Slot*>(action);
        slot->next = m_Free;
        m_Free = slot;
    }

private:
    union Slot {
        Slot* next;
        Action action;
        Slot() : next(nullptr) {}
        ~Slot() {}
    };

    void AddChunk() {
        m_Chunks.push_back(std::make_unique<Slot[]>(ChunkLength));
        Slot* chunk = m_Chunks.back().get();
        for (size_t i = ChunkLength; i-- > 0;) {
            chunk[i].next = m_Free;
            m_Free = &chunk[i];
        }
    }

    std::vector<std::unique_ptr<Slot[]>> m_Chunks;
    Slot* m_Free = nullptr;
};

// Node: LoopNode<Action> or a type derived from it.
template <class Action, class Node = LoopNode<Action>>
class LoopActionController {
public:
    static constexpr int QueueInitLength = 256;

    LoopActionController()
        : m_Queue(QueueInitLength), m_Listeners(QueueInitLength), m_Actions(QueueInitLength) {}
    virtual ~LoopActionController() {
        for (Action* action : m_Actions)
            if (action) m_Slots.Free(action);
        for (Action* action : m_Retired) m_Slots.Free(action);
    }
    LoopActionController(const LoopActionController&) = delete;
    LoopActionController& operator=(const LoopActionController&) = delete;

    // The node index, or -1 for a null listener or action, or a listener already in use.
    int AddAction(const LoopListener& listener, Action action) {
        if (listener.IsNull()) {
            detail::LoopWarning("Fail to add an action to queue. Listener is null");
            return -1;
        }
        if (!action) {
            detail::LoopWarning("Fail to add an action to queue. Action is null");
            return -1;
        }
        auto found = m_ListenerToIndex.find(listener);
        if (found != m_ListenerToIndex.end()) {
            Node& node = m_Queue[static_cast<size_t>(found->second)];
            if (node.IsUsing()) return -1;
            SetValue(found->second, listener, std::move(action));
            return found->second;
        }
        if (m_UpperBound == static_cast<int>(m_Queue.size())) EnsureCapacity(m_UpperBound + 1);
        const int index = m_UpperBound;
        SetValue(index, listener, std::move(action));
        m_ListenerToIndex.emplace(listener, index);
        ++m_UpperBound;
        return index;
    }

    void RemoveAction(const LoopListener& listener) {
        if (listener.IsNull()) {
            detail::LoopWarning("Fail to remove an action from queue. Listener is null");
            return;
        }
        auto found = m_ListenerToIndex.find(listener);
        if (found == m_ListenerToIndex.end()) return;
        if (found->second < 0 || found->second >= m_UpperBound) {
            detail::LoopWarning("Node index should between zero and m_UpperBound!!! Listener is " +
                                listener.ToString());
            return;
        }
        // The callable stays in its slot until the node is set again or compacted away.
        m_Queue[static_cast<size_t>(found->second)].Invoke_ = nullptr;
        m_NeedResync = true;
    }

    // Compacts when needed, then runs every used node from the highest index down to 0.
    // A pass started from inside a callback of this list runs too (as a nested loop of the
    // platform would), but leaves compaction to the outermost pass: moving nodes under the
    // walk that is under way would skip or repeat some of them.
    virtual void Perform() {
        PerformWith([this](Node& node, int) { InvokeAction(node); });
    }

    // Grows the node array to at least min; true when it grew.
    bool EnsureCapacity(int min) {
        const int64_t length = static_cast<int64_t>(m_Queue.size());
        if (length >= min) return false;
        constexpr int64_t kMaxLength = 2146435071;
        int64_t grown = length == 0 ? 4 : length * 2;
        if (grown > kMaxLength) grown = kMaxLength;
        if (grown < min) grown = min;
        detail::LoopInfoExpand(static_cast<int>(grown));
        Resize(static_cast<size_t>(grown));
        return true;
    }

    // Halves the node array when it is longer than 512 and a quarter of it exceeds the
    // occupied count.
    void TrimExcess() {
        const size_t length = m_Queue.size();
        if (length > 512 && length / 4 > static_cast<size_t>(m_UpperBound)) {
            Resize(length / 2);
            m_Queue.shrink_to_fit();
            m_Listeners.shrink_to_fit();
            m_Actions.shrink_to_fit();
        }
    }

    void WipeQueue() {
        for (int i = 0; i < m_UpperBound; ++i) Empty(i);
        m_ListenerToIndex.clear();
        m_UpperBound = 0;
        m_NeedResync = false;
    }

    int UpperBound() const { return m_UpperBound; }
    int Length() const { return static_cast<int>(m_Queue.size()); }
    bool NeedResync() const { return m_NeedResync; }
    // The node index of a registered listener, or -1.
    int IndexOf(const LoopListener& listener) const {
        auto found = m_ListenerToIndex.find(listener);
        return found == m_ListenerToIndex.end() ? -1 : found->second;
    }

protected:
    virtual void InvokeAction(Node& node) = 0;
    virtual void OnSetValue(Node& node) {}

    // Counts the passes under way. With allowNested false a pass started inside another is
    // refused (logged) and Entered() is false.
    class PassGuard {
    public:
        explicit PassGuard(LoopActionController& owner, bool allowNested = true)
            : m_Owner(owner), m_Entered(allowNested || owner.m_Performing == 0) {
            if (m_Entered) {
                ++owner.m_Performing;
            } else {
                detail::LoopWarnReentrant();
            }
        }
        ~PassGuard() {
            if (!m_Entered) return;
            // Callables retired during the passes live until the outermost pass ends.
            if (--m_Owner.m_Performing == 0) m_Owner.FreeRetired();
        }
        bool Entered() const { return m_Entered; }
        bool Outermost() const { return m_Owner.m_Performing == 1; }

    private:
        LoopActionController& m_Owner;
        bool m_Entered;
    };

    // Perform with the call given as invoke(node, index) (see DoPerformWith).
    template <class Invoke>
    void PerformWith(Invoke&& invoke) {
        // An empty list has nothing to compact, and nothing is retired outside a pass.
        if (m_UpperBound == 0) return;
        PassGuard guard(*this);
        if (!guard.Entered()) return;
        if (m_NeedResync && guard.Outermost()) Resync();
        for (int i = m_UpperBound - 1; i >= 0; --i) {
            if (i < m_UpperBound) DoPerformWith(i, invoke);
        }
    }

    // Runs one node when it is in use; an exception is logged and the pass goes on.
    void DoPerform(int index) {
        DoPerformWith(index, [this](Node& node, int) { InvokeAction(node); });
    }
    // The same with the call given as invoke(node, index): a list's own pass calls its
    // invocation directly, without the virtual dispatch. The node may move during the call
    // (growth of the array): invoke reads what it needs from it before calling.
    template <class Invoke>
    void DoPerformWith(int index, Invoke&& invoke) {
        Node& node = m_Queue[static_cast<size_t>(index)];
        if (!node.IsUsing()) return;
        try {
            invoke(node, index);
        } catch (...) {
            detail::LoopReportException(std::current_exception());
        }
    }

    // Compaction: every node not in use is replaced by the current last node.
    void Resync() {
        int count = m_UpperBound;
        for (int i = m_UpperBound - 1; i >= 0; --i) {
            if (!m_Queue[static_cast<size_t>(i)].IsUsing()) {
                RemoveNode(i, count - 1);
                --count;
            }
        }
        m_UpperBound = count;
        m_NeedResync = false;
    }

    void RemoveNode(int nodeIndex, int lastNodeIndex) {
        const auto hole = static_cast<size_t>(nodeIndex);
        m_ListenerToIndex.erase(m_Listeners[hole]);
        if (nodeIndex != lastNodeIndex) {
            const auto last = static_cast<size_t>(lastNodeIndex);
            Action* removed = m_Actions[hole];
            m_Queue[hole] = m_Queue[last];
            m_Actions[hole] = m_Actions[last];
            m_Listeners[hole] = std::move(m_Listeners[last]);
            m_ListenerToIndex[m_Listeners[hole]] = nodeIndex;
            m_Queue[last] = Node();
            m_Actions[last] = nullptr;
            m_Listeners[last] = LoopListener();
            Retire(removed);
        } else {
            Empty(nodeIndex);
        }
    }

    Node& NodeAt(int index) { return m_Queue[static_cast<size_t>(index)]; }
    // The index of a node of this list (the array may move during a callback; indices stay).
    int IndexOfNode(const Node& node) const { return static_cast<int>(&node - m_Queue.data()); }

    bool m_NeedResync = false;
    int m_UpperBound = 0;

private:
    void SetValue(int index, const LoopListener& listener, Action action) {
        const auto at = static_cast<size_t>(index);
        Action* stored = m_Slots.Make(std::move(action));
        Action* previous = m_Actions[at];
        m_Actions[at] = stored;
        Node& node = m_Queue[at];
        node.Invoke_ = stored->GetInvoker();
        node.Target_ = stored->Storage();
        m_Listeners[at] = listener;
        OnSetValue(node);
        Retire(previous);
    }
    // A callable that may still be running (a pass is under way) waits for the pass's end.
    void Retire(Action* action) {
        if (!action) return;
        if (m_Performing > 0)
            m_Retired.push_back(action);
        else
            m_Slots.Free(action);
    }
    void FreeRetired() {
        // A callable's destructor may come back into this list: take them one at a time.
        while (!m_Retired.empty()) {
            Action* action = m_Retired.back();
            m_Retired.pop_back();
            m_Slots.Free(action);
        }
    }
    void Empty(int index) {
        const auto at = static_cast<size_t>(index);
        Action* removed = m_Actions[at];
        m_Actions[at] = nullptr;
        m_Queue[at] = Node();
        m_Listeners[at] = LoopListener();
        Retire(removed);
    }
    void Resize(size_t length) {
        m_Queue.resize(length);
        m_Listeners.resize(length);
        m_Actions.resize(length);
    }

    std::vector<Node> m_Queue;
    std::vector<LoopListener> m_Listeners;  // the listener of each node, by index
    std::vector<Action*> m_Actions;         // the slot of each node's callable, by index
    std::unordered_map<LoopListener, int, LoopListener::Hash> m_ListenerToIndex;
    LoopActionSlots<Action> m_Slots;
    std::vector<Action*> m_Retired;
    int m_Performing = 0;  // passes under way
};

}  // namespace Qvn
