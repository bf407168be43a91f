// Per-frame cost of the engine loop with 10,000 updating components and 10,000 task
// continuations resumed each frame, against plain loops timed in the same blocks, each
// counting the same 20,000 increments a pass (checked):
//   - "ratio": the same work written by hand: a virtual Update() on each of 10,000 heap
//     objects, then 10,000 heap continuations, each called through its own function pointer,
//     counting and putting itself on the next frame's list (lists keep their room);
//   - "ratio_vs_bare_coroutines": the same virtual updates, then 10,000 coroutines of a
//     minimal task type (no engine code: a promise that only suspends, a wait that pushes the
//     handle on the next frame's list): what the compiler's coroutines cost on their own;
//   - "calls_only_us", an absolute figure and no ratio: a vector of 20,000 function pointers to
//     one function, which touches no object and queues nothing (the floor of earlier rounds).
// "allocs/frame" counts the loop's steady-state allocations (none: the wait lists keep their
// room from frame to frame).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <coroutine>
#include <cstdlib>
#include <exception>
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

}  // namespace

// Outside the unnamed namespace: there the compiler sees every class derived from
// HandObject, calls the one Update() directly and folds the pass into one addition.
namespace LoopFloors {

// The frame's work without the engine: objects updated through their vtable, then
// continuations resumed from this frame's list and queued on the next one's.
class HandObject {
public:
    virtual ~HandObject() = default;
    virtual void Update() = 0;
};
class HandTicker : public HandObject {
    void Update() override { ++g_sink; }
};
struct HandContinuation;
struct HandLists {
    std::vector<HandContinuation*> now, next;
};
struct HandContinuation {
    void (*resume)(HandContinuation*, HandLists&);
};
[[gnu::noinline]] void HandResume(HandContinuation* self, HandLists& lists) {
    ++g_sink;
    lists.next.push_back(self);
}

// Nanoseconds of one frame's work without the engine: every object updated, then every
// continuation of this frame's list resumed (each queues itself on the next one's).
template <class Waiter, class Resume>
[[gnu::noinline, gnu::optimize("align-loops=32")]] double FramesNs(
    int passes, const std::vector<std::unique_ptr<HandObject>>& objects, std::vector<Waiter>& now,
    std::vector<Waiter>& next, Resume resume) {
    const double start = NowNs();
    for (int p = 0; p < passes; ++p) {
        for (auto& object : objects) object->Update();
        std::swap(now, next);
        next.clear();
        for (Waiter w : now) resume(w);
        benchmark::ClobberMemory();
    }
    return (NowNs() - start) / passes;
}

class ByHand {
public:
    ByHand() {
        for (int i = 0; i < kComponents; ++i) m_objects.push_back(std::make_unique<HandTicker>());
        for (int i = 0; i < kTasks; ++i)
            m_continuations.push_back(std::make_unique<HandContinuation>(&HandResume));
        m_lists.now.reserve(kTasks);
        m_lists.next.reserve(kTasks);
        for (auto& c : m_continuations) m_lists.next.push_back(c.get());
    }
    double PassNs(int passes) {
        return FramesNs(passes, m_objects, m_lists.now, m_lists.next,
                        [this](HandContinuation* c) { c->resume(c, m_lists); });
    }
    bool AllQueued() const { return m_lists.next.size() == static_cast<size_t>(kTasks); }

private:
    std::vector<std::unique_ptr<HandObject>> m_objects;
    std::vector<std::unique_ptr<HandContinuation>> m_continuations;
    HandLists m_lists;
};

// A coroutine type with nothing but what the loop's own wait needs.
struct BareLists {
    std::vector<std::coroutine_handle<>> now, next;
};
BareLists g_bare;
struct BareTask {
    struct promise_type {
        BareTask get_return_object() { return {std::coroutine_handle<promise_type>::from_promise(*this)}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    std::coroutine_handle<promise_type> handle;
};
struct BareNextFrame {
    bool await_ready() const { return false; }
    void await_suspend(std::coroutine_handle<> h) { g_bare.next.push_back(h); }
    void await_resume() const {}
};
BareTask BareEveryFrame() {
    for (;;) {
        co_await BareNextFrame{};
        ++g_sink;
    }
}

class BareCoroutines {
public:
    BareCoroutines() {
        // The lists are the awaiter's: empty them of an earlier run's handles.
        g_bare.now.clear();
        g_bare.next.clear();
        g_bare.now.reserve(kTasks);
        g_bare.next.reserve(kTasks);
        for (int i = 0; i < kComponents; ++i) m_objects.push_back(std::make_unique<HandTicker>());
        for (int i = 0; i < kTasks; ++i) m_tasks.push_back(BareEveryFrame().handle);
    }
    ~BareCoroutines() {
        for (auto h : m_tasks) h.destroy();
        g_bare.now.clear();
        g_bare.next.clear();
    }
    double PassNs(int passes) {
        return FramesNs(passes, m_objects, g_bare.now, g_bare.next,
                        [](std::coroutine_handle<> h) { h.resume(); });
    }
    bool AllQueued() const { return g_bare.next.size() == static_cast<size_t>(kTasks); }

private:
    std::vector<std::unique_ptr<HandObject>> m_objects;
    std::vector<std::coroutine_handle<BareTask::promise_type>> m_tasks;
};

}  // namespace LoopFloors

namespace {

using LoopFloors::BareCoroutines;
using LoopFloors::ByHand;

void BM_LoopFrame(benchmark::State& state) {
    Engine::Log::SetConsole(false);
    {
        Engine::Loop loop;
        auto root = Engine::SceneObject::Create("root");
        for (int i = 0; i < kComponents; ++i) root->AddComponent<Ticker>();
        for (int i = 0; i < kTasks; ++i) EveryFrame().Forget();
        loop.Step(0.016);  // Start() runs once, outside the measurement
        ByHand byHand;
        BareCoroutines bare;
        ReferencePassNs(10);  // warm-up
        byHand.PassNs(10);
        bare.PassNs(10);
        // Frames and the floors' passes alternate in blocks of kBlock, so that all see the
        // same load; each ratio is the median of the blocks' ratios.
        constexpr int kBlock = 20;
        long long frames = 0;
        long long allocations = 0;
        double blockStart = 0;
        std::vector<double> ratios, frameTimes, refTimes, handTimes, bareRatios, bareTimes;
        bool sameCounts = true;
        long long frameSinkStart = 0;
        // Runs a side's block, checking it counted what a frame counts.
        auto timed = [&](auto&& block) {
            const long long before = g_sink;
            const double ns = block();
            sameCounts =
                sameCounts && g_sink - before == static_cast<long long>(kBlock) * (kComponents + kTasks);
            return ns;
        };
        for (auto _ : state) {
            if (frames % kBlock == 0) {
                frameSinkStart = g_sink;
                blockStart = NowNs();
            }
            const long long allocationsBefore = QvnBench::g_allocations.load();
            loop.Step(0.016);
            allocations += QvnBench::g_allocations.load() - allocationsBefore;
            ++frames;
            if (frames % kBlock == 0) {
                const double frameNs = (NowNs() - blockStart) / kBlock;
                sameCounts = sameCounts && g_sink - frameSinkStart ==
                                               static_cast<long long>(kBlock) * (kComponents + kTasks);
                const double refNs = timed([] { return ReferencePassNs(kBlock); });
                const double handNs = timed([&] { return byHand.PassNs(kBlock); });
                const double bareNs = timed([&] { return bare.PassNs(kBlock); });
                frameTimes.push_back(frameNs);
                refTimes.push_back(refNs);
                handTimes.push_back(handNs);
                bareTimes.push_back(bareNs);
                ratios.push_back(frameNs / handNs);
                bareRatios.push_back(frameNs / bareNs);
            }
        }
        auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v.empty() ? 0.0 : v[v.size() / 2];
        };
        state.counters["allocs/frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
        state.counters["frame_us"] = median(frameTimes) / 1000.0;
        state.counters["by_hand_us"] = median(handTimes) / 1000.0;
        state.counters["bare_coroutines_us"] = median(bareTimes) / 1000.0;
        state.counters["calls_only_us"] = median(refTimes) / 1000.0;
        state.counters["ratio"] = median(ratios);
        state.counters["ratio_vs_bare_coroutines"] = median(bareRatios);
        state.counters["blocks"] = static_cast<double>(ratios.size());
        if (!byHand.AllQueued() || !bare.AllQueued() || !sameCounts)
            state.SkipWithError("a floor did not count or queue what a frame does");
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
