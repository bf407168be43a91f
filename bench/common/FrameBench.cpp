// Per-frame cost of the frame update registry and the timer manager, against a plain
// loop over a vector of function pointers making the same number of calls.
//   Registry/Update    10,000 per-frame listeners (plus the late list's 10,000)
//   Registry/PerSecond 10,000 per-second listeners at 60 frames a second
//   Timers/Update      10,000 repeating timers firing every frame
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

double ReferenceNs(int calls, std::int64_t frames) {
    std::vector<void (*)(float)> plain(static_cast<size_t>(calls), &Count);
    const auto t0 = Clock::now();
    for (std::int64_t f = 0; f < frames; ++f) {
        for (auto* fn : plain) fn(kFrame);
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
}

// Times `frame` (which makes `callsPerFrame` callbacks) against the reference loop and
// reports ns per callback, the ratio and allocations per frame.
template <class Frame>
void Measure(benchmark::State& state, const char* name, std::int64_t callsPerFrame, Frame frame) {
    frame();  // warm-up: first-use statics
    const std::int64_t callsBefore = g_calls;
    const std::int64_t allocationsBefore = g_allocations.load();
    std::int64_t frames = 0;
    double oursNs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        frame();
        oursNs += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        ++frames;
    }
    const std::int64_t allocations = g_allocations.load() - allocationsBefore;
    const std::int64_t calls = g_calls - callsBefore;
    const double refNs = ReferenceNs(static_cast<int>(callsPerFrame), frames);
    const double totalCalls = static_cast<double>(frames) * static_cast<double>(callsPerFrame);
    state.counters["ns_per_callback"] = oursNs / totalCalls;
    state.counters["ref_ns_per_callback"] = refNs / totalCalls;
    state.counters["ratio_vs_ref"] = refNs > 0 ? oursNs / refNs : 0;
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
    Measure(state, "Registry/Update", 2 * kListeners, [] {
        Qvn::FrameUpdateRegistry::Update(kFrame);
        Qvn::FrameUpdateRegistry::LateUpdate(kFrame);
    });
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
    Measure(state, "Registry/PerSecond", kListeners / 60, [] { Qvn::FrameUpdateRegistry::Update(kFrame); });
    Qvn::FrameUpdateRegistry::PerSecondUpdateController().WipeQueue();
}

void BM_TimersUpdate(benchmark::State& state) {
    Qvn::TimerManager::Init();
    std::vector<Qvn::TimerManager::Handle> handles;
    for (int i = 0; i < kListeners; ++i)
        handles.push_back(
            Qvn::TimerManager::Tick(static_cast<double>(Qvn::TimerManager::Inf), 0, [] { ++g_calls; }));
    Qvn::TimerManager::LateUpdate(kFrame);  // merge the staged timers
    Measure(state, "Timers/Update", kListeners, [] {
        Qvn::TimerManager::Update(kFrame);
        Qvn::TimerManager::LateUpdate(kFrame);
    });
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
