// One pointer move and one click dispatched over a canvas of 5,000 graphics, against a plain
// loop of rect-contains tests over the same rects in the same run (counter "ratio" = ours
// per input step / one pass of the loop).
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
    }
    loop.Step(1.0 / 60);
    double ours = 0;
    long long steps = 0;
    for (auto _ : state) {
        Engine::PointerDriver::MoveTo({900, 500});
        Engine::PointerDriver::Press({905, 500});
        Engine::PointerDriver::Release();
        const double start = NowNs();
        for (int i = 0; i < 3; ++i) Engine::EventSystem::ProcessCurrent();
        ours += NowNs() - start;
        steps += 3;
    }
    int hits = 0;
    const int passes = 200;
    const double refStart = NowNs();
    for (int p = 0; p < passes; ++p) {
        const Engine::Vector2 at{900.0f + static_cast<float>(p % 2) * 5, 500};
        for (const auto& r : rects) hits += r.Contains(at) ? 1 : 0;
        benchmark::DoNotOptimize(hits);
    }
    const double ref = (NowNs() - refStart) / passes;
    const double per = ours / static_cast<double>(steps);
    state.counters["ours_us_per_step"] = per / 1000;
    state.counters["contains_loop_us"] = ref / 1000;
    state.counters["ratio"] = per / ref;
    benchmark::DoNotOptimize(clicks);
    Engine::Screen::ResetForTests();
}
BENCHMARK(BM_PointerOverManyGraphics)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
