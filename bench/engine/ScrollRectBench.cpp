// One frame of a scroll view in inertia over a content of 1,000 child rects, against the same
// frame with the scroll view disabled (the floor: the loop and the layout), in the same run.
// Counters: "scroll_us" (what the inertia adds to the floor frame, an absolute figure: no
// floor does the scroll's own work), and allocations per frame after warm-up of
// both ("allocs/frame", "floor_allocs/frame"; a steady frame of either allocates nothing).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>

#include "bench/support/CountingAllocator.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/Layout.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Screen.hpp"
#include "engine/UI/ScrollRect.hpp"

namespace {

constexpr int kChildren = 1000;

double NowNs() {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Scene {
    Engine::ScrollRect* scroll = nullptr;
    Engine::RectTransform* content = nullptr;
};

Scene Build() {
    Engine::Screen::SetSize(800, 600);
    auto canvas = Engine::SceneObject::Create("canvas");
    canvas->AddComponent<Engine::RectTransform>();
    canvas->AddComponent<Engine::Canvas>();
    auto view = Engine::SceneObject::Create("view", canvas.get());
    view->AddComponent<Engine::RectTransform>()->SetSizeDelta({400, 600});
    auto content = Engine::SceneObject::Create("content", view.get());
    auto* rt = content->AddComponent<Engine::RectTransform>();
    rt->SetAnchorMin({0, 1});
    rt->SetAnchorMax({1, 1});
    rt->SetPivot({0.5f, 1});
    rt->SetSizeDelta({0, 0});
    auto* group = content->AddComponent<Engine::VerticalLayoutGroup>();
    group->SetChildControlHeight(false);
    auto* fitter = content->AddComponent<Engine::ContentSizeFitter>();
    fitter->SetVerticalFit(Engine::ContentSizeFitter::FitMode::PreferredSize);
    for (int i = 0; i < kChildren; ++i) {
        auto c = Engine::SceneObject::Create("item", content.get());
        c->AddComponent<Engine::RectTransform>()->SetSizeDelta({400, 50});
    }
    auto* scroll = view->AddComponent<Engine::ScrollRect>();
    scroll->SetContent(rt);
    scroll->SetHorizontal(false);
    scroll->SetMovementType(Engine::ScrollRect::MovementType::Unrestricted);
    return {scroll, rt};
}

// Frames with the scroll view enabled (kept in inertia) or disabled; ns per frame.
double Frames(Engine::Loop& loop, Scene& s, bool enabled, int frames, long long* allocs) {
    s.scroll->SetEnabled(enabled);
    for (int i = 0; i < 30; ++i) loop.Step(1.0 / 60);  // warm-up
    const long long before = QvnBench::g_allocations.load();
    const double start = NowNs();
    for (int i = 0; i < frames; ++i) {
        if (enabled) {
            // A fling held at speed, sent back to the top before it leaves the content.
            if (s.content->AnchoredPosition().y > 40000) s.content->SetAnchoredPosition({0, 0});
            s.scroll->SetVelocity({0, 3000});
        }
        loop.Step(1.0 / 60);
    }
    const double ns = (NowNs() - start) / frames;
    if (allocs) *allocs = QvnBench::g_allocations.load() - before;
    return ns;
}

void BM_ScrollViewInertiaFrame(benchmark::State& state) {
    Engine::Log::SetConsole(false);
    Engine::Loop loop;
    Scene s = Build();
    loop.Step(1.0 / 60);
    double ours = 0, floor = 0;
    long long allocs = 0, floorAllocs = 0, frames = 0;
    for (auto _ : state) {
        long long a = 0, b = 0;
        ours += Frames(loop, s, true, 200, &a);
        floor += Frames(loop, s, false, 200, &b);
        allocs += a;
        floorAllocs += b;
        frames += 200;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["inertia_us"] = ours / n / 1000;
    state.counters["floor_us"] = floor / n / 1000;
    // No ratio: the floor frame does none of the scroll's work, so a ratio to it says
    // nothing; what the scroll adds to a frame is the figure.
    state.counters["scroll_us"] = (ours - floor) / n / 1000;
    state.counters["allocs/frame"] = static_cast<double>(allocs) / static_cast<double>(frames);
    state.counters["floor_allocs/frame"] = static_cast<double>(floorAllocs) / static_cast<double>(frames);
    Engine::Screen::ResetForTests();
}
BENCHMARK(BM_ScrollViewInertiaFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
