#pragma once
// Engine routines: C++20 coroutine generators that yield waits, stepped by the loop.
//
//   Engine::Routine Blink(Light* l) {
//       for (;;) {
//           l->Toggle();
//           co_yield Engine::WaitForSeconds{0.5};
//       }
//   }
//   component->StartRoutine(Blink(light));
//
// What a routine may yield, and when the loop steps it again:
//   nullptr, WaitForNextFrame{}      the routine phase of the next frame
//   WaitForSeconds{s}                the first routine phase where game (scaled) time has
//                                    advanced s seconds since the yield (never the same frame)
//   WaitForSecondsRealtime{s}        same, in real time (Time::RealtimeSinceStartup)
//   WaitForEndOfFrame{}              the end-of-frame phase of this frame (of the next frame
//                                    when yielded from the end-of-frame phase)
//   another Routine (nested)         it is stepped at once, in place; the outer routine goes on
//                                    in the same step once the nested one ends
//   anything with bool IsDone()      polled in each routine phase from the next frame on: a
//   (shared_ptr<IYieldObject>, a     shared_ptr<IYieldObject>, a RoutineHandle, a Task, or a
//   RoutineHandle, a Task, ...)      copyable value type with IsDone())
//
// A Routine object owns its coroutine frame; destroying it destroys the frame (locals'
// destructors run). Routines cannot co_await.

#include <concepts>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace Engine {

class IYieldObject {
public:
    virtual ~IYieldObject() = default;
    virtual bool IsDone() = 0;
};

struct WaitForNextFrame {};
struct WaitForEndOfFrame {};
struct WaitForSeconds {
    double seconds = 0;
};
struct WaitForSecondsRealtime {
    double seconds = 0;
};

class Routine;

namespace detail {
template <class T>
concept HasIsDone = requires(T& t) {
    { t.IsDone() } -> std::convertible_to<bool>;
};

template <class T>
class IsDoneAdapter final : public IYieldObject {
public:
    explicit IsDoneAdapter(T value) : m_value(std::move(value)) {}
    bool IsDone() override {
        if constexpr (requires { m_value->IsDone(); }) {
            return m_value == nullptr || m_value->IsDone();
        } else {
            return m_value.IsDone();
        }
    }

private:
    T m_value;
};
}  // namespace detail

// One yielded value. Copyable; a nested routine is shared between copies.
class Yield {
public:
    enum class Kind : std::uint8_t { NextFrame, Seconds, SecondsRealtime, EndOfFrame, Nested, Custom };

    Yield() = default;
    Yield(std::nullptr_t) {}
    Yield(WaitForNextFrame) {}
    Yield(WaitForEndOfFrame) : m_kind(Kind::EndOfFrame) {}
    Yield(WaitForSeconds w) : m_kind(Kind::Seconds), m_seconds(w.seconds) {}
    Yield(WaitForSecondsRealtime w) : m_kind(Kind::SecondsRealtime), m_seconds(w.seconds) {}
    Yield(Routine&& nested);
    Yield(std::shared_ptr<IYieldObject> custom);
    template <class T>
    requires(std::derived_from<T, IYieldObject> && !std::same_as<T, IYieldObject>)
        Yield(std::shared_ptr<T> custom)
        : Yield(std::shared_ptr<IYieldObject>(std::move(custom))) {}
    template <class T>
    requires(!std::derived_from<T, IYieldObject> && detail::HasIsDone<T>) Yield(std::shared_ptr<T> custom)
        : Yield(std::shared_ptr<IYieldObject>(
              std::make_shared<detail::IsDoneAdapter<std::shared_ptr<T>>>(std::move(custom)))) {}
    template <class T>
    requires(detail::HasIsDone<T>&& std::copy_constructible<T> && !std::derived_from<T, IYieldObject>)
        Yield(const T& value)
        : Yield(std::shared_ptr<IYieldObject>(std::make_shared<detail::IsDoneAdapter<T>>(value))) {}

    Kind GetKind() const { return m_kind; }
    // Seconds of a Seconds or SecondsRealtime wait, else 0.
    double Seconds() const { return m_seconds; }
    // The custom wait object of a Custom yield, else null.
    const std::shared_ptr<IYieldObject>& Custom() const { return m_custom; }
    // The nested routine of a Nested yield, else null.
    const std::shared_ptr<Routine>& Nested() const { return m_nested; }

private:
    Kind m_kind = Kind::NextFrame;
    double m_seconds = 0;
    std::shared_ptr<IYieldObject> m_custom;
    std::shared_ptr<Routine> m_nested;
};

class Routine {
public:
    struct promise_type {
        Yield current;
        std::exception_ptr error;

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        std::suspend_always yield_value(Yield value) {
            current = std::move(value);
            return {};
        }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
        // Routines are stepped by the loop; awaiting inside one is not supported.
        template <class U>
        void await_transform(U&&) = delete;
    };

    Routine() = default;
    Routine(Routine&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            Reset();
            m_handle = std::exchange(other.m_handle, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { Reset(); }

    // Runs the routine to its next yield. False once it has ended (and for an empty
    // Routine). An exception of the step is rethrown here; the routine has then ended.
    // Must not be called from inside the routine itself.
    bool MoveNext();
    // The value of the last yield (NextFrame before the first step and after the end).
    const Yield& Current() const;
    bool Done() const { return !m_handle || m_handle.done(); }
    explicit operator bool() const { return static_cast<bool>(m_handle); }

private:
    explicit Routine(std::coroutine_handle<promise_type> handle) : m_handle(handle) {}
    void Reset() {
        if (m_handle) m_handle.destroy();
        m_handle = {};
    }
    std::coroutine_handle<promise_type> m_handle;
};

// Names one routine started on a component. Copyable, weak: it does not keep the routine.
// A plain number, trivially destructible on purpose: g++ 12 runs the destructors of a
// lambda's by-copy captures twice when the lambda is written inside a co_await or co_yield
// expression, which a handle captured there (`WaitUntil([h] { return h.IsDone(); })`)
// must survive.
class RoutineHandle {
public:
    RoutineHandle() = default;
    // Still scheduled: started, not ended, not stopped, its component alive and enabled.
    // Main thread (false on any other).
    bool IsRunning() const;
    bool IsDone() const { return !IsRunning(); }
    friend bool operator==(const RoutineHandle& a, const RoutineHandle& b) = default;

private:
    friend class Component;
    explicit RoutineHandle(std::uint64_t id) : m_id(id) {}
    std::uint64_t m_id = 0;  // 0: no routine; ids are never reused within a process
};
static_assert(std::is_trivially_destructible_v<RoutineHandle>);

}  // namespace Engine
