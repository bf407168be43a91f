// One pointer move and one click dispatched over a canvas of 5,000 graphics, against the
// same three steps by hand over the same rects, interleaved in the same run: each step tests
// every rect, takes the topmost hit (the last drawn), and the release clicks when the press
// and the release hit the same button; both click counts are checked equal. Counter "ratio"
// = ours per input step / the hand-written step.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/EventSystem.hpp"
#include "engine/UI/Image.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Screen.hpp"
#include "engine/UI/Selectable.hpp"

namespace {

constexpr int kGraphics = 5000;

double NowNs() {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void BM_PointerOverManyGraphics(benchmark::State& state) {
    Engine::Log::SetConsole(false);
    Engine::Loop loop;
    Engine::Screen::SetSize(1920, 1080);
    auto canvas = Engine::SceneObject::Create("canvas");
    canvas->AddComponent<Engine::RectTransform>();
    canvas->AddComponent<Engine::Canvas>();
    canvas->AddComponent<Engine::GraphicRaycaster>();
    Engine::SceneObject::Create("es")->AddComponent<Engine::EventSystem>();
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> px(0, 1800), py(0, 1000), sz(20, 120);
    std::vector<Engine::Rect> rects;
    std::vector<char> button;
    int clicks = 0;
    for (int i = 0; i < kGraphics; ++i) {
        auto o = Engine::SceneObject::Create("g", canvas.get());
        auto* rt = o->AddComponent<Engine::RectTransform>();
        const Engine::Rect r{px(rng), py(rng), sz(rng), sz(rng)};
        rt->SetAnchorMin({0, 0});
        rt->SetAnchorMax({0, 0});
        rt->SetPivot({0, 0});
        rt->SetAnchoredPosition(r.Position());
        rt->SetSizeDelta(r.Size());
        o->AddComponent<Engine::Image>();
        if (i % 10 == 0) o->AddComponent<Engine::Button>()->OnClick().AddListener([&] { ++clicks; });
        rects.push_back(r);
        button.push_back(i % 10 == 0);
    }
    loop.Step(1.0 / 60);
    // The topmost rect under `at`, or -1.
    auto topmost = [&](Engine::Vector2 at) {
        int top = -1;
        for (int i = 0; i < kGraphics; ++i)
            if (rects[static_cast<std::size_t>(i)].Contains(at)) top = i;
        return top;
    };
    double ours = 0, ref = 0;
    long long steps = 0;
    int refClicks = 0, hovered = -1;
    for (auto _ : state) {
        Engine::PointerDriver::MoveTo({900, 500});
        Engine::PointerDriver::Press({905, 500});
        Engine::PointerDriver::Release();
        const double start = NowNs();
        for (int i = 0; i < 3; ++i) Engine::EventSystem::ProcessCurrent();
        const double mid = NowNs();
        hovered = topmost({900, 500});
        const int pressed = topmost({905, 500});
        const int released = topmost({905, 500});
        if (pressed >= 0 && pressed == released && button[static_cast<std::size_t>(pressed)]) ++refClicks;
        benchmark::DoNotOptimize(hovered);
        ours += mid - start;
        ref += NowNs() - mid;
        steps += 3;
    }
    const double per = ours / static_cast<double>(steps);
    state.counters["ours_us_per_step"] = per / 1000;
    state.counters["hand_us_per_step"] = ref / static_cast<double>(steps) / 1000;
    state.counters["ratio"] = ours / ref;
    state.counters["clicks"] = clicks;
    if (clicks != refClicks) state.SkipWithError("the hand-written steps click otherwise");
    benchmark::DoNotOptimize(clicks);
    Engine::Screen::ResetForTests();
}
BENCHMARK(BM_PointerOverManyGraphics)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
