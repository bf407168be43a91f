// Composite formatting cost against fmt doing the nearest equivalent job:
//   "{0:N2}" (grouped, two decimals) vs fmt "{:.2f}" (fmt has no en-US grouping without a locale)
//   "{0} {1}" (integer and text)      vs fmt "{} {}"
// Each iteration times a batch of both, so the ratio comes from the same run.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "engine/Text/Format.hpp"

namespace {

constexpr int Batch = 256;

template <class Ours, class Ref>
void RunPair(benchmark::State& state, Ours ours, Ref ref) {
    using Clock = std::chrono::steady_clock;
    double oursNs = 0, refNs = 0;
    int64_t ops = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int i = 0; i < Batch; ++i) benchmark::DoNotOptimize(ours(i));
        auto t1 = Clock::now();
        for (int i = 0; i < Batch; ++i) benchmark::DoNotOptimize(ref(i));
        auto t2 = Clock::now();
        oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        refNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        ops += Batch;
    }
    state.counters["ns_per_op"] = oursNs / static_cast<double>(ops);
    state.counters["fmt_ns_per_op"] = refNs / static_cast<double>(ops);
    state.counters["ratio_vs_fmt"] = refNs > 0 ? oursNs / refNs : 0;
    state.SetItemsProcessed(ops);
}

void BM_FormatN2(benchmark::State& state) {
    RunPair(
        state, [](int i) { return Engine::Format("{0:N2}", 1234567.891 + i); },
        [](int i) { return fmt::format("{:.2f}", 1234567.891 + i); });
}

void BM_FormatTwoArgs(benchmark::State& state) {
    const std::string name = "player";
    RunPair(
        state, [&](int i) { return Engine::Format("{0} {1}", 1000 + i, name); },
        [&](int i) { return fmt::format("{} {}", 1000 + i, name); });
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = std::getenv("QVN_BENCH_SMOKE") != nullptr;
    auto* n2 = benchmark::RegisterBenchmark("Format/N2", BM_FormatN2);
    auto* two = benchmark::RegisterBenchmark("Format/TwoArgs", BM_FormatTwoArgs);
    if (smoke) {
        n2->Iterations(20);
        two->Iterations(20);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
