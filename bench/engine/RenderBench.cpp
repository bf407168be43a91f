// The software UI renderer: a 1920x1080 screen of 2,000 tinted, textured quads, against
// cairo drawing the same quads (bilinear, tinted, alpha-blended) in the same run (and, for
// comparison, cairo blending them with the tint's alpha only); and vertex-helper
// fills of a mesh against memcpy of the same vertex bytes. Counter "ratio" is ours / reference.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "engine/Bundle/AssetObjects.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/Image.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Renderer.hpp"
#include "engine/UI/Screen.hpp"

#ifdef QVN_HAVE_CAIRO
#include <cairo.h>
#endif

namespace {

constexpr int kQuads = 2000;

double NowNs() {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct QuadSpec {
    float x, y, w, h;
    Engine::Color tint;
};

std::vector<QuadSpec> Quads() {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> px(0, 1800), py(0, 980), sz(32, 120), c(0.3f, 1);
    std::vector<QuadSpec> q;
    for (int i = 0; i < kQuads; ++i)
        q.push_back({px(rng), py(rng), sz(rng), sz(rng), {c(rng), c(rng), c(rng), c(rng)}});
    return q;
}

std::vector<Engine::Color32> TexturePixels() {
    std::vector<Engine::Color32> px(16 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            px[static_cast<std::size_t>(y * 16 + x)] = {static_cast<std::uint8_t>(x * 16),
                                                        static_cast<std::uint8_t>(y * 16), 128, 255};
    return px;
}

#ifdef QVN_HAVE_CAIRO
// cairo's screen and texture, set up once; Pass draws a frame and gives its time.
struct CairoFloor {
    cairo_surface_t* screen = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1920, 1080);
    cairo_surface_t* tex = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16);
    CairoFloor() {
        auto* data = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(tex));
        const auto px = TexturePixels();
        for (int i = 0; i < 256; ++i)
            data[i] = 0xFF000000u | (static_cast<std::uint32_t>(px[static_cast<std::size_t>(i)].r) << 16) |
                      (static_cast<std::uint32_t>(px[static_cast<std::size_t>(i)].g) << 8) |
                      px[static_cast<std::size_t>(i)].b;
        cairo_surface_mark_dirty(tex);
    }
    ~CairoFloor() {
        cairo_surface_destroy(tex);
        cairo_surface_destroy(screen);
    }
    CairoFloor(const CairoFloor&) = delete;
    CairoFloor& operator=(const CairoFloor&) = delete;

    // tinted: the texture times the tint's colour, then blended with its alpha (our work);
    // otherwise blended with the tint's alpha only (less work than ours, for comparison).
    double Pass(const std::vector<QuadSpec>& quads, bool tinted) {
        const double start = NowNs();
        cairo_t* cr = cairo_create(screen);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        for (const auto& q : quads) {
            cairo_save(cr);
            cairo_rectangle(cr, q.x, q.y, q.w, q.h);
            cairo_clip(cr);
            if (!tinted) {
                cairo_translate(cr, q.x, q.y);
                cairo_scale(cr, q.w / 16, q.h / 16);
                cairo_set_source_surface(cr, tex, 0, 0);
                cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
                cairo_paint_with_alpha(cr, q.tint.a);
                cairo_restore(cr);
                continue;
            }
            // The texture times the tint's colour in a group the size of the quad, then
            // blended with the tint's alpha.
            cairo_push_group(cr);
            cairo_translate(cr, q.x, q.y);
            cairo_scale(cr, q.w / 16, q.h / 16);
            cairo_set_source_surface(cr, tex, 0, 0);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
            cairo_paint(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_MULTIPLY);
            cairo_set_source_rgb(cr, q.tint.r, q.tint.g, q.tint.b);
            cairo_paint(cr);
            cairo_pop_group_to_source(cr);
            cairo_paint_with_alpha(cr, q.tint.a);
            cairo_restore(cr);
        }
        cairo_destroy(cr);
        cairo_surface_flush(screen);
        return NowNs() - start;
    }
};
#endif

