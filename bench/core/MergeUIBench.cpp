// UI mesh merging of 500 images that change every frame, against memcpy of the same vertex
// bytes (every channel of the combined mesh) in the same run:
//   ratio_combine   the render's combine alone / memcpy
//   frame_us        the graphics' geometry rebuild (the UI stage) plus the combine, an
//                   absolute figure: memcpy does none of the rebuild, so no ratio to it
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/Runtime/MergeUI/MergeUIRender.hpp"
#include "engine/Bundle/AssetObjects.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/CanvasUpdateRegistry.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Screen.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace Engine;
using Qvn::MergeUI::MergeImage;
using Qvn::MergeUI::MergeUIRender;

constexpr int kGraphics = 500;

double Ns(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::nano>(b - a).count();
}

// Bytes of every channel the combined mesh holds.
std::size_t CopyChannels(const Mesh& m, std::vector<unsigned char>& out) {
    // Next free offset, and the total at the end; an empty channel adds nothing.
    std::size_t at = 0;
    auto put = [&](const void* p, std::size_t n) {
        std::memcpy(out.data() + at, p, n);
        at += n;
    };
    put(m.Vertices().data(), m.Vertices().size() * sizeof(Vector3));
    put(m.Normals().data(), m.Normals().size() * sizeof(Vector3));
    put(m.Tangents().data(), m.Tangents().size() * sizeof(Vector4));
    put(m.Colors32().data(), m.Colors32().size() * sizeof(Color32));
    for (int c = 0; c < 4; ++c) put(m.UVs(c).data(), m.UVs(c).size() * sizeof(Vector4));
    // Indices are copied too, so the vertex_bytes counter includes them.
    put(m.Triangles().data(), m.Triangles().size() * sizeof(int));
    return at;
}

void BM_MergeChangingGraphics(benchmark::State& state) {
    Log::SetConsole(false);
    Loop loop;
    Screen::SetSize(1280, 720);
    auto canvas = SceneObject::Create("canvas");
    canvas->AddComponent<RectTransform>();
    canvas->AddComponent<Canvas>();
    auto branch = SceneObject::Create("branch", canvas.get());
    branch->AddComponent<RectTransform>();
    auto* render = branch->AddComponent<MergeUIRender>();
    auto tex = std::make_shared<Texture2D>("atlas", 64, 64);
    auto sprite = std::make_shared<Sprite>("s", tex, Rect{0, 0, 64, 64}, Vector2{});
    std::vector<MergeImage*> images;
    for (int i = 0; i < kGraphics; ++i) {
        auto o = SceneObject::Create("g", branch.get());
        auto* rt = o->AddComponent<RectTransform>();
        // A grid of 40 columns at a step of 30: image 85 is in column 5, row 2, at (150, 60). At
        // 24 units wide, neighbours don't overlap.
        rt->SetAnchoredPosition({static_cast<float>(i % 40) * 30, static_cast<float>(i / 40) * 30});
        rt->SetSizeDelta({24, 24});
        auto* img = o->AddComponent<MergeImage>();
        img->SetSprite(sprite);
        images.push_back(img);
    }
    // A few whole frames let the first layout and merge happen, so there is a combined mesh to
    // dereference next.
    for (int i = 0; i < 4; ++i) loop.Step(1.0 / 60);
    // Taken once and read after every combine, which relies on the render refilling this same
    // mesh.
    const auto& mesh = *render->CombinedMesh();
    // Four vertices per image, so 2,000 in all. On a mismatch the error makes the timed loop run
    // no iterations.
    if (mesh.VertexCount() != 4u * kGraphics) state.SkipWithError("not all graphics merged");
    // 8 MiB, allocated and zeroed before the loop, so the timed copy includes neither allocation
    // nor first touch of the pages.
    std::vector<unsigned char> buffer(8u << 20);
    double combineNs = 0, frameNs = 0, copyNs = 0;
    std::size_t bytes = 0;
    std::int64_t frames = 0;
    int flip = 0;
    for (auto _ : state) {
        ++flip;
        // Alternates tint and white so that every image really changes each frame; the colours are
        // set before the clock starts.
        const Color c = flip % 2 ? Color{1, 0.5f, 0.5f, 1} : Color::White();
        for (auto* img : images) img->SetColor(c);
        const auto t0 = Clock::now();
        // The rebuild must come before the combine, which gathers the geometry it produces. Both
        // are called directly, keeping the rest of a loop frame out of the figures.
        CanvasUpdateRegistry::PerformUpdate();
        const auto t1 = Clock::now();
        render->OnCombineMesh();
        const auto t2 = Clock::now();
        bytes = CopyChannels(mesh, buffer);
        const auto t3 = Clock::now();
        // Keeps the compiler from discarding the copy, whose bytes nobody reads.
        benchmark::DoNotOptimize(buffer.data());
        combineNs += Ns(t1, t2);
        // Spans t0 to t2, so the frame figure already contains the combine time.
        frameNs += Ns(t0, t2);
        copyNs += Ns(t2, t3);
        ++frames;
    }
    const double n = static_cast<double>(frames);
    // Nanoseconds summed over all frames, to microseconds per frame: 1,000,000 ns over 5 frames
    // gives 200.
    state.counters["combine_us"] = combineNs / n / 1000;
    state.counters["frame_us"] = frameNs / n / 1000;
    state.counters["memcpy_us"] = copyNs / n / 1000;
    state.counters["vertex_bytes"] = static_cast<double>(bytes);
    state.counters["ratio_combine"] = copyNs > 0 ? combineNs / copyNs : 0;
    // The screen size is global state, so it is put back for whatever runs next in this process.
    Screen::ResetForTests();
}

}  // namespace

int main(int argc, char** argv) {
    auto* b = benchmark::RegisterBenchmark("MergeUI/500ChangingGraphics", BM_MergeChangingGraphics);
    b->Unit(benchmark::kMicrosecond);
    // A fixed count of five iterations replaces the library's own choice whenever the variable is
    // present, whatever its value.
    if (std::getenv("QVN_BENCH_SMOKE")) b->Iterations(5);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
