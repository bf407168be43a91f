#pragma once
// The counters of a benchmark that times `operations` of ours against the same number of a
// reference in the same run: ns_per_<what>, ref_ns_per_<what>, ratio (ours / reference) and
// allocs/<what> (ours, counted by CountingAllocator.hpp).

#include <benchmark/benchmark.h>

#include <string>

namespace QvnBench {

inline void SetRatioCounters(benchmark::State& state, const std::string& what, double oursNs, double refNs,
                             long long allocations, long long operations) {
    const double n = static_cast<double>(operations);
    state.counters["ns_per_" + what] = oursNs / n;
    state.counters["ref_ns_per_" + what] = refNs / n;
    state.counters["ratio"] = oursNs / refNs;
    state.counters["allocs/" + what] = static_cast<double>(allocations) / n;
}

}  // namespace QvnBench
