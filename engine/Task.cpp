#include "engine/Task.hpp"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <unordered_map>
#include <unordered_set>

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

// ---- frame memory -----------------------------------------------------------------------

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooledFrames = false;  // the sanitizer checks each frame as a heap block of its own
#else
constexpr bool kPooledFrames = true;
#endif

constexpr std::size_t kGrain = 16;  // block sizes step by the frames' alignment
constexpr std::size_t kLargestPooled = 1024;
constexpr std::size_t kClasses = kLargestPooled / kGrain;
constexpr std::size_t kSlabBytes = 64 * 1024;
constexpr std::size_t kSlabAlignment = 64;  // a 64-byte frame is one cache line
constexpr std::size_t kChainBlocks = 32;    // what a thread hands to or takes from the depot

constexpr std::size_t ClassOf(std::size_t size) { return (size + kGrain - 1) / kGrain - 1; }
constexpr std::size_t BlockBytes(std::size_t c) { return (c + 1) * kGrain; }

struct FreeBlock {
    FreeBlock* next;       // within its chain
    FreeBlock* nextChain;  // in the depot, kept in a chain's first block
};

struct Chain {
    FreeBlock* head = nullptr;
    std::size_t count = 0;

    void Push(void* p) {
        auto* b = static_cast<FreeBlock*>(p);
        b->next = head;
        head = b;
        ++count;
    }
    void* Pop() {
        FreeBlock* b = head;
        head = b->next;
        --count;
        return b;
    }
};

// Room left in a slab: blocks are carved from `next` on.
struct Region {
    char* next = nullptr;
    char* end = nullptr;
    bool Fits(std::size_t bytes) const { return static_cast<std::size_t>(end - next) >= bytes; }
    void* Carve(std::size_t bytes) {
        void* p = next;
        next += bytes;
        return p;
    }
};

// Free blocks no thread holds, and every slab (slabs are never freed: a block may be in
// any thread's list). Threads exchange whole chains with it, so its lock is taken once per
// kChainBlocks frames at most.
struct Depot {
    std::mutex mutex;
    std::vector<void*> slabs;
    FreeBlock* fullChains[kClasses] = {};  // kChainBlocks each, linked through nextChain
    Chain loose[kClasses];                 // from threads that ended, or that had no list
    Region room[kClasses];                 // what an ended thread left of its slabs

    // Caller holds the lock.
    void* NewSlab() {
        slabs.reserve(slabs.size() + 1);
        void* slab = ::operator new (kSlabBytes, std::align_val_t{kSlabAlignment});
        slabs.push_back(slab);
        return slab;
    }
    // Up to a chain's worth of blocks for a thread's empty list; false when there are none.
    bool Take(std::size_t c, Chain& into) {
        std::lock_guard lock(mutex);
        if (FreeBlock* head = fullChains[c]) {
            fullChains[c] = head->nextChain;
            into = {head, kChainBlocks};
            return true;
        }
        if (!loose[c].head) return false;
        into = {};
        while (loose[c].head && into.count < kChainBlocks) into.Push(loose[c].Pop());
        return true;
    }
    void GiveFull(std::size_t c, Chain chain) {
        std::lock_guard lock(mutex);
        chain.head->nextChain = fullChains[c];
        fullChains[c] = chain.head;
    }
    // Caller holds the lock.
    void GiveLoose(std::size_t c, Chain chain) {
        while (chain.head) loose[c].Push(chain.Pop());
    }
    // For a thread without its own lists (it is ending).
    void* AllocateLocked(std::size_t c) {
        std::lock_guard lock(mutex);
        if (loose[c].head) return loose[c].Pop();
        if (FreeBlock* head = fullChains[c]) {
            fullChains[c] = head->nextChain;
            loose[c] = {head, kChainBlocks};
            return loose[c].Pop();
        }
        const std::size_t bytes = BlockBytes(c);
        if (!room[c].Fits(bytes)) {
            char* slab = static_cast<char*>(NewSlab());
            room[c] = {slab, slab + kSlabBytes};
        }
        return room[c].Carve(bytes);
    }
    void FreeLocked(std::size_t c, void* p) {
        std::lock_guard lock(mutex);
        loose[c].Push(p);
    }
};

// Never destroyed: frames may end after static destructors have run.
Depot& GetDepot() {
    static Depot* depot = new Depot;
    return *depot;
}

// A thread's free blocks. `spare` is a full chain kept back, so that a thread freeing and
// taking blocks around a chain's edge does not go to the depot each time.
struct ThreadFrames {
    Chain free[kClasses];
    Chain spare[kClasses];
    Region room[kClasses];

