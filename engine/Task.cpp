#include "engine/Task.hpp"

#include <cstdlib>
#include <unordered_map>

#include "engine/Backtrace.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/MainThreadQueue.hpp"
#include "engine/ThreadPool.hpp"
#include "engine/Time.hpp"
#include "engine/World.hpp"

namespace Engine {
namespace detail {
namespace {

struct FrameRegistry {
    std::mutex mutex;
    std::uint64_t nextId = 1;
    std::unordered_map<std::uint64_t, std::coroutine_handle<>> frames;
};

FrameRegistry& Frames() {
    static FrameRegistry r;
    return r;
}

std::coroutine_handle<> TakeFrame(std::uint64_t id) {
    auto& r = Frames();
    std::lock_guard lock(r.mutex);
    auto it = r.frames.find(id);
    if (it == r.frames.end()) return {};
    auto h = it->second;
    r.frames.erase(it);
    return h;
}

std::coroutine_handle<> FindFrame(std::uint64_t id) {
    auto& r = Frames();
    std::lock_guard lock(r.mutex);
    auto it = r.frames.find(id);
    return it == r.frames.end() ? std::coroutine_handle<>() : it->second;
}

// No loop to resume it on: the frame is destroyed (shutdown).
void DropFrame(std::uint64_t id) {
    if (auto h = TakeFrame(id)) h.destroy();
}

// Runs `register` on the main thread: now when already there, else through the action
// queue; drops the frame when there is no loop.
template <class Fn>
void OnMain(std::uint64_t id, Fn&& registerWait) {
    if (OnMainThread()) {
        registerWait(*World::Get());
        return;
    }
    const bool queued = MainThreadQueue::Post(MainThreadQueue::Lane::Loop,
                                              [fn = std::forward<Fn>(registerWait), id]() mutable {
                                                  if (auto* w = World::Get()) {
                                                      fn(*w);
                                                  } else {
                                                      DropFrame(id);
                                                  }
                                              });
    if (!queued) DropFrame(id);
}

}  // namespace

std::uint64_t RegisterFrame(std::coroutine_handle<> handle) {
    auto& r = Frames();
    std::lock_guard lock(r.mutex);
    const auto id = r.nextId++;
    r.frames.emplace(id, handle);
    return id;
}

void UnregisterFrame(std::uint64_t id) {
    auto& r = Frames();
    std::lock_guard lock(r.mutex);
    r.frames.erase(id);
}

namespace {
[[noreturn]] void AbortUnregistered() {
    Log::Error("[Task] a frame scheduled for resumption is no longer registered");
    std::abort();
}
}  // namespace

void ResumeFrames(std::vector<ReadyFrame>& batch) {
    ResolveFrames(batch);
    ResumeResolved(batch, 0, batch.size());
}

void ResolveFrames(std::vector<ReadyFrame>& batch) {
    // Frames known by id only are looked up in one pass under the lock: a suspended frame
    // cannot end (and so leave the registry) before it is resumed, so every handle stays
    // valid while the batch runs. Frames scheduled with their handle need no lookup.
    bool lookup = false;
#ifndef NDEBUG
    lookup = !batch.empty();  // debug builds check the handles against the registry too
#endif
    for (const auto& e : batch) lookup = lookup || !e.handle;
    if (lookup) {
        auto& r = Frames();
        std::lock_guard lock(r.mutex);
        for (auto& e : batch) {
            auto it = r.frames.find(e.id);
            if (!e.handle) {
                e.handle = it == r.frames.end() ? std::coroutine_handle<>() : it->second;
                continue;
            }
            if (it == r.frames.end() || it->second != e.handle) AbortUnregistered();
        }
    }
}

namespace {
// How many frames ahead of the one resumed the next ones are fetched: a resumption is short,
// and a frame fetched only one resumption ahead is mostly not there yet.
constexpr std::size_t kFetchAhead = 6;
inline void FetchFrame(std::coroutine_handle<> h) {
    if (h) __builtin_prefetch(h.address());
}
}  // namespace

void ResumeResolved(const std::vector<ReadyFrame>& batch, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end && i < begin + kFetchAhead; ++i) FetchFrame(batch[i].handle);
    for (std::size_t i = begin; i < end; ++i) {
        if (i + kFetchAhead < end) FetchFrame(batch[i + kFetchAhead].handle);
        if (auto h = batch[i].handle) h.resume();
    }
}

void ResumeDue(const std::vector<ReadyFrame>& batch) {
#ifndef NDEBUG
    for (const auto& e : batch)
        if (FindFrame(e.id) != e.handle) AbortUnregistered();
#endif
    ResumeResolved(batch, 0, batch.size());
}

void DestroyAllFrames() {
    // Destroying a frame may (through its locals) start and drop others: repeat until empty.
    for (int round = 0; round < 100; ++round) {
        std::unordered_map<std::uint64_t, std::coroutine_handle<>> taken;
        {
            auto& r = Frames();
            std::lock_guard lock(r.mutex);
            taken.swap(r.frames);
        }
        if (taken.empty()) return;
        for (auto& [id, h] : taken) h.destroy();
    }
}

void ScheduleResume(std::uint64_t id, std::coroutine_handle<> handle) {
    if (World* w = t_mainWorld) {
        // Filled in place (a temporary costs a store-forwarding stall on this hot path).
        auto& e = w->ready.emplace_back();
        e.id = id;
        e.handle = handle;
        return;
    }
    auto& gate = GetGate();
    {
        std::lock_guard lock(gate.mutex);
        if (gate.open) {
            gate.resumes.push_back(id);
            return;
        }
    }
    DropFrame(id);
}

void ScheduleNextFrame(std::uint64_t id, std::coroutine_handle<> handle) {
    if (t_mainWorld) {
        t_nextFrames->push_back({id, handle});
        return;
    }
    // From a worker: added on the main thread, where the frame is looked up by id (a frame
    // is resumed only while it is registered).
    OnMain(id, [id](World& w) {
        if (auto h = FindFrame(id)) w.nextFrame.push_back({id, h});
    });
}

void ScheduleDelay(std::uint64_t id, double seconds, DelayType type, CancellationToken token) {
    OnMain(id, [=](World& w) {
        w.delays.push_back(
            {id, Time::FrameCount(), World::NowNs(type) + std::llround(seconds * 1e9), type, token});
    });
}

void ScheduleWaitUntil(std::uint64_t id, std::function<bool()> predicate, CancellationToken token,
                       std::exception_ptr* error) {
    OnMain(id, [=](World& w) { w.predicates.push_back({id, Time::FrameCount(), predicate, token, error}); });
}

bool ScheduleOnThreadPool(std::uint64_t id, std::coroutine_handle<> handle) {
    auto pool = ThreadPool::Default();
    return pool->Enqueue([id] {
        if (auto h = FindFrame(id)) h.resume();
    });
}

std::string CaptureBacktrace() { return CurrentBacktrace(1); }

void CancelFrameState(TaskStateBase& state) { state.TrySetCanceled(); }
void FaultFrameState(TaskStateBase& state) {
    state.TrySetException(std::current_exception(), CaptureBacktrace());
}
void SucceedFrameState(TaskState<void>& state) { state.TrySetResult(Unit{}); }

void LogUnobservedFault(const std::exception_ptr& error, const std::string& backtrace) {
    Log::Exception("Unobserved task exception: " + DescribeException(error), backtrace);
}

namespace {
struct PredicateAwaiter {
    PredicateAwaiter(std::function<bool()> p, CancellationToken t)
        : predicate(std::move(p)), token(std::move(t)) {}
    std::function<bool()> predicate;
    CancellationToken token;
    std::exception_ptr error;
    bool await_ready() const { return false; }
    template <LoopFrame P>
    void await_suspend(std::coroutine_handle<P> h) {
        ScheduleWaitUntil(h.promise().FrameId(), std::move(predicate), token, &error);
    }
    void await_resume() {
        if (error) std::rethrow_exception(error);
        token.ThrowIfCancellationRequested();
    }
};

struct DelayAwaiter {
    DelayAwaiter(double s, DelayType d, CancellationToken t) : seconds(s), type(d), token(std::move(t)) {}
    double seconds;
    DelayType type;
    CancellationToken token;
    bool await_ready() const { return false; }
    template <LoopFrame P>
    void await_suspend(std::coroutine_handle<P> h) {
        ScheduleDelay(h.promise().FrameId(), seconds, type, token);
    }
    void await_resume() const { token.ThrowIfCancellationRequested(); }
};
}  // namespace

void FirstFailure::Note(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const OperationCanceledException&) {
        if (!cancel) cancel = error;
    } catch (...) {
        if (!fault) fault = error;
    }
}

