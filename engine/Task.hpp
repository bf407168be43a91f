#pragma once
// Awaitable tasks resumed on the main loop.
//
//   Engine::Task<int> LoadCount(Engine::CancellationToken ct) {
//       co_await Engine::SwitchToThreadPool();      // now on a worker
//       int n = ReadFileCount();
//       co_await Engine::SwitchToMainThread();      // back on the loop's thread
//       co_await Engine::Delay(250, Engine::DelayType::DeltaTime, ct);
//       co_return n;
//   }
//
// Rules:
// - A task starts running inside the call, up to its first suspension (like an async
//   method). Task<T> is a cheap shared handle; copies name the same task.
// - Every continuation is resumed on the main thread, in the task phase of a frame
//   (Loop.hpp), never inline in the completing call and never under a lock. A task that
//   awaits an already completed task on the main thread goes on at once; on another
//   thread it hops to the main thread first. Only SwitchToThreadPool() leaves it.
// - Waits (NextFrame, Delay, WaitUntil) resolve no earlier than the next frame's task phase;
//   their token is polled there, and a cancelled wait ends with OperationCanceledException.
// - A fault is the exception that left the coroutine; co_await and Result() rethrow it.
//   OperationCanceledException makes the task Canceled instead of Faulted. A faulted task
//   whose fault nobody observed (co_await, Result(), Exception()) is logged when its last
//   handle goes away.
// - When the loop is destroyed, every suspended task frame is destroyed (its locals'
//   destructors run) without being resumed; after that, awaiting tasks is not supported.
// - Result values are copied out to each awaiter (T must be copy-constructible).

#include <atomic>
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/Cancellation.hpp"

namespace Engine {

enum class TaskStatus { Pending, Succeeded, Faulted, Canceled };

template <class T = void>
class Task;
template <class T = void>
class TaskCompletionSource;

namespace detail {

struct Unit {};

// Coroutine frames known to the loop, by id. Resumption goes through the id so that a
// frame destroyed at shutdown is never resumed.
std::uint64_t RegisterFrame(std::coroutine_handle<> handle);
void UnregisterFrame(std::uint64_t id);
// Resume the frame in the loop's task phase. Any thread. Without a loop the frame is
// destroyed instead. The handle, when given, spares the main thread the lookup by id.
void ScheduleResume(std::uint64_t id, std::coroutine_handle<> handle = {});
// A frame to resume in the task phase: by handle when it was scheduled on the main thread
// (suspended frames end only by being resumed, or at shutdown after the lists are cleared),
// otherwise by id.
struct ReadyFrame {
    std::uint64_t id;
    std::coroutine_handle<> handle;
};
// A flat array of frame handles. Adding one is two stores while there is room; growing is
// out of line, so that it costs the coroutine that waits no registers to save.
class FrameList {
public:
    FrameList() = default;
    FrameList(const FrameList&) = delete;
    FrameList& operator=(const FrameList&) = delete;
    ~FrameList();

