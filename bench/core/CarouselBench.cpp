// Laying out a carousel of 64 items (the circle shape) once per frame, against a plain loop
// computing the same sines, cosines and scales into an array, in the same run. Counter:
// "ratio" (layout / plain loop).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "core/Runtime/UI/Component/Carousel/ScrollViewPro.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Screen.hpp"

namespace {

using namespace Qvn::UI;

double NowNs() {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Wraps degrees into one turn before converting. fmod keeps the sign of its input, so -90 stays
// -90, becomes 270 and gives about 4.712; -360 gives a full turn, whose sine and cosine match
// those of 0.
float Rad(float a) {
    float r = std::fmod(a, 360.0f);
    if (a < 0) r += 360;
    return r / 360 * 2 * 3.14159265358979f;
}

void BM_CarouselLayout(benchmark::State& state) {
    Engine::Log::SetConsole(false);
    // Declared before the scene objects, so it is destroyed after them.
    Engine::Loop loop;
    Engine::Screen::SetSize(1000, 1000);
    auto canvas = Engine::SceneObject::Create("canvas");
    canvas->AddComponent<Engine::RectTransform>();
    canvas->AddComponent<Engine::Canvas>();
    auto holder = Engine::SceneObject::Create("carousel", canvas.get());
    holder->AddComponent<Engine::RectTransform>()->SetSizeDelta({800, 400});
    auto base = Engine::SceneObject::Create("item", holder.get());
    base->AddComponent<Engine::RectTransform>()->SetSizeDelta({100, 100});
    auto* pro = holder->AddComponent<ScrollViewPro>();
    pro->type = DragCycleGroupType::Cycle;
    pro->parent = holder.get();
    pro->baseItem = base.get();
    // 64 matches the item count of the reference loop; change them together or the ratio compares
    // different work.
    pro->set_showNum(64);
    pro->set_maxNum(64);
    constexpr int kFrames = 2000;
    // Carries on across iterations, falling by about 1400 degrees in each, so every set_angle call
    // gets a new value.
    float angle = 0;
    double oursNs = 0, refNs = 0;
    std::vector<float> xs(64), scales(64);
    float sink = 0;
    for (auto _ : state) {
        double t = NowNs();
        for (int f = 0; f < kFrames; ++f) {
            angle -= 0.7f;
            pro->set_angle(angle);
        }
        oursNs += NowNs() - t;
        t = NowNs();
        float a2 = 0;
        for (int f = 0; f < kFrames; ++f) {
            a2 -= 0.7f;
            for (int k = 0; k < 64; ++k) {
                // Items sit 360 / 64 = 5.625 degrees apart, so item 16 is at 90 degrees plus the
                // frame's rotation.
                const float theta = 360.0f / 64 * static_cast<float>(k) + a2;
                xs[static_cast<std::size_t>(k)] = 300 * std::sin(Rad(theta));
                // Maps the cosine from -1..1 to a scale of 0.5..1: cosine 1 gives 1, 0 gives 0.75
                // and -1 gives 0.5.
                scales[static_cast<std::size_t>(k)] = 0.5f + 0.5f * (std::cos(Rad(theta)) + 1) / 2;
            }
            // Exposes the arrays after each frame, so the compiler can't drop frames whose results
            // are overwritten by the next.
            benchmark::DoNotOptimize(xs.data());
            benchmark::DoNotOptimize(scales.data());
            sink += xs[3];
        }
        refNs += NowNs() - t;
    }
    benchmark::DoNotOptimize(sink);
    const double frames = static_cast<double>(state.iterations()) * kFrames;
    // Nanoseconds per frame divided by 1000: 50,000,000 ns over 5 iterations of 2000 frames is 5
    // microseconds.
    state.counters["layout_us"] = oursNs / frames / 1000;
    state.counters["plain_us"] = refNs / frames / 1000;
    state.counters["ratio"] = oursNs / refNs;
    // The screen size set above is global state, so it is reset before leaving.
    Engine::Screen::ResetForTests();
}
BENCHMARK(BM_CarouselLayout)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
