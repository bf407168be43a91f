// The recycling list: a fling over 1,000,000 items for 600 frames (time and allocations per
// frame after warm-up, beside an empty frame of the same loop), and index lookups by position
// in the grouped position index against flat arrays of the same float positions searched
// with std::upper_bound, in the same run, every answer compared. Counters: "frame_us", "allocs/frame",
// "empty_frame_allocs" (the loop's own), "lookup_ratio" (index / prefix sums).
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

// The floor keeps the positions as the list does (floats: group sizes grown by each size's
// change, group starts chained from them, item starts summed within the group), in flat
// arrays, and answers by two std::upper_bound calls: the same answers, checked for every probe.
struct FlatPositions {
    static constexpr int kGroup = ItemPosMgr::ItemMaxCountPerGroup;
    std::vector<float> groupStarts, starts, sizes;
    explicit FlatPositions(const std::vector<float>& itemSizes, float defaultSize) {
        const int groups = static_cast<int>((itemSizes.size() + kGroup - 1) / kGroup);
        float at = 0;
        for (int g = 0; g < groups; ++g) {
            groupStarts.push_back(at);
            float size = defaultSize * kGroup;
            float local = 0;
            for (int i = g * kGroup; i < std::min<int>((g + 1) * kGroup, static_cast<int>(itemSizes.size()));
                 ++i) {
                const float s = itemSizes[static_cast<std::size_t>(i)];
                size += s - defaultSize;
                starts.push_back(local);
                sizes.push_back(s);
                local += s;
            }
            at += size;
        }
    }
    void Find(float pos, int& index, float& itemPos) const {
        const auto g =
            std::upper_bound(groupStarts.begin(), groupStarts.end(), pos) - groupStarts.begin() - 1;
        const float local = pos - groupStarts[static_cast<std::size_t>(g)];
        const auto first = starts.begin() + g * kGroup;
        const auto last = first + std::min<std::ptrdiff_t>(kGroup, starts.end() - first);
        const auto i = std::upper_bound(first, last, local) - first - 1;
        index = static_cast<int>(g * kGroup + i);
        itemPos = groupStarts[static_cast<std::size_t>(g)] + *(first + i);
    }
};

void BM_PositionLookup(benchmark::State& state) {
    Engine::Log::SetConsole(false);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> size(20, 200);
    ItemPosMgr index(20);
    index.SetItemMaxCount(kItems);
    std::vector<float> sizes(kItems);
    for (int i = 0; i < kItems; ++i) {
        sizes[static_cast<std::size_t>(i)] = size(rng);
        index.SetItemSize(i, sizes[static_cast<std::size_t>(i)]);
    }
    index.Update(true);
    const FlatPositions flat(sizes, 20);
    std::vector<float> probes(100000);
    std::uniform_real_distribution<float> where(0, flat.groupStarts.back() * 0.999f);
    // Off the items' edges: a position exactly where one item ends and the next begins has
    // two right answers (and the index answers item 0 at a group's edge).
    for (auto& p : probes) {
        for (;;) {
            p = where(rng);
            int i = 0;
            float at = 0;
            flat.Find(p, i, at);
            if (p != at && p != at + sizes[static_cast<std::size_t>(i)]) break;
        }
    }
    std::vector<int> oursIndex(probes.size()), refIndex(probes.size());
    std::vector<float> oursPos(probes.size()), refPos(probes.size());
    double oursNs = 0, refNs = 0;
    long long mismatches = 0;
    for (auto _ : state) {
        double t = NowNs();
        for (std::size_t k = 0; k < probes.size(); ++k)
            index.GetItemIndexAndPosAtGivenPos(probes[k], oursIndex[k], oursPos[k]);
        oursNs += NowNs() - t;
        t = NowNs();
        for (std::size_t k = 0; k < probes.size(); ++k) flat.Find(probes[k], refIndex[k], refPos[k]);
        refNs += NowNs() - t;
        for (std::size_t k = 0; k < probes.size(); ++k)
            mismatches += oursIndex[k] != refIndex[k] || oursPos[k] != refPos[k];
    }
    state.counters["index_ns"] = oursNs / static_cast<double>(state.iterations() * probes.size());
    state.counters["flat_ns"] = refNs / static_cast<double>(state.iterations() * probes.size());
    state.counters["lookup_ratio"] = oursNs / refNs;
    state.counters["differing"] = static_cast<double>(mismatches);
    if (mismatches) state.SkipWithError("the floor's answers differ from ours");
}
BENCHMARK(BM_PositionLookup)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
