#pragma once
// A multicast callable for the boot UI's replaceable entries: assigned whole like a plain
// callable, or added to and removed from by handle; calling it calls each callable in the
// order added and answers the last one's result.
//
// The list is immutable once published; Add, Remove and assignment build a new list and
// swap it in with a compare-and-swap, retried until no other change came in between, so
// they may run on any thread and during a call (which goes on over the list it began with).
// The slot's load, store and compare-and-swap take a short lock of their own (the standard
// library's atomic shared pointer is lock-based as well here, and invisible to the thread
// sanitizer); no callable runs, and no list is freed, while it is held.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace Qvn::UI {

template <class Signature>
class Delegate;

template <class R, class... Args>
class Delegate<R(Args...)> {
public:
    using Function = std::function<R(Args...)>;
    using Handle = std::uint64_t;  // 0 is never a valid handle

    // Anything a Function holds, except another Delegate (that is copied, not wrapped).
    template <class F>
    static constexpr bool Callable =
        !std::is_same_v<std::remove_cvref_t<F>, Delegate> && std::is_constructible_v<Function, F>;

    Delegate() = default;
    template <class F>
    requires Callable<F> Delegate(F&& callable) {  // NOLINT: like a callable
        Assign(Function(std::forward<F>(callable)));
    }
    Delegate(const Delegate& other) : m_list(other.Load()) {}
    Delegate& operator=(const Delegate& other) {
        if (this != &other) Store(other.Load());
        return *this;
    }
    template <class F>
    requires Callable<F> Delegate& operator=(F&& callable) {
        Assign(Function(std::forward<F>(callable)));
        return *this;
    }

    // Replaces everything held by this one callable (nothing for an empty one); the handle
    // of the new callable, 0 for an empty one.
    Handle Assign(Function callable) {
        auto next = std::make_shared<List>();
        Handle handle = 0;
        if (callable) {
            handle = NextHandle();
            next->push_back({handle, std::move(callable)});
        }
        Store(std::move(next));
        return handle;
    }

    // Adds a callable behind those held; 0 (nothing added) for an empty one.
    Handle Add(Function callable) {
        if (!callable) return 0;
        const Handle handle = NextHandle();
        auto entry = Entry{handle, std::move(callable)};
        std::shared_ptr<const List> current = Load();
        for (;;) {
            auto next = current ? std::make_shared<List>(*current) : std::make_shared<List>();
            next->push_back(entry);
            if (CompareExchange(current, std::move(next))) return handle;
        }
    }

    // False when no callable of that handle is held.
    bool Remove(Handle handle) {
        if (handle == 0) return false;
        std::shared_ptr<const List> current = Load();
        for (;;) {
            if (!current) return false;
            auto next = std::make_shared<List>();
            for (const auto& entry : *current)
                if (entry.handle != handle) next->push_back(entry);
            if (next->size() == current->size()) return false;
            if (CompareExchange(current, std::move(next))) return true;
        }
    }

    void Clear() { Store(nullptr); }

    std::size_t Count() const {
        const auto list = Load();
        return list ? list->size() : 0;
    }
    explicit operator bool() const { return Count() != 0; }

    // Calls every callable held when the call began. Calling an empty delegate throws
    // std::bad_function_call, as calling an empty callable does.
    R operator()(Args... args) const {
        const auto list = Load();
        if (!list || list->empty()) throw std::bad_function_call();
        if constexpr (std::is_void_v<R>) {
            for (const auto& entry : *list) entry.fn(args...);
        } else {
            for (std::size_t i = 0; i + 1 < list->size(); ++i) (*list)[i].fn(args...);
            return list->back().fn(args...);
        }
    }

private:
    struct Entry {
        Handle handle = 0;
        Function fn;
    };
    using List = std::vector<Entry>;

    static Handle NextHandle() {
        static std::atomic<Handle> s_last{0};
        return ++s_last;
    }

    std::shared_ptr<const List> Load() const {
        std::lock_guard lock(m_slot);
        return m_list;
    }
    // The replaced list is freed by the caller's copy, after the lock is released.
    void Store(std::shared_ptr<const List> next) {
        std::lock_guard lock(m_slot);
        m_list.swap(next);
    }
    bool CompareExchange(std::shared_ptr<const List>& expected, std::shared_ptr<const List> desired) {
        std::shared_ptr<const List> seen;
        {
            std::lock_guard lock(m_slot);
            if (m_list == expected) {
                m_list.swap(desired);
                return true;
            }
            seen = m_list;
        }
        expected = std::move(seen);  // may free the caller's old snapshot: outside the lock
        return false;
    }

    mutable std::mutex m_slot;
    std::shared_ptr<const List> m_list;
};

}  // namespace Qvn::UI
