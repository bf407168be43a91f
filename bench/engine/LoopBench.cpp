// Per-frame cost of the engine loop with 10,000 updating components and 10,000 task
// continuations resumed each frame, against a plain loop over a vector of function
// pointers making the same number of calls. The "ratio" counter is loop / reference;
// "allocs/frame" counts the loop's steady-state allocations (none: the wait lists keep their
// room from frame to frame).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/support/CountingAllocator.hpp"
#include "engine/Component.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Task.hpp"

namespace {

constexpr int kComponents = 10'000;
constexpr int kTasks = 10'000;

long long g_sink = 0;

class Ticker : public Engine::Component {
protected:
    void Update() override { ++g_sink; }
};

Engine::Task<void> EveryFrame() {
    for (;;) {
        co_await Engine::NextFrame();
        ++g_sink;
    }
}

// The reference's code is placed alike in every build: where the linker happens to put it
// otherwise moves its loop across a fetch boundary and its time by up to a third between
// builds of unchanged code (the fast placement is the floor).
[[gnu::noinline, gnu::aligned(64)]] void Tick(long long* sink) { ++*sink; }

double NowNs() {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Nanoseconds of one pass over kComponents + kTasks function pointers.
[[gnu::noinline, gnu::optimize("align-loops=32")]] double ReferencePassNs(int passes) {
    std::vector<void (*)(long long*)> calls(kComponents + kTasks, &Tick);
    benchmark::DoNotOptimize(calls.data());
    const double start = NowNs();
    for (int p = 0; p < passes; ++p) {
        for (auto* f : calls) f(&g_sink);
        benchmark::ClobberMemory();
    }
    return (NowNs() - start) / passes;
}

void BM_LoopFrame(benchmark::State& state) {
    Engine::Log::SetConsole(false);
    {
        Engine::Loop loop;
        auto root = Engine::SceneObject::Create("root");
        for (int i = 0; i < kComponents; ++i) root->AddComponent<Ticker>();
        for (int i = 0; i < kTasks; ++i) EveryFrame().Forget();
        loop.Step(0.016);     // Start() runs once, outside the measurement
        ReferencePassNs(10);  // warm-up
        // Frames and reference passes alternate in blocks of kBlock, so that both see the
        // same load; the ratio is the median of the blocks' ratios.
        constexpr int kBlock = 20;
        long long frames = 0;
        long long allocations = 0;
        double blockStart = 0;
        std::vector<double> ratios, frameTimes, refTimes;
        for (auto _ : state) {
            if (frames % kBlock == 0) blockStart = NowNs();
            const long long allocationsBefore = QvnBench::g_allocations.load();
            loop.Step(0.016);
            allocations += QvnBench::g_allocations.load() - allocationsBefore;
            ++frames;
            if (frames % kBlock == 0) {
                const double frameNs = (NowNs() - blockStart) / kBlock;
                const double refNs = ReferencePassNs(kBlock);
                frameTimes.push_back(frameNs);
                refTimes.push_back(refNs);
                ratios.push_back(frameNs / refNs);
            }
        }
        auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v.empty() ? 0.0 : v[v.size() / 2];
        };
        state.counters["allocs/frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
        state.counters["frame_us"] = median(frameTimes) / 1000.0;
        state.counters["reference_us"] = median(refTimes) / 1000.0;
        state.counters["ratio"] = median(ratios);
        state.counters["blocks"] = static_cast<double>(ratios.size());
    }
    Engine::Log::SetConsole(true);
    benchmark::DoNotOptimize(g_sink);
}

}  // namespace

int main(int argc, char** argv) {
    auto* bench = benchmark::RegisterBenchmark("LoopFrame/10k_components+10k_tasks", BM_LoopFrame);
    bench->Unit(benchmark::kMicrosecond);
    if (std::getenv("QVN_BENCH_SMOKE")) bench->Iterations(20);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
