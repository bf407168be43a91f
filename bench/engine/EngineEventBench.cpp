// Raising an engine event with four handlers, against the same by hand in the same run: an
// event any thread may raise while handlers come and go, so the raise copies the handler list
// under a mutex (into a kept vector) and calls each one not removed meanwhile. Counters:
// "ratio" (raise / the hand-written raise) and "allocs/raise" after warm-up (a steady raise
// should allocate nothing).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "bench/support/CountingAllocator.hpp"
#include "bench/support/RatioCounters.hpp"
#include "engine/Event.hpp"

namespace {

constexpr int kHandlers = 4;
constexpr int kRaises = 1000;

double NowNs() {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void BM_RaiseFourHandlers(benchmark::State& state) {
    long long sink = 0;
    Engine::Event<int> ev;
    struct Slot {
        std::atomic<bool> removed{false};
        std::function<void(int)> fn;
    };
    std::mutex mutex;
    std::vector<std::shared_ptr<Slot>> slots, snapshot;
    for (int i = 0; i < kHandlers; ++i) {
        ev.Add([&sink](int v) { sink += v; });
        slots.push_back(std::make_shared<Slot>());
        slots.back()->fn = [&sink](int v) { sink += v; };
    }
    auto raiseByHand = [&](int v) {
        {
            std::lock_guard lock(mutex);
            snapshot.assign(slots.begin(), slots.end());
        }
        for (const auto& slot : snapshot)
            if (!slot->removed.load(std::memory_order_acquire)) slot->fn(v);
    };
    ev.Raise(0);  // warm-up
    double ours = 0, ref = 0;
    long long allocs = 0, raises = 0;
    for (auto _ : state) {
        const long long before = QvnBench::g_allocations.load();
        const double t0 = NowNs();
        for (int i = 0; i < kRaises; ++i) ev.Raise(i);
        const double t1 = NowNs();
        allocs += QvnBench::g_allocations.load() - before;
        for (int i = 0; i < kRaises; ++i) raiseByHand(i);
        benchmark::ClobberMemory();
        const double t2 = NowNs();
        ours += t1 - t0;
        ref += t2 - t1;
        raises += kRaises;
    }
    benchmark::DoNotOptimize(sink);
    QvnBench::SetRatioCounters(state, "raise", ours, ref, allocs, raises);
}
BENCHMARK(BM_RaiseFourHandlers);

}  // namespace

BENCHMARK_MAIN();