Task<std::size_t> WhenAnyImpl(std::vector<std::function<void(std::function<void()>)>> subscribers) {
    if (subscribers.empty()) throw std::invalid_argument("WhenAny needs at least one task");
    TaskCompletionSource<std::size_t> first;
    for (std::size_t i = 0; i < subscribers.size(); ++i)
        subscribers[i]([first, i]() mutable { first.TrySetResult(i); });
    co_return co_await first.Task();
}

}  // namespace detail

Task<void> CompletedTask() {
    TaskCompletionSource<void> done;
    done.TrySetResult();
    return done.Task();
}

Task<void> Delay(int milliseconds, DelayType type, CancellationToken token) {
    token.ThrowIfCancellationRequested();
    if (milliseconds <= 0) co_return;
    co_await detail::DelayAwaiter(milliseconds / 1000.0, type, token);
}

Task<void> WaitUntil(std::function<bool()> predicate, CancellationToken token) {
    token.ThrowIfCancellationRequested();
    if (predicate()) co_return;
    co_await detail::PredicateAwaiter(std::move(predicate), token);
}

Task<void> WhenAll(std::vector<Task<void>> tasks) {
    detail::FirstFailure failure;
    for (auto& t : tasks) {
        try {
            co_await t;
        } catch (...) {
            failure.Note(std::current_exception());
        }
    }
    failure.RethrowIfAny();
}

}  // namespace Engine
