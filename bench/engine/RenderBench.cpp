// The software UI renderer: a 1920x1080 screen of 2,000 tinted, textured quads, against
// cairo drawing the same quads (bilinear, tinted, alpha-blended) in the same run (and, for
// comparison, cairo blending them with the untinted texture); and vertex-helper fills of
// a mesh against the same checks and the same split into streams by hand, fill by fill. Counter "ratio" is
// ours / reference.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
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
        cairo_surface_destroy(tinted_);
        cairo_surface_destroy(tex);
        cairo_surface_destroy(screen);
    }
    CairoFloor(const CairoFloor&) = delete;
    CairoFloor& operator=(const CairoFloor&) = delete;

    // One pass per quad, the least cairo needs for our picture: the 16x16 texture times the
    // tint's colour (256 texels), then painted once, bilinear, clamped at its edges, with
    // the tint's alpha; pixel centres decide coverage, as ours do. tinted=false paints the
    // untinted texture (less work than ours: the ratio beside it is for comparison).
    double Pass(const std::vector<QuadSpec>& quads, bool tinted) {
        const double start = NowNs();
        cairo_t* cr = cairo_create(screen);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        const auto* src = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(tex));
        for (const auto& q : quads) {
            cairo_surface_flush(tinted_);
            auto* dst = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(tinted_));
            const auto r = static_cast<std::uint32_t>(q.tint.r * 256),
                       g = static_cast<std::uint32_t>(q.tint.g * 256),
                       b = static_cast<std::uint32_t>(q.tint.b * 256);
            for (int i = 0; i < 256; ++i) {
                const std::uint32_t p = src[i];
                dst[i] = tinted ? 0xFF000000u | ((((p >> 16) & 255) * r >> 8) << 16) |
                                      ((((p >> 8) & 255) * g >> 8) << 8) | ((p & 255) * b >> 8)
                                : p;
            }
            cairo_surface_mark_dirty(tinted_);
            cairo_save(cr);
            cairo_rectangle(cr, q.x, q.y, q.w, q.h);
            cairo_clip(cr);
            cairo_translate(cr, q.x, q.y);
            cairo_scale(cr, q.w / 16, q.h / 16);
            cairo_set_source_surface(cr, tinted_, 0, 0);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
            cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
            cairo_paint_with_alpha(cr, q.tint.a);
            cairo_restore(cr);
        }
        cairo_destroy(cr);
        cairo_surface_flush(screen);
        return NowNs() - start;
    }

    // Our frame against cairo's, pixel by pixel (the screen is opaque, so cairo's
    // premultiplied colour is the colour): how many differ by more than `tolerance` levels
    // in a channel, and the largest difference.
    struct Diff {
        long long over = 0;
        int largest = 0;
    };
    Diff Compare(const std::vector<Engine::Color32>& ours, int tolerance) const {
        Diff d;
        const auto* px = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(screen));
        const int stride = cairo_image_surface_get_stride(screen) / 4;
        for (int y = 0; y < 1080; ++y)
            for (int x = 0; x < 1920; ++x) {
                const std::uint32_t c = px[y * stride + x];
                const auto& o = ours[static_cast<std::size_t>(y) * 1920 + static_cast<std::size_t>(x)];
                const int dr = std::abs(static_cast<int>((c >> 16) & 255) - o.r);
                const int dg = std::abs(static_cast<int>((c >> 8) & 255) - o.g);
                const int db = std::abs(static_cast<int>(c & 255) - o.b);
                const int m = std::max({dr, dg, db});
                d.largest = std::max(d.largest, m);
                d.over += m > tolerance;
            }
        return d;
    }

private:
    cairo_surface_t* tinted_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16);

public:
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
    // The floor's picture against ours: pixels more than 3 levels apart, and the largest gap.
    cairo.Pass(quads, true);
    const auto diff = cairo.Compare(Engine::UIRenderer::RenderScreenNow().pixels, 3);
    state.counters["pixels_off_by_gt3"] = static_cast<double>(diff.over);
    state.counters["largest_gap"] = diff.largest;
    if (diff.over > 1920 * 1080 / 100) state.SkipWithError("cairo's picture is not ours");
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
    // The floor: the same checks of the triangle indices and the same split of each vertex
    // into the mesh's eight streams and the triangles, kept from fill to fill as the mesh keeps them.
    struct Streams {
        std::vector<Engine::Vector3> positions, normals;
        std::vector<Engine::Vector4> tangents;
        std::vector<Engine::Color32> colors;
        std::vector<Engine::Vector4> uvs[4];
        std::vector<int> triangles;
    } out;
    auto fillByHand = [&] {
        const auto& v = vh.Vertices();
        const std::size_t count = v.size();
        for (const int i : vh.Indices())
            if (i < 0 || static_cast<std::size_t>(i) >= count) return false;
        out.positions.resize(count);
        out.normals.resize(count);
        out.tangents.resize(count);
        out.colors.resize(count);
        for (auto& uv : out.uvs) uv.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            out.positions[i] = v[i].position;
            out.normals[i] = v[i].normal;
            out.tangents[i] = v[i].tangent;
            out.colors[i] = v[i].color;
            out.uvs[0][i] = v[i].uv0;
            out.uvs[1][i] = v[i].uv1;
            out.uvs[2][i] = v[i].uv2;
            out.uvs[3][i] = v[i].uv3;
        }
        out.triangles.assign(vh.Indices().begin(), vh.Indices().end());
        return true;
    };
    double ours = 0, ref = 0;
    long long n = 0;
    bool filled = true;
    // Fill by fill, ours then the floor, so that both see the same load.
    for (auto _ : state) {
        const double start = NowNs();
        filled &= vh.FillMesh(mesh);
        benchmark::DoNotOptimize(mesh.Vertices().data());
        const double mid = NowNs();
        filled &= fillByHand();
        benchmark::DoNotOptimize(out.positions.data());
        ours += mid - start;
        ref += NowNs() - mid;
        ++n;
    }
    if (!filled || mesh.Vertices() != out.positions || mesh.Normals() != out.normals ||
        mesh.Tangents() != out.tangents)
        state.SkipWithError("the floor's streams are not the mesh's");
    state.counters["ours_us"] = ours / static_cast<double>(n) / 1000;
    state.counters["hand_us"] = ref / static_cast<double>(n) / 1000;
    state.counters["ratio"] = ours / ref;
}
BENCHMARK(BM_VertexHelperFill)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
