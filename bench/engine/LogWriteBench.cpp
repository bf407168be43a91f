// Writing a short line to the log sink with two threaded and two main-thread listeners (the
// logging thread is the main thread, so all four run at once), against the same by hand in
// the same run: the entry built, the listener list copied under a mutex, the same four
// listeners called. Counters: "ratio"
// (write / reference) and "allocs/line" after warm-up: the line's text fits the string's own
// buffer, so a steady write allocates nothing.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "bench/support/CountingAllocator.hpp"
#include "bench/support/RatioCounters.hpp"
#include "engine/Log.hpp"

namespace {

constexpr int kLines = 1000;
constexpr const char* kLine = "frame tick";

double NowNs() {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void BM_WriteFourListeners(benchmark::State& state) {
    Engine::Log::SetConsole(false);
    Engine::Log::SetMainThread();
    long long sink = 0;
    auto count = [&sink](const Engine::LogEntry& e) { sink += static_cast<long long>(e.message.size()); };
    std::vector<int> handles{Engine::Log::AddThreadedListener(count), Engine::Log::AddThreadedListener(count),
                             Engine::Log::AddMainThreadListener(count),
                             Engine::Log::AddMainThreadListener(count)};
    // The floor: a sink any thread may write to while listeners come and go: the entry built,
    // the listener list copied under a mutex (into a kept vector), each listener called.
    std::mutex referenceMutex;
    const std::vector<Engine::Log::Listener> reference(4, count);
    std::vector<Engine::Log::Listener> snapshot;
    snapshot.reserve(reference.size());
    Engine::Log::Info(kLine);  // warm-up
    double ours = 0, ref = 0;
    long long allocs = 0, lines = 0;
    for (auto _ : state) {
        const long long before = QvnBench::g_allocations.load();
        const double t0 = NowNs();
        for (int i = 0; i < kLines; ++i) Engine::Log::Info(kLine);
        const double t1 = NowNs();
        allocs += QvnBench::g_allocations.load() - before;
        for (int i = 0; i < kLines; ++i) {
            const Engine::LogEntry entry{Engine::LogType::Log, std::string(kLine), std::string()};
            {
                std::lock_guard lock(referenceMutex);
                snapshot.assign(reference.begin(), reference.end());
            }
            for (auto& fn : snapshot) fn(entry);
        }
        benchmark::ClobberMemory();
        const double t2 = NowNs();
        ours += t1 - t0;
        ref += t2 - t1;
        lines += kLines;
    }
    for (int h : handles) Engine::Log::RemoveListener(h);
    benchmark::DoNotOptimize(sink);
    QvnBench::SetRatioCounters(state, "line", ours, ref, allocs, lines);
}
BENCHMARK(BM_WriteFourListeners);

}  // namespace

BENCHMARK_MAIN();