    void Push(std::coroutine_handle<> h) {
        if (m_end == m_capacity) [[unlikely]] {
            Grow(h);
            return;
        }
        *m_end++ = h;
    }
    // Adds h when there is room without growing; false otherwise.
    bool TryPush(std::coroutine_handle<> h) {
        if (m_end == m_capacity) return false;
        *m_end++ = h;
        return true;
    }
    // Adds other's handles after these.
    void Append(const FrameList& other);
    void Swap(FrameList& other) noexcept {
        std::swap(m_begin, other.m_begin);
        std::swap(m_end, other.m_end);
        std::swap(m_capacity, other.m_capacity);
    }
    void Clear() { m_end = m_begin; }
    bool Empty() const { return m_end == m_begin; }
    std::size_t Size() const { return static_cast<std::size_t>(m_end - m_begin); }
    const std::coroutine_handle<>* begin() const { return m_begin; }
    const std::coroutine_handle<>* end() const { return m_end; }

private:
    void Grow(std::coroutine_handle<> h);  // then adds h
    std::coroutine_handle<>* m_begin = nullptr;
    std::coroutine_handle<>* m_end = nullptr;
    std::coroutine_handle<>* m_capacity = nullptr;
};
// The next-frame waits of the live loop on its own thread (made in this frame, in order). A
// flat list of bare handles, so that the task phase can fetch frames well ahead of resuming
// them and reads 8 bytes a wait. Never null: on every other thread, and without a loop, it is
// an empty list that never has room, so a wait tries it without a test of its own.
extern constinit thread_local FrameList* t_nextFrames;
// Main-thread waits (called from a worker, they first hop to the main thread).
void ScheduleNextFrame(std::uint64_t id, std::coroutine_handle<> handle);
void ScheduleDelay(std::uint64_t id, double seconds, DelayType type, CancellationToken token);
// A throwing predicate stores its exception in *error before the frame resumes.
void ScheduleWaitUntil(std::uint64_t id, std::function<bool()> predicate, CancellationToken token,
                       std::exception_ptr* error);
// Resumes the frame on a worker of the default thread pool; false when the pool refused.
bool ScheduleOnThreadPool(std::uint64_t id, std::coroutine_handle<> handle);
bool OnMainThread();

// The text logged for a task fault (message and, when known, the backtrace).
void LogUnobservedFault(const std::exception_ptr& error, const std::string& backtrace);
std::string CaptureBacktrace();

class TaskStateBase {
public:
    TaskStateBase() = default;
    TaskStateBase(const TaskStateBase&) = delete;
    TaskStateBase& operator=(const TaskStateBase&) = delete;
    ~TaskStateBase() {
        if (m_status == TaskStatus::Faulted && !m_observed.load(std::memory_order_relaxed))
            LogUnobservedFault(m_error, m_backtrace);
    }

    TaskStatus Status() const {
        std::lock_guard lock(m_mutex);
        return m_status;
    }
    bool IsCompleted() const { return Status() != TaskStatus::Pending; }

    // Runs `callback` once the task completes: at once (on this thread) when it already
    // has, else on the completing thread, outside the lock.
    void OnCompleted(std::function<void()> callback) {
        {
            std::lock_guard lock(m_mutex);
            if (m_status == TaskStatus::Pending) {
                m_callbacks.push_back(std::move(callback));
                return;
            }
        }
        callback();
    }

    bool TrySetException(std::exception_ptr error, std::string backtrace = {}) {
        bool canceled = false;
        try {
            std::rethrow_exception(error);
        } catch (const OperationCanceledException&) {
            canceled = true;
        } catch (...) {
        }
        return Finish(canceled ? TaskStatus::Canceled : TaskStatus::Faulted, std::move(error),
                      std::move(backtrace));
    }
    bool TrySetCanceled() {
        return Finish(TaskStatus::Canceled, std::make_exception_ptr(OperationCanceledException()), {});
    }

    std::exception_ptr Exception() {
        std::lock_guard lock(m_mutex);
        m_observed.store(true, std::memory_order_relaxed);
        return m_error;
    }

protected:
    // Rethrows a fault or cancellation; marks it observed. Caller holds no lock.
    void ThrowIfFailed() {
        std::exception_ptr error;
        {
            std::lock_guard lock(m_mutex);
            if (m_status == TaskStatus::Pending) throw std::logic_error("Task result read before completion");
            m_observed.store(true, std::memory_order_relaxed);
            error = m_error;
        }
        if (error) std::rethrow_exception(error);
    }

    template <class Set>
    bool Complete(TaskStatus status, Set&& set) {
        std::vector<std::function<void()>> callbacks;
        {
            std::lock_guard lock(m_mutex);
            if (m_status != TaskStatus::Pending) return false;
            set();
            m_status = status;
            callbacks.swap(m_callbacks);
        }
        for (auto& c : callbacks) c();
        return true;
    }

private:
    bool Finish(TaskStatus status, std::exception_ptr error, std::string backtrace) {
        return Complete(status, [&] {
            m_error = std::move(error);
            m_backtrace = std::move(backtrace);
        });
    }

    mutable std::mutex m_mutex;
    TaskStatus m_status = TaskStatus::Pending;
    std::exception_ptr m_error;
    std::string m_backtrace;
    std::atomic<bool> m_observed{false};
    std::vector<std::function<void()>> m_callbacks;
};

template <class T>
class TaskState final : public TaskStateBase {
public:
    using Value = std::conditional_t<std::is_void_v<T>, Unit, T>;

