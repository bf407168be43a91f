// Main-thread dispatch and the bridge call against plain references in the same run:
//   Enqueue   ns per ZelThreadMgr::RunInMainThread from 8 contending threads against a
//             plain mutex-and-deque push of the same action
//   Drain     ns per action drained by FixedUpdate against popping and running the same
//             actions from a mutex-and-deque
//   Bridge    ns per CallStaticSafeWithDef round trip through the Java-bridge stand-in, an
//             absolute figure (the direct call of the same std::function beside it for scale)
// Counters: ours_ns, ref_ns and ratio = ours / ref (Bridge: ours_ns, direct_call_ns).

#include <benchmark/benchmark.h>

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>

#include "BenchReport.hpp"
#include "engine/Application.hpp"
#include "engine/Java/JavaBridge.hpp"
#include "engine/Loop.hpp"
#include "sdk/core/Native/AndroidObject.hpp"
#include "sdk/core/Threading/ZelThreadMgr.hpp"

namespace {

using Zel::Chat::Utils::ZelThreadMgr;
using ZelBench::Clock;
using ZelBench::Ns;
using ZelBench::Report;
constexpr int kBatch = 1000;

struct PlainQueue {
    std::mutex mutex;
    std::deque<std::function<void()>> actions;
};
PlainQueue g_plain;
std::atomic<long> g_sink{0};

void BM_Enqueue(benchmark::State& state) {
    double oursNs = 0, refNs = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int i = 0; i < kBatch; ++i) ZelThreadMgr::RunInMainThread([] { g_sink.fetch_add(1); });
        auto t1 = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            std::lock_guard lock(g_plain.mutex);
            g_plain.actions.push_back([] { g_sink.fetch_add(1); });
        }
        auto t2 = Clock::now();
        oursNs += Ns(t1 - t0);
        refNs += Ns(t2 - t1);
        if (state.thread_index() == 0 && ZelThreadMgr::QueuedCount() > 200000) {
            state.PauseTiming();
            ZelThreadMgr::FixedUpdate();
            std::lock_guard lock(g_plain.mutex);
            g_plain.actions.clear();
            state.ResumeTiming();
        }
    }
    Report(state, oursNs, refNs, static_cast<double>(state.iterations()) * kBatch);
}
BENCHMARK(BM_Enqueue)->Threads(8)->UseRealTime();

void BM_Drain(benchmark::State& state) {
    Engine::Loop loop;
    double oursNs = 0, refNs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ZelThreadMgr::FixedUpdate();
        for (int i = 0; i < kBatch; ++i) {
            ZelThreadMgr::RunInMainThread([] { g_sink.fetch_add(1, std::memory_order_relaxed); });
            g_plain.actions.push_back([] { g_sink.fetch_add(1, std::memory_order_relaxed); });
        }
        state.ResumeTiming();
        auto t0 = Clock::now();
        ZelThreadMgr::FixedUpdate();
        auto t1 = Clock::now();
        for (;;) {
            std::function<void()> action;
            {
                std::lock_guard lock(g_plain.mutex);
                if (g_plain.actions.empty()) break;
                action = std::move(g_plain.actions.front());
                g_plain.actions.pop_front();
            }
            action();
        }
        auto t2 = Clock::now();
        oursNs += Ns(t1 - t0);
        refNs += Ns(t2 - t1);
    }
    Report(state, oursNs, refNs, static_cast<double>(state.iterations()) * kBatch);
}
BENCHMARK(BM_Drain);

void BM_BridgeCall(benchmark::State& state) {
    Engine::ApplicationSettings settings;
    settings.platform = "android";
    Engine::Application::Apply(settings);
    auto cls = Engine::JavaBridge::Register("com.kvo.Bench");
    std::function<Engine::JavaValue(const std::vector<Engine::JavaValue>&)> answer =
        [](const std::vector<Engine::JavaValue>& args) -> Engine::JavaValue {
        return std::get<int32_t>(args.at(0)) + 1;
    };
    cls->SetMethod("next", answer);
    Engine::JavaClass handle("com.kvo.Bench");
    double oursNs = 0, refNs = 0;
    for (auto _ : state) {
        int32_t acc = 0;
        auto t0 = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            acc = sdkzel::Runtime::Native::AndroidObject::CallStaticSafeWithDef<int32_t>(&handle, "next", -1,
                                                                                         acc);
        }
        auto t1 = Clock::now();
        int32_t ref = 0;
        for (int i = 0; i < kBatch; ++i) ref = std::get<int32_t>(answer({ref}));
        auto t2 = Clock::now();
        benchmark::DoNotOptimize(acc);
        benchmark::DoNotOptimize(ref);
        oursNs += Ns(t1 - t0);
        refNs += Ns(t2 - t1);
        cls->ClearCalls();
        Engine::JavaBridge::ClearJournal();
    }
    // An absolute figure: the bridge's stand-in looks the method up, records the call and
    // journals its arguments as text, which no plain call does; the direct call is for scale.
    const double calls = static_cast<double>(state.iterations()) * kBatch;
    state.counters["ours_ns"] = oursNs / calls;
    state.counters["direct_call_ns"] = refNs / calls;
}
BENCHMARK(BM_BridgeCall);

}  // namespace

BENCHMARK_MAIN();
