// Raising an engine event with four handlers, against calling the same four std::function
// handlers from a vector in the same run. Counters: "ratio" (raise / reference call loop) and
// "allocs/raise" after warm-up (a steady raise should allocate nothing).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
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
    std::vector<std::function<void(int)>> reference;
    for (int i = 0; i < kHandlers; ++i) {
        ev.Add([&sink](int v) { sink += v; });
        reference.emplace_back([&sink](int v) { sink += v; });
    }
    ev.Raise(0);  // warm-up
    double ours = 0, ref = 0;
    long long allocs = 0, raises = 0;
    for (auto _ : state) {
        const long long before = QvnBench::g_allocations.load();
        const double t0 = NowNs();
        for (int i = 0; i < kRaises; ++i) ev.Raise(i);
        const double t1 = NowNs();
        allocs += QvnBench::g_allocations.load() - before;
        for (int i = 0; i < kRaises; ++i)
            for (auto& fn : reference) fn(i);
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