    bool TrySetResult(Value value) {
        return Complete(TaskStatus::Succeeded, [&] { m_value.emplace(std::move(value)); });
    }
    // The value (a copy), or rethrows the fault.
    Value Get() {
        ThrowIfFailed();
        return *m_value;  // set before the status left Pending; never written again
    }

private:
    std::optional<Value> m_value;
};

// A frame's ends, out of line: kept out of every coroutine body, whose resumption is the hot
// path (fewer registers to save on each resume).
void FaultFrameState(TaskStateBase& state);  // with the exception being handled
void SucceedFrameState(TaskState<void>& state);

// Memory of task frames: blocks of a few sizes, carved side by side from large slabs, kept
// in per-thread free lists. Frames made together lie together, so that a pass resuming
// thousands of them reads memory in order instead of scattered heap blocks, each with its
// task's state and registry node between them. Any thread may free a block, whichever
// thread took it.
void* AllocateFrame(std::size_t size);
void FreeFrame(void* frame, std::size_t size) noexcept;
// Slabs carved so far (process-wide); for tests of the pool's reuse.
std::size_t FrameSlabCount();

// Base of every promise whose frames the loop may resume.
class FramePromise {
public:
    static void* operator new(std::size_t size) { return AllocateFrame(size); }
    static void operator delete(void* frame, std::size_t size) noexcept { FreeFrame(frame, size); }

    explicit FramePromise(std::shared_ptr<TaskStateBase> state) : m_state(std::move(state)) {}
    // Out of line, state and all: the frame leaves the registry, and one destroyed while
    // suspended (loop shutdown) is canceled for its awaiters.
    ~FramePromise();
    FramePromise(const FramePromise&) = delete;
    FramePromise& operator=(const FramePromise&) = delete;

    std::uint64_t FrameId() const { return m_frameId; }

protected:
    std::uint64_t m_frameId = 0;
    std::shared_ptr<TaskStateBase> m_state;
};

template <class P>
concept LoopFrame = std::derived_from<P, FramePromise>;

template <class T>
class TaskPromiseBase : public FramePromise {
public:
    TaskPromiseBase() : FramePromise(std::make_shared<TaskState<T>>()) {}

    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void unhandled_exception() { FaultFrameState(*m_state); }

protected:
    TaskState<T>& State() { return static_cast<TaskState<T>&>(*m_state); }
    std::shared_ptr<TaskState<T>> SharedState() { return std::static_pointer_cast<TaskState<T>>(m_state); }
};

template <class T>
class TaskPromise final : public TaskPromiseBase<T> {
public:
    TaskPromise() {
        this->m_frameId = RegisterFrame(std::coroutine_handle<TaskPromise>::from_promise(*this));
    }
    Task<T> get_return_object();
    template <class U>
    requires std::convertible_to<U&&, T>
    void return_value(U&& value) { this->State().TrySetResult(T(std::forward<U>(value))); }
};

template <>
class TaskPromise<void> final : public TaskPromiseBase<void> {
public:
    TaskPromise() { m_frameId = RegisterFrame(std::coroutine_handle<TaskPromise>::from_promise(*this)); }
    Task<void> get_return_object();
    void return_void() { SucceedFrameState(State()); }
};

}  // namespace detail

template <class T>
class Task {
public:
    using promise_type = detail::TaskPromise<T>;
    using State = detail::TaskState<T>;

    // An empty handle: not valid, never completes.
    Task() = default;

    static Task FromException(std::exception_ptr error) {
        Task t(std::make_shared<State>());
        t.m_state->TrySetException(std::move(error));
        return t;
    }
    static Task FromCanceled() {
        Task t(std::make_shared<State>());
        t.m_state->TrySetCanceled();
        return t;
    }

    bool IsValid() const { return static_cast<bool>(m_state); }
    TaskStatus Status() const { return m_state ? m_state->Status() : TaskStatus::Pending; }
    bool IsCompleted() const { return Status() != TaskStatus::Pending; }
    bool IsCompletedSuccessfully() const { return Status() == TaskStatus::Succeeded; }
    bool IsFaulted() const { return Status() == TaskStatus::Faulted; }
    bool IsCanceled() const { return Status() == TaskStatus::Canceled; }
    // For routines: a Task can be yielded and is waited for until it completes.
    bool IsDone() const { return IsCompleted(); }

