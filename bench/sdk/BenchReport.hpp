#pragma once
// What the SDK benchmarks share: one ratio report per benchmark.

#include <benchmark/benchmark.h>

#include <chrono>

namespace ZelBench {

using Clock = std::chrono::steady_clock;

inline double Ns(Clock::duration d) { return std::chrono::duration<double, std::nano>(d).count(); }

// ours_ns and ref_ns per unit, and ratio = ours / ref (averaged over threads).
inline void Report(benchmark::State& state, double oursNs, double refNs, double units) {
    auto avg = benchmark::Counter::kAvgThreads;
    state.counters["ours_ns"] = benchmark::Counter(oursNs / units, avg);
    state.counters["ref_ns"] = benchmark::Counter(refNs / units, avg);
    state.counters["ratio"] = benchmark::Counter(refNs > 0 ? oursNs / refNs : 0, avg);
}

}  // namespace ZelBench
