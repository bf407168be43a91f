// Per-frame cost of the frame update registry and the timer manager, against a plain
// loop over a vector of function pointers making the same number of calls.
//   Registry/Update    10,000 per-frame listeners (plus the late list's 10,000)
//   Registry/PerSecond 10,000 per-second listeners at 60 frames a second; the reference
//                      spreads 10,000 function pointers the same way (the next 1/60 of
//                      them each frame, each given the time since its previous call)
//   Timers/Update      10,000 repeating timers firing every frame; beside the function-
//                      pointer loop, a second reference calls the same callbacks, held as
//                      the manager holds them (its API's callback type), from a plain
//                      vector (ratio_vs_callbacks)
// A counting global operator new checks that steady-state frames allocate nothing: the
// counter allocs_per_frame must be 0, and the program fails when it is not.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "common/Runtime/Timer/FrameUpdateRegistry.hpp"
#include "common/Runtime/Timer/TimerManager.hpp"
#include "engine/Log.hpp"

namespace {
std::atomic<std::int64_t> g_allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void* operator new(std::size_t size, std::align_val_t align) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    const auto a = static_cast<std::size_t>(align);
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) { return operator new(size, align); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

constexpr int kListeners = 10000;
constexpr float kFrame = 1.0f / 60.0f;
std::int64_t g_calls = 0;
bool g_failed = false;

void Count(float) { ++g_calls; }

using Clock = std::chrono::steady_clock;

// The plain loop: `calls` function pointers called in turn each frame.
struct PlainLoop {
    std::vector<void (*)(float)> fns;
    explicit PlainLoop(int calls) : fns(static_cast<size_t>(calls), &Count) {}
    std::int64_t operator()() {
        for (auto* fn : fns) fn(kFrame);
        return static_cast<std::int64_t>(fns.size());
    }
};

// The same work as the per-second list done by hand: `listeners` function pointers, each
// frame the next listeners/60 of them called with the time since their previous call.
struct PlainSpread {
    struct Entry {
        void (*fn)(float);
        float last;
    };
    std::vector<Entry> entries;
    size_t next = 0;
    float now = 0;
    explicit PlainSpread(int listeners) : entries(static_cast<size_t>(listeners), Entry{&Count, 0}) {}
    std::int64_t operator()() {
        now += kFrame;
        const size_t k = entries.size() / 60;
        for (size_t i = 0; i < k; ++i) {
            Entry& e = entries[next];
            e.fn(now - e.last);
            e.last = now;
            if (++next == entries.size()) next = 0;
        }
        return static_cast<std::int64_t>(k);
    }
};

// The timers' callbacks in a plain vector, called in turn each frame.
struct PlainCallbacks {
    std::vector<Qvn::TimerManager::Callback> fns;
    template <class F>
    PlainCallbacks(int calls, F f) : fns(static_cast<size_t>(calls), Qvn::TimerManager::Callback(f)) {}
    std::int64_t operator()() {
        for (auto& fn : fns) fn();
        return static_cast<std::int64_t>(fns.size());
    }
};

struct NoReference {
    std::int64_t operator()() { return 0; }
};

// Times `frame` against `reference` over the same number of frames and reports ns per
// callback for both, their ratio and allocations per frame. They alternate frame by frame,
// so that a busy machine slows both alike; a second reference, when given, runs in the same
// rotation and its ratio is printed as ratio_vs_callbacks.
template <class Frame, class Reference, class Second = NoReference>
void Measure(benchmark::State& state, const char* name, Frame frame, Reference reference,
             Second second = {}) {
    frame();      // warm-up: first-use statics
    reference();  // warm-up
    second();
    std::int64_t calls = 0;
    std::int64_t allocations = 0;
    std::int64_t refCalls = 0;
    std::int64_t secondCalls = 0;
    std::int64_t frames = 0;
    double oursNs = 0;
    double refNs = 0;
    double secondNs = 0;
    for (auto _ : state) {
        const std::int64_t callsBefore = g_calls;
        const std::int64_t allocationsBefore = g_allocations.load();
        const auto t0 = Clock::now();
        frame();
        const auto t1 = Clock::now();
        allocations += g_allocations.load() - allocationsBefore;
        calls += g_calls - callsBefore;
        const auto r0 = Clock::now();
        refCalls += reference();
        benchmark::ClobberMemory();
        const auto r1 = Clock::now();
        secondCalls += second();
        benchmark::ClobberMemory();
        const auto s1 = Clock::now();
        oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        refNs += std::chrono::duration<double, std::nano>(r1 - r0).count();
        secondNs += std::chrono::duration<double, std::nano>(s1 - r1).count();
        ++frames;
    }
    const double perCall = calls > 0 ? oursNs / static_cast<double>(calls) : 0;
    const double refPerCall = refCalls > 0 ? refNs / static_cast<double>(refCalls) : 0;
    if (secondCalls > 0) {
        const double secondPerCall = secondNs / static_cast<double>(secondCalls);
        state.counters["callbacks_ref_ns_per_callback"] = secondPerCall;
        state.counters["ratio_vs_callbacks"] = perCall / secondPerCall;
    }
    state.counters["ns_per_callback"] = perCall;
    state.counters["ref_ns_per_callback"] = refPerCall;
    state.counters["ratio_vs_ref"] = refPerCall > 0 ? perCall / refPerCall : 0;
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
    state.counters["callbacks_per_frame"] = static_cast<double>(calls) / static_cast<double>(frames);
    if (allocations != 0) {
        std::fprintf(stderr, "%s: %lld allocations in %lld steady-state frames\n", name,
                     static_cast<long long>(allocations), static_cast<long long>(frames));
        g_failed = true;
    }
}

void BM_RegistryUpdate(benchmark::State& state) {
    std::vector<std::string> names;
    for (int i = 0; i < kListeners; ++i) names.push_back("frame" + std::to_string(i));
    for (const auto& n : names) {
        Qvn::FrameUpdateRegistry::RegisterUpdate(n, [](float dt) {
            ++g_calls;
            benchmark::DoNotOptimize(dt);
        });
        Qvn::FrameUpdateRegistry::RegisterLateUpdate(n, [](float dt) {
            ++g_calls;
            benchmark::DoNotOptimize(dt);
        });
    }
    Measure(
        state, "Registry/Update",
        [] {
            Qvn::FrameUpdateRegistry::Update(kFrame);
            Qvn::FrameUpdateRegistry::LateUpdate(kFrame);
        },
        PlainLoop(2 * kListeners));
    Qvn::FrameUpdateRegistry::UpdateController().WipeQueue();
    Qvn::FrameUpdateRegistry::LateUpdateController().WipeQueue();
}

void BM_RegistryPerSecond(benchmark::State& state) {
    for (int i = 0; i < kListeners; ++i)
        Qvn::FrameUpdateRegistry::RegisterPerSecondUpdate("second" + std::to_string(i), [](float dt) {
            ++g_calls;
            benchmark::DoNotOptimize(dt);
        });
    // About kListeners / 60 callbacks a frame.
    Measure(
        state, "Registry/PerSecond", [] { Qvn::FrameUpdateRegistry::Update(kFrame); },
        PlainSpread(kListeners));
    Qvn::FrameUpdateRegistry::PerSecondUpdateController().WipeQueue();
}

void BM_TimersUpdate(benchmark::State& state) {
    Qvn::TimerManager::Init();
    std::vector<Qvn::TimerManager::Handle> handles;
    const auto callback = [] { ++g_calls; };
    for (int i = 0; i < kListeners; ++i)
        handles.push_back(Qvn::TimerManager::Tick(static_cast<double>(Qvn::TimerManager::Inf), 0, callback));
    Qvn::TimerManager::LateUpdate(kFrame);  // merge the staged timers
    Measure(
        state, "Timers/Update",
        [] {
            Qvn::TimerManager::Update(kFrame);
            Qvn::TimerManager::LateUpdate(kFrame);
        },
        PlainLoop(kListeners), PlainCallbacks(kListeners, callback));
    Qvn::TimerManager::DeInit();
}

}  // namespace

int main(int argc, char** argv) {
    Engine::Log::SetConsole(false);
    const bool smoke = std::getenv("QVN_BENCH_SMOKE") != nullptr;
    auto* update = benchmark::RegisterBenchmark("Registry/Update", BM_RegistryUpdate);
    auto* perSecond = benchmark::RegisterBenchmark("Registry/PerSecond", BM_RegistryPerSecond);
    auto* timers = benchmark::RegisterBenchmark("Timers/Update", BM_TimersUpdate);
    if (smoke) {
        update->Iterations(50);
        perSecond->Iterations(120);
        timers->Iterations(50);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return g_failed ? 1 : 0;
}