    ~ThreadFrames();
    void* Allocate(std::size_t c) {
        Chain& list = free[c];
        if (!list.head) {
            if (spare[c].head) {
                list = spare[c];
                spare[c] = {};
            } else if (!GetDepot().Take(c, list)) {
                return Carve(c);
            }
        }
        return list.Pop();
    }
    void Free(std::size_t c, void* p) {
        Chain& list = free[c];
        if (list.count == kChainBlocks) {
            if (spare[c].head) GetDepot().GiveFull(c, spare[c]);
            spare[c] = list;
            list = {};
        }
        list.Push(p);
    }
    void* Carve(std::size_t c) {
        const std::size_t bytes = BlockBytes(c);
        if (!room[c].Fits(bytes)) {
            auto& depot = GetDepot();
            std::lock_guard lock(depot.mutex);
            if (depot.room[c].Fits(bytes)) {
                room[c] = depot.room[c];
                depot.room[c] = {};
            } else {
                char* slab = static_cast<char*>(depot.NewSlab());
                room[c] = {slab, slab + kSlabBytes};
            }
        }
        return room[c].Carve(bytes);
    }
};

constinit thread_local ThreadFrames* t_frames = nullptr;
constinit thread_local bool t_framesEnded = false;

// This thread's lists; nullptr once they were handed back (the thread is ending).
ThreadFrames* ThisThreadFrames() {
    if (ThreadFrames* f = t_frames) return f;
    if (t_framesEnded) return nullptr;
    thread_local ThreadFrames frames;
    t_frames = &frames;
    return t_frames;
}

ThreadFrames::~ThreadFrames() {
    t_frames = nullptr;
    t_framesEnded = true;
    auto& depot = GetDepot();
    std::lock_guard lock(depot.mutex);
    for (std::size_t c = 0; c < kClasses; ++c) {
        depot.GiveLoose(c, free[c]);
        depot.GiveLoose(c, spare[c]);
        const std::size_t bytes = BlockBytes(c);
        if (!depot.room[c].Fits(bytes)) {
            depot.room[c] = room[c];
        } else {
            while (room[c].Fits(bytes)) depot.loose[c].Push(room[c].Carve(bytes));
        }
    }
}

}  // namespace

void* AllocateFrame(std::size_t size) {
    if (!kPooledFrames || size > kLargestPooled) return ::operator new(size);
    const std::size_t c = ClassOf(size);
    if (ThreadFrames* f = ThisThreadFrames()) return f->Allocate(c);
    return GetDepot().AllocateLocked(c);
}

void FreeFrame(void* frame, std::size_t size) noexcept {
    if (!kPooledFrames || size > kLargestPooled) {
        ::operator delete(frame);  // unsized: clang does not declare the sized form by default
        return;
    }
    const std::size_t c = ClassOf(size);
    if (ThreadFrames* f = ThisThreadFrames()) {
        f->Free(c, frame);
    } else {
        GetDepot().FreeLocked(c, frame);
    }
}

std::size_t FrameSlabCount() {
    auto& depot = GetDepot();
    std::lock_guard lock(depot.mutex);
    return depot.slabs.size();
}

// ---- the frame registry -------------------------------------------------------------------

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

FrameList::~FrameList() { ::operator delete(m_begin); }

void FrameList::Grow(std::coroutine_handle<> h) {
    const std::size_t size = Size();
    const std::size_t capacity = std::max<std::size_t>(64, 2 * size);
    auto* grown = static_cast<std::coroutine_handle<>*>(::operator new(capacity * sizeof h));
    std::copy(m_begin, m_end, grown);
    ::operator delete(m_begin);
    m_begin = grown;
    m_end = grown + size;
    m_capacity = grown + capacity;
    *m_end++ = h;
}

void FrameList::Append(const FrameList& other) {
    for (auto h : other) Push(h);
}

// The pass's loop is short and runs once per frame of every waiting task: where the linker
// happens to place it (across a fetch boundary or not) moves a frame's time by a tenth, so
// its start is aligned.
#if defined(__GNUC__) && !defined(__clang__)
[[gnu::optimize("align-loops=32")]]
#endif
void ResumeDue(const FrameList& batch) {
#ifndef NDEBUG
    {
        std::unordered_set<void*> registered;
        auto& r = Frames();
        std::lock_guard lock(r.mutex);
        for (const auto& [id, h] : r.frames) registered.insert(h.address());
        for (auto h : batch)
            if (!registered.contains(h.address())) AbortUnregistered();
    }
#endif
    const std::coroutine_handle<>* frames = batch.begin();
    const std::size_t n = batch.Size();
    for (std::size_t i = 0; i < n && i < kFetchAhead; ++i) __builtin_prefetch(frames[i].address());
    // The frames that have one to fetch ahead, then the last few, so that the hot loop has
    // no test of its own.
    const std::size_t fetching = n > kFetchAhead ? n - kFetchAhead : 0;
    std::size_t i = 0;
    for (; i < fetching; ++i) {
        __builtin_prefetch(frames[i + kFetchAhead].address());
        frames[i].resume();
    }
    for (; i < n; ++i) frames[i].resume();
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
        t_nextFrames->Push(handle);
        return;
    }
    // From a worker: added on the main thread, where the frame is looked up by id (a frame
    // is resumed only while it is registered).
    OnMain(id, [id](World& w) {
        if (auto h = FindFrame(id)) w.nextFrame.Push(h);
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

FramePromise::~FramePromise() {
    UnregisterFrame(m_frameId);
    m_state->TrySetCanceled();
}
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