    // The result, or rethrows the fault or OperationCanceledException. Throws
    // std::logic_error when the task has not completed (never blocks).
    decltype(auto) Result() const {
        if (!m_state) throw std::logic_error("Task result read from an empty task");
        if constexpr (std::is_void_v<T>) {
            m_state->Get();
        } else {
            return m_state->Get();
        }
    }
    // The fault or cancellation exception (null when succeeded or pending); counts as observed.
    std::exception_ptr Exception() const { return m_state ? m_state->Exception() : nullptr; }

    // Drops this handle: the task runs on, and a fault is logged when it ends unobserved.
    void Forget() { m_state.reset(); }

    // Runs `callback` when the task completes (see TaskStateBase::OnCompleted).
    void OnCompleted(std::function<void()> callback) const {
        if (m_state) m_state->OnCompleted(std::move(callback));
    }

    struct Awaiter {
        explicit Awaiter(std::shared_ptr<State> s) : state(std::move(s)) {}
        std::shared_ptr<State> state;
        // Off the main thread even a completed task hops back: after co_await of a task
        // the awaiting code always runs on the main thread.
        bool await_ready() const { return !state || (state->IsCompleted() && detail::OnMainThread()); }
        template <detail::LoopFrame P>
        void await_suspend(std::coroutine_handle<P> h) {
            const std::uint64_t id = h.promise().FrameId();
            state->OnCompleted(
                [id, frame = std::coroutine_handle<>(h)] { detail::ScheduleResume(id, frame); });
        }
        decltype(auto) await_resume() {
            if (!state) throw std::logic_error("Awaiting an empty task");
            if constexpr (std::is_void_v<T>) {
                state->Get();
            } else {
                return state->Get();
            }
        }
    };
    Awaiter operator co_await() const { return Awaiter{m_state}; }

private:
    template <class>
    friend class detail::TaskPromise;
    template <class>
    friend class TaskCompletionSource;
    template <class U>
    friend Task<U> FromResult(U value);
    explicit Task(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    std::shared_ptr<State> m_state;
};

template <class T>
Task<T> FromResult(T value) {
    Task<T> t(std::make_shared<detail::TaskState<T>>());
    t.m_state->TrySetResult(std::move(value));
    return t;
}
Task<void> CompletedTask();

namespace detail {
template <class T>
Task<T> TaskPromise<T>::get_return_object() {
    return Task<T>(this->SharedState());
}
inline Task<void> TaskPromise<void>::get_return_object() { return Task<void>(SharedState()); }
}  // namespace detail

// A task completed by hand, from any thread. Copies name the same task.
template <class T>
class TaskCompletionSource {
public:
    using Value = typename detail::TaskState<T>::Value;

    TaskCompletionSource() : m_state(std::make_shared<detail::TaskState<T>>()) {}

    Engine::Task<T> Task() const { return Engine::Task<T>(m_state); }