void BM_RenderScreenOfQuads(benchmark::State& state) {
    Engine::Log::SetConsole(false);
    Engine::Loop loop;
    Engine::Screen::SetSize(1920, 1080);
    auto canvasObj = Engine::SceneObject::Create("canvas");
    canvasObj->AddComponent<Engine::RectTransform>();
    canvasObj->AddComponent<Engine::Canvas>();
    auto tex = std::make_shared<Engine::Texture2D>("tex", 16, 16);
    tex->SetPixels32(TexturePixels());
    const auto quads = Quads();
    for (const auto& q : quads) {
        auto o = Engine::SceneObject::Create("q", canvasObj.get());
        auto* rt = o->AddComponent<Engine::RectTransform>();
        rt->SetAnchorMin({0, 0});
        rt->SetAnchorMax({0, 0});
        rt->SetPivot({0, 0});
        rt->SetAnchoredPosition({q.x, q.y});
        rt->SetSizeDelta({q.w, q.h});
        auto* raw = o->AddComponent<Engine::RawImage>();
        raw->SetTexture(tex);
        raw->SetColor(q.tint);
    }
    loop.Step(1.0 / 60);
#ifdef QVN_HAVE_CAIRO
    CairoFloor cairo;
    double ref = 0;
#endif
    double ours = 0;
    long long n = 0;
    // Frame by frame, ours then cairo's, so that both see the same load.
    for (auto _ : state) {
        const double start = NowNs();
        benchmark::DoNotOptimize(Engine::UIRenderer::RenderScreenNow().pixels.data());
        ours += NowNs() - start;
        ++n;
#ifdef QVN_HAVE_CAIRO
        state.PauseTiming();
        ref += cairo.Pass(quads, true);
        state.ResumeTiming();
#endif
    }
    const double perFrame = ours / static_cast<double>(n);
    state.counters["ours_ms"] = perFrame / 1e6;
    // A digest of the frame (16 bits, to print exactly), to tell that a change left every pixel alone.
    std::uint32_t digest = 2166136261u;
    for (const auto& p : Engine::UIRenderer::RenderScreenNow().pixels)
        for (std::uint8_t ch : {p.r, p.g, p.b, p.a}) digest = (digest ^ ch) * 16777619u;
    state.counters["frame_digest16"] = static_cast<double>((digest ^ (digest >> 16)) & 0xFFFF);
#ifdef QVN_HAVE_CAIRO
    ref /= static_cast<double>(n);
    state.counters["cairo_ms"] = ref / 1e6;
    state.counters["ratio"] = perFrame / ref;
    double alphaOnly = 0;
    for (int i = 0; i < 3; ++i) alphaOnly += cairo.Pass(quads, false) / 3;
    state.counters["cairo_alpha_only_ms"] = alphaOnly / 1e6;
    state.counters["ratio_vs_alpha_only"] = perFrame / alphaOnly;
#endif
    Engine::Screen::ResetForTests();
}
BENCHMARK(BM_RenderScreenOfQuads)->Unit(benchmark::kMillisecond);

void BM_VertexHelperFill(benchmark::State& state) {
    constexpr int kVerts = 4000;
    Engine::VertexHelper vh;
    for (int i = 0; i < kVerts; i += 4) {
        Engine::UIVertex q[4];
        for (int k = 0; k < 4; ++k) q[k].position = {static_cast<float>(i + k), 0, 0};
        vh.AddUIVertexQuad(q);
    }
    Engine::Mesh mesh;
    std::vector<Engine::UIVertex> dst(kVerts);
    double ours = 0;
    long long n = 0;
    for (auto _ : state) {
        const double start = NowNs();
        vh.FillMesh(mesh);
        benchmark::DoNotOptimize(mesh.Vertices().data());
        ours += NowNs() - start;
        ++n;
    }
    const double refStart = NowNs();
    constexpr int kRef = 2000;
    for (int i = 0; i < kRef; ++i) {
        std::memcpy(dst.data(), vh.Vertices().data(), sizeof(Engine::UIVertex) * kVerts);
        benchmark::ClobberMemory();
    }
    const double ref = (NowNs() - refStart) / kRef;
    state.counters["ours_us"] = ours / static_cast<double>(n) / 1000;
    state.counters["memcpy_us"] = ref / 1000;
    state.counters["ratio"] = ours / static_cast<double>(n) / ref;
}
BENCHMARK(BM_VertexHelperFill)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
