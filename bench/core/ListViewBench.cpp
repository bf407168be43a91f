// The recycling list: a fling over 1,000,000 items for 600 frames (time and allocations per
// frame after warm-up, beside an empty frame of the same loop), and index lookups by position
// in the grouped position index against std::upper_bound over a prefix-sum vector of the same
// sizes, in the same run. Counters: "frame_us", "allocs/frame", "empty_frame_allocs" (the
// loop's own), "lookup_ratio" (index / prefix sums).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "bench/support/CountingAllocator.hpp"
#include "core/Runtime/UI/Component/ListView/ItemPosMgr.hpp"
#include "core/Runtime/UI/Component/ListView/QvnLoopListView.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Screen.hpp"
#include "engine/UI/ScrollRect.hpp"

namespace {

using namespace Qvn::UI;

constexpr int kItems = 1000000;

double NowNs() {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void BM_FlingMillionItems(benchmark::State& state) {
    Engine::Log::SetConsole(false);
    Engine::Loop loop;
    Engine::Screen::SetSize(800, 1200);
    auto canvas = Engine::SceneObject::Create("canvas");
    canvas->AddComponent<Engine::RectTransform>();
    canvas->AddComponent<Engine::Canvas>();
    auto view = Engine::SceneObject::Create("list", canvas.get());
    view->AddComponent<Engine::RectTransform>()->SetSizeDelta({600, 1000});
    auto content = Engine::SceneObject::Create("content", view.get());
    auto* contentRect = content->AddComponent<Engine::RectTransform>();
    contentRect->SetAnchorMin({0, 1});
    contentRect->SetAnchorMax({1, 1});
    contentRect->SetSizeDelta({0, 0});
    auto* scroll = view->AddComponent<Engine::ScrollRect>();
    scroll->SetContent(contentRect);
    auto templ = Engine::SceneObject::CreateTemplate("Row");
    templ->AddComponent<Engine::RectTransform>()->SetSizeDelta({600, 80});
    auto* list = view->AddComponent<QvnLoopListView>();
    list->mItemPrefabDataList.push_back({templ.get(), 4, 20, 0});
    // The default size is the rows' own (80 + 4 padding), so measuring a row does not resize the
    // content: a content resize notifies every component of the content (an engine snapshot).
    LoopListViewInitParam param;
    param.itemDefaultWithPaddingSize = 84;
    list->InitListView(
        kItems, [](QvnLoopListView* l, int) { return l->NewListViewItem("Row"); }, &param);
    for (int i = 0; i < 120; ++i) loop.Step(1.0 / 60);  // warm-up: pools filled

    double ns = 0;
    long long allocs = 0, frames = 0;
    for (auto _ : state) {
        const long long before = QvnBench::g_allocations.load();
        const double start = NowNs();
        for (int i = 0; i < 600; ++i) {
            if (i % 60 == 0) scroll->SetVelocity({0, 40000});  // a new fling each second
            loop.Step(1.0 / 60);
        }
        ns += NowNs() - start;
        allocs += QvnBench::g_allocations.load() - before;
        frames += 600;
    }
    // The same loop with the list switched off: what a frame allocates by itself.
    list->SetEnabled(false);
    scroll->SetEnabled(false);
    loop.Step(1.0 / 60);
    const long long emptyBefore = QvnBench::g_allocations.load();
    for (int i = 0; i < 600; ++i) loop.Step(1.0 / 60);
    const double emptyAllocs = static_cast<double>(QvnBench::g_allocations.load() - emptyBefore) / 600;
    state.counters["frame_us"] = ns / static_cast<double>(frames) / 1000;
    state.counters["allocs/frame"] = static_cast<double>(allocs) / static_cast<double>(frames);
    state.counters["empty_frame_allocs"] = emptyAllocs;
    state.counters["first_shown"] = list->ShownItemMinIndex();
    Engine::Screen::ResetForTests();
}
BENCHMARK(BM_FlingMillionItems)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PositionLookup(benchmark::State& state) {
    Engine::Log::SetConsole(false);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> size(20, 200);
    ItemPosMgr index(20);
    index.SetItemMaxCount(kItems);
    // The reference sums in double: a float running sum over a million sizes drifts by more
    // than an item.
    std::vector<double> starts(kItems);
    double total = 0;
    for (int i = 0; i < kItems; ++i) {
        const float s = size(rng);
        index.SetItemSize(i, s);
        starts[static_cast<std::size_t>(i)] = total;
        total += s;
    }
    index.Update(true);
    std::vector<float> probes(100000);
    std::uniform_real_distribution<float> where(0, static_cast<float>(total * 0.999));
    for (auto& p : probes) p = where(rng);
    double oursNs = 0, refNs = 0;
    long long mismatches = 0, sink = 0;
    for (auto _ : state) {
        double t = NowNs();
        for (float p : probes) {
            int i = 0;
            float at = 0;
            index.GetItemIndexAndPosAtGivenPos(p, i, at);
            sink += i;
        }
        oursNs += NowNs() - t;
        t = NowNs();
        for (float p : probes) {
            const auto it = std::upper_bound(starts.begin(), starts.end(), static_cast<double>(p));
            sink -= static_cast<long long>(it - starts.begin()) - 1;
        }
        refNs += NowNs() - t;
    }
    // Where the two answers differ: the index keeps float positions (as the list does), whose
    // chain of group starts drifts from the exact sums over a million sizes.
    double drift = 0;
    for (std::size_t k = 0; k < 1000; ++k) {
        int i = 0;
        float at = 0;
        index.GetItemIndexAndPosAtGivenPos(probes[k], i, at);
        const long long j = (std::upper_bound(starts.begin(), starts.end(), static_cast<double>(probes[k])) -
                             starts.begin()) -
                            1;
        if (i != j) ++mismatches;
        drift = std::max(drift, std::abs(static_cast<double>(at) - starts[static_cast<std::size_t>(i)]));
    }
    benchmark::DoNotOptimize(sink);
    state.counters["index_ns"] = oursNs / static_cast<double>(state.iterations() * probes.size());
    state.counters["prefix_ns"] = refNs / static_cast<double>(state.iterations() * probes.size());
    state.counters["lookup_ratio"] = oursNs / refNs;
    state.counters["differing_of_1000"] = static_cast<double>(mismatches);
    state.counters["max_drift"] = drift;
}
BENCHMARK(BM_PositionLookup)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