    // Each returns false when the task had already completed (nothing changes then).
    template <class U = T>
    requires(!std::is_void_v<U>) bool TrySetResult(U value) {
        return m_state->TrySetResult(std::move(value));
    }
    template <class U = T>
    requires std::is_void_v<U>
    bool TrySetResult() { return m_state->TrySetResult(detail::Unit{}); }
    bool TrySetException(std::exception_ptr error) { return m_state->TrySetException(std::move(error)); }
    bool TrySetCanceled() { return m_state->TrySetCanceled(); }

private:
    std::shared_ptr<detail::TaskState<T>> m_state;
};

// ---- Waits -----------------------------------------------------------------------------

// Awaiters have constructors on purpose: g++ 12 destroys an aggregate temporary that is
// brace-initialised inside a co_await expression twice (co_await Agg{...}). Give your own
// awaiters with non-trivial members a constructor too.
struct NextFrameAwaiter {
    bool await_ready() const { return false; }
    template <detail::LoopFrame P>
    void await_suspend(std::coroutine_handle<P> h) {
        if (!detail::t_nextFrames->TryPush(h)) [[unlikely]]
            detail::ScheduleNextFrame(h.promise().FrameId(), h);
    }
    void await_resume() const {}
};
struct CancelableNextFrameAwaiter : NextFrameAwaiter {
    explicit CancelableNextFrameAwaiter(CancellationToken t) : token(std::move(t)) {}
    CancellationToken token;
    void await_resume() const { token.ThrowIfCancellationRequested(); }
};
// Resumes in the next frame's task phase.
inline CancelableNextFrameAwaiter NextFrame(CancellationToken token) {
    return CancelableNextFrameAwaiter{std::move(token)};
}
// Without a token the wait keeps nothing in the frame: a task that loops on it stays within
// one cache line.
inline NextFrameAwaiter NextFrame() { return {}; }

// Completes once `milliseconds` have passed in the given time; at once for 0 or less.
Task<void> Delay(int milliseconds, DelayType type = DelayType::DeltaTime, CancellationToken token = {});
inline Task<void> Delay(int milliseconds, CancellationToken token) {
    return Delay(milliseconds, DelayType::DeltaTime, std::move(token));
}
// Completes when `predicate` (evaluated on the main thread) is true: checked at once, then
// once per frame in the task phase. An exception of the predicate faults the task.
Task<void> WaitUntil(std::function<bool()> predicate, CancellationToken token = {});

struct ThreadPoolAwaiter {
    bool await_ready() const { return false; }
    template <detail::LoopFrame P>
    bool await_suspend(std::coroutine_handle<P> h) {
        return detail::ScheduleOnThreadPool(h.promise().FrameId(), h);
    }
    void await_resume() const {}
};
// Goes on on a worker of ThreadPool::Default() (on the same thread when the pool is shut down).
inline ThreadPoolAwaiter SwitchToThreadPool() { return {}; }

struct MainThreadAwaiter {
    bool await_ready() const { return detail::OnMainThread(); }
    template <detail::LoopFrame P>
    void await_suspend(std::coroutine_handle<P> h) {
        detail::ScheduleResume(h.promise().FrameId(), h);
    }
    void await_resume() const {}
};
// Goes on on the main thread (at once when already there, else in the next task phase).
inline MainThreadAwaiter SwitchToMainThread() { return {}; }

// ---- Combinators -----------------------------------------------------------------------

namespace detail {
// What WhenAll reports: the first fault, else the first cancellation.
struct FirstFailure {
    std::exception_ptr fault, cancel;
    void Note(std::exception_ptr error);
    void RethrowIfAny() const {
        if (fault) std::rethrow_exception(fault);
        if (cancel) std::rethrow_exception(cancel);
    }
};
}  // namespace detail

// Completes when every task has. Faults with the first fault in argument order (else is
// canceled when any was); otherwise yields the results in order.
Task<void> WhenAll(std::vector<Task<void>> tasks);
template <class T>
requires(!std::is_void_v<T>) Task<std::vector<T>> WhenAll(std::vector<Task<T>> tasks) {
    std::vector<T> results;
    detail::FirstFailure failure;
    results.reserve(tasks.size());
    for (auto& t : tasks) {
        try {
            results.push_back(co_await t);
        } catch (...) {
            failure.Note(std::current_exception());
        }
    }
    failure.RethrowIfAny();
    co_return results;
}

namespace detail {
Task<std::size_t> WhenAnyImpl(std::vector<std::function<void(std::function<void()>)>> subscribers);
}
// Completes with the index of the first task to complete (successfully or not); the
// others run on. An empty list faults with std::invalid_argument.
template <class T>
Task<std::size_t> WhenAny(const std::vector<Task<T>>& tasks) {
    std::vector<std::function<void(std::function<void()>)>> subs;
    subs.reserve(tasks.size());
    for (const auto& t : tasks)
        subs.push_back([t](std::function<void()> cb) { t.OnCompleted(std::move(cb)); });
    return detail::WhenAnyImpl(std::move(subs));
}
template <class... T>
Task<std::size_t> WhenAny(const Task<T>&... tasks) {
    std::vector<std::function<void(std::function<void()>)>> subs;
    (subs.push_back([tasks](std::function<void()> cb) { tasks.OnCompleted(std::move(cb)); }), ...);
    return detail::WhenAnyImpl(std::move(subs));
}

}  // namespace Engine
