#pragma once
// The callable type of the loop callback lists: a copyable function wrapper with its target
// in place (up to InlineSize bytes; larger targets, or targets whose move may throw, go to
// the heap). Its call is a plain function pointer taking the target's address, so a list can
// keep that pointer and the address in its hot nodes and call without touching the wrapper.
// Made implicitly from lambdas, function pointers and std::function, as std::function is;
// a null function pointer or an empty std::function makes an empty action.

#include <cstddef>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

namespace Qvn {

template <class Signature>
class LoopAction;

namespace detail {
template <class T>
struct IsStdFunction : std::false_type {};
template <class S>
struct IsStdFunction<std::function<S>> : std::true_type {};
}  // namespace detail

template <class R, class... Args>
class LoopAction<R(Args...)> {
public:
    // Inline room: with the operations pointer the wrapper is 48 bytes.
    static constexpr std::size_t InlineSize = 40;
    // Calls the target stored at `storage` (the wrapper's buffer).
    using Invoker = R (*)(void* storage, Args... args);

    LoopAction() noexcept = default;
    LoopAction(std::nullptr_t) noexcept {}

    template <
        class F, class D = std::decay_t<F>,
        class = std::enable_if_t<!std::is_same_v<D, LoopAction> && std::is_invocable_r_v<R, D&, Args...> &&
                                 std::is_copy_constructible_v<D>>>
    LoopAction(F&& f) {
        if constexpr (std::is_pointer_v<D> || std::is_member_pointer_v<D> ||
                      detail::IsStdFunction<D>::value) {
            if (!f) return;
        }
        if constexpr (StoredInline<D>) {
            ::new (static_cast<void*>(m_Storage)) D(std::forward<F>(f));
        } else {
            ::new (static_cast<void*>(m_Storage)) D*(new D(std::forward<F>(f)));
        }
        m_Ops = &kOps<D>;
    }

    LoopAction(const LoopAction& other) {
        if (other.m_Ops) {
            other.m_Ops->copy(other.m_Storage, m_Storage);
            m_Ops = other.m_Ops;
        }
    }
    LoopAction(LoopAction&& other) noexcept {
        if (other.m_Ops) {
            other.m_Ops->move(other.m_Storage, m_Storage);
            m_Ops = other.m_Ops;
            other.m_Ops = nullptr;
        }
    }
    LoopAction& operator=(const LoopAction& other) {
        if (this != &other) {
            LoopAction copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    LoopAction& operator=(LoopAction&& other) noexcept {
        if (this != &other) {
            Reset();
            if (other.m_Ops) {
                other.m_Ops->move(other.m_Storage, m_Storage);
                m_Ops = other.m_Ops;
                other.m_Ops = nullptr;
            }
        }
        return *this;
    }
    LoopAction& operator=(std::nullptr_t) noexcept {
        Reset();
        return *this;
    }
    ~LoopAction() { Reset(); }

    explicit operator bool() const noexcept { return m_Ops != nullptr; }
    friend bool operator==(const LoopAction& action, std::nullptr_t) noexcept { return !action; }

    // An empty action throws std::bad_function_call, as std::function does.
    R operator()(Args... args) const {
        if (!m_Ops) throw std::bad_function_call();
        return m_Ops->invoke(const_cast<unsigned char*>(m_Storage), std::forward<Args>(args)...);
    }

    // The call and its storage argument: stable for as long as this wrapper neither moves nor
    // changes. Null invoker for an empty action.
    Invoker GetInvoker() const noexcept { return m_Ops ? m_Ops->invoke : nullptr; }
    void* Storage() noexcept { return m_Storage; }

private:
    struct Ops {
        Invoker invoke;
        void (*copy)(const void* from, void* to);
        void (*move)(void* from, void* to) noexcept;  // leaves `from` destroyed
        void (*destroy)(void* storage) noexcept;
    };

    template <class D>
    static constexpr bool StoredInline =
        sizeof(D) <= InlineSize && alignof(D) <= alignof(void*) && std::is_nothrow_move_constructible_v<D>;

    template <class D>
    static D& Target(void* storage) noexcept {
        if constexpr (StoredInline<D>)
            return *std::launder(static_cast<D*>(storage));
        else
            return **std::launder(static_cast<D**>(storage));
    }

    template <class D>
    static R Invoke(void* storage, Args... args) {
        return std::invoke(Target<D>(storage), std::forward<Args>(args)...);
    }
    template <class D>
    static void Copy(const void* from, void* to) {
        const D& source = Target<D>(const_cast<void*>(from));
        if constexpr (StoredInline<D>)
            ::new (to) D(source);
        else
            ::new (to) D*(new D(source));
    }
    template <class D>
    static void Move(void* from, void* to) noexcept {
        if constexpr (StoredInline<D>) {
            D& source = Target<D>(from);
            ::new (to) D(std::move(source));
            source.~D();
        } else {
            ::new (to) D*(*std::launder(static_cast<D**>(from)));
        }
    }
    template <class D>
    static void Destroy(void* storage) noexcept {
        if constexpr (StoredInline<D>)
            Target<D>(storage).~D();
        else
            delete &Target<D>(storage);
    }

    template <class D>
    static constexpr Ops kOps{&Invoke<D>, &Copy<D>, &Move<D>, &Destroy<D>};

    void Reset() noexcept {
        if (m_Ops) {
            const Ops* ops = m_Ops;
            m_Ops = nullptr;
            ops->destroy(m_Storage);
        }
    }

    const Ops* m_Ops = nullptr;
    alignas(void*) unsigned char m_Storage[InlineSize];
};

}  // namespace Qvn
