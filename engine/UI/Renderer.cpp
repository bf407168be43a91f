#include "engine/UI/Renderer.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <unordered_map>

#include "engine/Bundle/AssetObjects.hpp"
#include "engine/RenderSettings.hpp"
#include "engine/Scene.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Time.hpp"
#include "engine/UI/Camera.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/CanvasUpdateRegistry.hpp"
#include "engine/UI/Graphic.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Screen.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#endif

namespace Engine {

const std::shared_ptr<Material>& MeshRenderer::GetMaterial() {
    if (!m_ownMaterial && m_material) {
        m_material = std::make_shared<Material>(*m_material);
        m_material->SetName(m_material->Name() + " (Instance)");
        m_ownMaterial = true;
    }
    return m_material;
}

namespace {

struct Rules {
    std::map<std::string, UIRenderer::DrawRule, std::less<>> draw;
    std::map<std::pair<std::string, int>, UIRenderer::BlitRule> blit;
};

Rules& TheRules() {
    static Rules r;
    return r;
}

struct ScreenState {
    PixelImage image;
    long long stage = -1;  // the UI stage the image shows
    long long draws = 0;
};

ScreenState& Screen_() {
    static ScreenState s;
    return s;
}

// A vertex on the target: pixel position, colour, texture coordinate.
struct SV {
    float x, y;
    Color c;
    float u, v;
};

struct Clip {
    bool hasRect = false;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::vector<const std::vector<std::uint8_t>*> stencils;
};

struct Fragment {
    const PixelImage* texture = nullptr;
    const Material* material = nullptr;
    const UIRenderer::DrawRule* rule = nullptr;
    Color tint = Color::White();
    bool draw = true;                               // blend into the target
    std::vector<std::uint8_t>* coverage = nullptr;  // mark covered pixels (mask stencil)
    // The texture's texels as float channels (ToColor), made once per draw when the texture
    // is small beside what the draw covers.
    mutable std::vector<float> texels;
    mutable bool texelsTried = false;
    mutable bool planesTried = false;
};

inline float Edge(const SV& a, const SV& b, float px, float py) {
    return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
}

// Narrows [xs, xe] on a row to the pixels that can pass one edge test, with the edge's
// constants worked out once per triangle. The bound is widened by more than the rounding the
// float edge function can make (plus a thousandth of a pixel), so every pixel the test
// accepts stays inside; the tests themselves still decide.
struct EdgeBound {
    double x, y, dx, dy, inv;
    bool active;
    EdgeBound(const SV& p, const SV& q)
        : x(p.x), y(p.y), dx(double(q.x) - p.x), dy(double(q.y) - p.y), inv(1 / dy) {
        active = dy != 0 && std::isfinite(dx) && std::isfinite(inv) && std::isfinite(x) && std::isfinite(y);
    }
    void Narrow(double py, int& xs, int& xe) const {
        if (!active) return;
        // The test passes where dy * (px - x) <= t, px = pixel + 0.5, give or take the rounding.
        const double t = dx * (py - y);
        const double root = x + t * inv;
        const double reach = std::max(std::abs(double(xs) - x), std::abs(double(xe) + 1 - x));
        const double margin =
            (8 * double(FLT_EPSILON) * (std::abs(t) + std::abs(dy) * reach) + 1e-6) * std::abs(inv) + 1e-3;
        if (dy > 0) {
            const double last = std::floor(root - 0.5 + margin);
            if (last < xe) xe = last < xs - 1 ? xs - 1 : static_cast<int>(last);
        } else {
            const double first = std::ceil(root - 0.5 - margin);
            if (first > xs) xs = first > xe + 1 ? xe + 1 : static_cast<int>(first);
        }
    }
};

#if defined(__SSE2__)
// The fragment arithmetic of RasterTriangle with the four channels of a colour in one
// register: the same single-precision operations in the same order (no fused multiply-add
// at this target), so every pixel comes out as the scalar code makes it.
inline __m128 Channels(const Color& c) { return _mm_setr_ps(c.r, c.g, c.b, c.a); }

// Color32::ToColor.
inline __m128 Unpack(const Color32& p) {
    const auto bits = static_cast<std::int32_t>(p.r | (p.g << 8) | (p.b << 16) | (std::uint32_t{p.a} << 24));
    const __m128i zero = _mm_setzero_si128();
    const __m128i wide = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bits), zero), zero);
    return _mm_mul_ps(_mm_cvtepi32_ps(wide), _mm_set1_ps(1.0f / 255.0f));
}

// Color32::From: clamped to 0..1 (a NaN channel gives 0 both ways), scaled, half added, truncated.
inline Color32 Pack(__m128 c) {
    c = _mm_min_ps(_mm_max_ps(c, _mm_setzero_ps()), _mm_set1_ps(1.0f));
    const __m128i q = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(c, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(q, q), q);
    const auto bits = static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes));
    return {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
            static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
}

// Color::Lerp.
inline __m128 Lerp4(__m128 x, __m128 y, float t) {
    return _mm_add_ps(x, _mm_mul_ps(_mm_sub_ps(y, x), _mm_set1_ps(Mathf::Clamp01(t))));
}

// The texels of f's texture unpacked, or nullptr when unpacking them costs more than it saves.
const float* UnpackedTexels(const Fragment& f, long long coveredPixels) {
    if (!f.texelsTried) {
        f.texelsTried = true;
        const PixelImage& t = *f.texture;
        if (static_cast<long long>(t.pixels.size()) <= coveredPixels) {
            f.texels.resize(t.pixels.size() * 4);
            for (std::size_t i = 0; i < t.pixels.size(); ++i)
                _mm_storeu_ps(&f.texels[i * 4], Unpack(t.pixels[i]));
        }
    }
    return f.texels.empty() ? nullptr : f.texels.data();
}

// The bilinear blend of PixelImage::Sample from its first texel and weights, over unpacked
// texels when there are (the same values either way).
inline __m128 SampleAt(const PixelImage& t, const float* texels, int x0, int y0, float tx, float ty) {
    const int x1 = std::min(x0 + 1, t.width - 1), y1 = std::min(y0 + 1, t.height - 1);
    if (texels) {
        const float* row0 = texels + static_cast<std::size_t>(y0) * t.width * 4;
        const float* row1 = texels + static_cast<std::size_t>(y1) * t.width * 4;
        return Lerp4(Lerp4(_mm_loadu_ps(row0 + x0 * 4), _mm_loadu_ps(row0 + x1 * 4), tx),
                     Lerp4(_mm_loadu_ps(row1 + x0 * 4), _mm_loadu_ps(row1 + x1 * 4), tx), ty);
    }
    const Color32* row0 = t.pixels.data() + static_cast<std::size_t>(y0) * t.width;
    const Color32* row1 = t.pixels.data() + static_cast<std::size_t>(y1) * t.width;
    return Lerp4(Lerp4(Unpack(row0[x0]), Unpack(row0[x1]), tx), Lerp4(Unpack(row1[x0]), Unpack(row1[x1]), tx),
                 ty);
}

// Either of a and b by mask.
inline __m128 Select(__m128 mask, __m128 a, __m128 b) {
    return _mm_or_ps(_mm_and_ps(mask, b), _mm_andnot_ps(mask, a));
}

// Mathf::Clamp on four values, NaN kept as the scalar comparisons keep it.
inline __m128 Clamp4(__m128 v, __m128 lo, __m128 hi) {
    return Select(_mm_cmplt_ps(v, lo), Select(_mm_cmpgt_ps(v, hi), v, hi), lo);
}

// Edge(p, q, px, py) on one row for four px: (q.x - p.x) * (py - p.y) - (q.y - p.y) * (px - p.x).
struct EdgeRow {
    __m128 base, slope, origin;
    EdgeRow(const SV& p, const SV& q, float py)
        : base(_mm_set1_ps((q.x - p.x) * (py - p.y))),
          slope(_mm_set1_ps(q.y - p.y)),
          origin(_mm_set1_ps(p.x)) {}
    __m128 At(__m128 px) const { return _mm_sub_ps(base, _mm_mul_ps(slope, _mm_sub_ps(px, origin))); }
    // Lanes the scalar tests turn away: w < 0, or w == 0 off a top-left edge (a NaN passes both).
    __m128 Rejects(__m128 w, bool topLeft) const {
        const __m128 zero = _mm_setzero_ps();
        const __m128 reject = _mm_cmplt_ps(w, zero);
        return topLeft ? reject : _mm_or_ps(reject, _mm_cmpeq_ps(w, zero));
    }
};
#endif

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define QVN_RASTER_AVX2 1
// Eight pixels of a row at a time, one channel to a register: the arithmetic of the scalar
// loop lane by lane, in the same single-precision steps and order (no fused multiply-add is
// enabled here), so every pixel comes out as the scalar code makes it. Built for AVX2 and
// chosen at run time; other processors take the four-channel path.
#define QVN_AVX2 __attribute__((target("avx2")))
#define QVN_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

bool HasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

// Mathf::Clamp(v, lo, hi): v < lo ? lo : (v > hi ? hi : v); a NaN stays.
QVN_AVX2_INLINE __m256 ClampX8(__m256 v, __m256 lo, __m256 hi) {
    return _mm256_min_ps(hi, _mm256_max_ps(lo, v));  // lo <= hi; see Clamp01X8
}

// Mathf::Clamp01, NaN and -0 kept: max and min hand back their second operand unless the
// first wins the comparison.
QVN_AVX2_INLINE __m256 Clamp01X8(__m256 v) {
    return _mm256_min_ps(_mm256_set1_ps(1.0f), _mm256_max_ps(_mm256_setzero_ps(), v));
}

// Color32::ToColor for eight packed pixels, a channel to a register.
QVN_AVX2_INLINE __m256 ToChannelX8(__m256i bytes) {
    return _mm256_mul_ps(_mm256_cvtepi32_ps(bytes), _mm256_set1_ps(1.0f / 255.0f));
}

// One channel of Color32::From, as Pack makes it (a NaN gives 0).
QVN_AVX2_INLINE __m256i QuantizeX8(__m256 c) {
    c = _mm256_min_ps(_mm256_max_ps(c, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
    return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(c, _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f)));
}

// Four channels of 0..255 into eight packed pixels.
QVN_AVX2_INLINE __m256i PackX8(__m256i r, __m256i g, __m256i b, __m256i a) {
    // Per half: r0-3 g0-3 b0-3 a0-3 as bytes, then reordered pixel by pixel.
    const __m256i planar = _mm256_packus_epi16(_mm256_packs_epi32(r, g), _mm256_packs_epi32(b, a));
    const __m256i order = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12,
                                           1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    return _mm256_shuffle_epi8(planar, order);
}

struct RGBA8 {
    __m256 r, g, b, a;
};

// Color::Lerp, t in 0..1 already.
QVN_AVX2_INLINE __m256 Lerp1X8(__m256 p, __m256 q, __m256 t) {
    return _mm256_add_ps(p, _mm256_mul_ps(_mm256_sub_ps(q, p), t));
}

QVN_AVX2_INLINE RGBA8 LerpX8(const RGBA8& x, const RGBA8& y, __m256 t) {
    return {Lerp1X8(x.r, y.r, t), Lerp1X8(x.g, y.g, t), Lerp1X8(x.b, y.b, t), Lerp1X8(x.a, y.a, t)};
}

QVN_AVX2_INLINE RGBA8 UnpackX8(__m256i px) {
    constexpr char z = -128;  // a shuffle index that gives a zero byte
    const __m256i green = _mm256_setr_epi8(1, z, z, z, 5, z, z, z, 9, z, z, z, 13, z, z, z, 1, z, z, z, 5, z,
                                           z, z, 9, z, z, z, 13, z, z, z);
    const __m256i blue = _mm256_setr_epi8(2, z, z, z, 6, z, z, z, 10, z, z, z, 14, z, z, z, 2, z, z, z, 6, z,
                                          z, z, 10, z, z, z, 14, z, z, z);
    return {ToChannelX8(_mm256_and_si256(px, _mm256_set1_epi32(255))),
            ToChannelX8(_mm256_shuffle_epi8(px, green)), ToChannelX8(_mm256_shuffle_epi8(px, blue)),
            ToChannelX8(_mm256_srli_epi32(px, 24))};
}

// The texels of one draw's texture as four float planes, red to alpha (Color32::ToColor).
struct TexelPlanes {
    const Fragment* owner = nullptr;
    std::vector<float> values;
    // Every texel has this alpha: then so has every bilinear sample (x + (x - x) * t is x).
    bool flatAlpha = false;
    float alpha = 1;
};

// f's texture as planes, made on the draw's first call when the texture is small beside what
// the draw covers; nullptr otherwise. One draw at a time owns them (a mask's graphic is drawn
// while the graphic it clips waits), so they are made again when another draw took them.
const TexelPlanes* PlanesOf(const Fragment& f, long long coveredPixels) {
    thread_local TexelPlanes planes;
    if (f.planesTried && planes.owner != &f && planes.owner != nullptr) f.planesTried = false;
    if (!f.planesTried) {
        f.planesTried = true;
        const PixelImage& t = *f.texture;
        const std::size_t n = t.pixels.size();
        if (static_cast<long long>(n) > coveredPixels) {
            if (planes.owner == &f) planes.owner = nullptr;
            return nullptr;
        }
        planes.owner = &f;
        planes.values.resize(n * 4);
        float* r = planes.values.data();
        planes.alpha = t.pixels[0].ToColor().a;
        planes.flatAlpha = true;
        for (std::size_t i = 0; i < n; ++i) {
            const Color c = t.pixels[i].ToColor();
            r[i] = c.r;
            r[n + i] = c.g;
            r[2 * n + i] = c.b;
            r[3 * n + i] = c.a;
            planes.flatAlpha = planes.flatAlpha && c.a == planes.alpha;
        }
    }
    return planes.owner == &f ? &planes : nullptr;
}

// The bilinear sample of PixelImage::Sample at eight texture coordinates; planes: the
// texture's PlanesOf, or nullptr.
QVN_AVX2_INLINE RGBA8 SampleX8(const PixelImage& t, const TexelPlanes* planes, __m256 u, __m256 v) {
    const __m256 half = _mm256_set1_ps(0.5f), zero = _mm256_setzero_ps();
    const __m256 fx =
        ClampX8(_mm256_sub_ps(_mm256_mul_ps(u, _mm256_set1_ps(static_cast<float>(t.width))), half), zero,
                _mm256_set1_ps(static_cast<float>(t.width - 1)));
    const __m256 fy =
        ClampX8(_mm256_sub_ps(_mm256_mul_ps(v, _mm256_set1_ps(static_cast<float>(t.height))), half), zero,
                _mm256_set1_ps(static_cast<float>(t.height - 1)));
    const __m256i ix = _mm256_cvttps_epi32(fx), iy = _mm256_cvttps_epi32(fy);
    // The weights need no clamp to 0..1 (Color::Lerp's): a coordinate in 0..size - 1 less its
    // whole part is in [0, 1) exactly, and a NaN stays NaN either way.
    const __m256 tx = _mm256_sub_ps(fx, _mm256_cvtepi32_ps(ix));
    const __m256 ty = _mm256_sub_ps(fy, _mm256_cvtepi32_ps(iy));
    // The indices are in the texture already, but for a NaN coordinate (which converts to INT_MIN).
    const __m256i lastX = _mm256_set1_epi32(t.width - 1), lastY = _mm256_set1_epi32(t.height - 1);
    const __m256i zeroI = _mm256_setzero_si256(), oneI = _mm256_set1_epi32(1);
    const __m256i x0 = _mm256_max_epi32(ix, zeroI);
    const __m256i y0 = _mm256_max_epi32(iy, zeroI);
    const __m256i y1 = _mm256_min_epi32(_mm256_add_epi32(y0, oneI), lastY);
    const __m256i w = _mm256_set1_epi32(t.width);
    RGBA8 c00, c10, c01, c11;
    const __m256i x1 = _mm256_min_epi32(_mm256_add_epi32(x0, oneI), lastX);
    if (t.width >= 8) {
        // Mostly all eight pixels sample one pair of rows within eight texels: then those
        // texels are read once and handed out by index.
        const int row = _mm256_cvtsi256_si32(y0);
        const int r0 = row * t.width, r1 = std::min(row + 1, t.height - 1) * t.width;
        const int start = std::min({_mm256_cvtsi256_si32(x0), _mm256_extract_epi32(x0, 7), t.width - 8});
        const __m256i d0 = _mm256_sub_epi32(x0, _mm256_set1_epi32(start));
        const __m256i d1 = _mm256_sub_epi32(x1, _mm256_set1_epi32(start));
        const __m256i fits = _mm256_andnot_si256(
            _mm256_or_si256(_mm256_cmpgt_epi32(zeroI, d0), _mm256_cmpgt_epi32(d1, _mm256_set1_epi32(7))),
            _mm256_cmpeq_epi32(y0, _mm256_set1_epi32(row)));
        if (_mm256_movemask_epi8(fits) == -1 && planes) {
            const std::size_t n = t.pixels.size();
            const float* lower = planes->values.data() + r0 + start;
            const float* upper = planes->values.data() + r1 + start;
            const bool flat = planes->flatAlpha;
            const __m256 alpha = _mm256_set1_ps(planes->alpha);
            auto pick = [n, flat, alpha](const float* p, __m256i at) QVN_AVX2 {
                return RGBA8{_mm256_permutevar8x32_ps(_mm256_loadu_ps(p), at),
                             _mm256_permutevar8x32_ps(_mm256_loadu_ps(p + n), at),
                             _mm256_permutevar8x32_ps(_mm256_loadu_ps(p + 2 * n), at),
                             flat ? alpha : _mm256_permutevar8x32_ps(_mm256_loadu_ps(p + 3 * n), at)};
            };
            RGBA8 s = LerpX8(LerpX8(pick(lower, d0), pick(lower, d1), tx),
                             LerpX8(pick(upper, d0), pick(upper, d1), tx), ty);
            if (flat) s.a = alpha;
            return s;
        }
        if (_mm256_movemask_epi8(fits) == -1) {
            const Color32* from = t.pixels.data() + start;
            auto texels = [](const Color32* p) QVN_AVX2 {
                return UnpackX8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
            };
            const RGBA8 lower = texels(from + r0), upper = texels(from + r1);
            auto pick = [](const RGBA8& c, __m256i at) QVN_AVX2 {
                return RGBA8{_mm256_permutevar8x32_ps(c.r, at), _mm256_permutevar8x32_ps(c.g, at),
                             _mm256_permutevar8x32_ps(c.b, at), _mm256_permutevar8x32_ps(c.a, at)};
            };
            return LerpX8(LerpX8(pick(lower, d0), pick(lower, d1), tx),
                          LerpX8(pick(upper, d0), pick(upper, d1), tx), ty);
        }
    }
    const __m256i row0 = _mm256_mullo_epi32(y0, w), row1 = _mm256_mullo_epi32(y1, w);
    if (t.width > 1) {
        // A texel and its right neighbour in one load, from one texel further left at the
        // right edge (where both taps are the last texel), so no load passes the row's end.
        const __m256i xq = _mm256_min_epi32(x0, _mm256_set1_epi32(t.width - 2));
        const __m256 edge = _mm256_castsi256_ps(_mm256_cmpeq_epi32(x0, lastX));
        const auto* base = reinterpret_cast<const long long*>(t.pixels.data());
        // Lanes 0, 1, 4, 5 then 2, 3, 6, 7: the order in which one in-lane shuffle puts the pairs back.
        const __m256i order = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
        auto pairs = [&](__m256i rowStart, RGBA8& left, RGBA8& right) QVN_AVX2 {
            const __m256i at = _mm256_permutevar8x32_epi32(_mm256_add_epi32(rowStart, xq), order);
            const __m256 lo =
                _mm256_castsi256_ps(_mm256_i32gather_epi64(base, _mm256_castsi256_si128(at), 4));
            const __m256 hi =
                _mm256_castsi256_ps(_mm256_i32gather_epi64(base, _mm256_extracti128_si256(at, 1), 4));
            const __m256 first = _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
            const __m256 second = _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
            left = UnpackX8(_mm256_castps_si256(_mm256_blendv_ps(first, second, edge)));
            right = UnpackX8(_mm256_castps_si256(second));
        };
        pairs(row0, c00, c10);
        pairs(row1, c01, c11);
    } else {
        const auto* base = reinterpret_cast<const int*>(t.pixels.data());
        c00 = c10 = UnpackX8(_mm256_i32gather_epi32(base, row0, 4));
        c01 = c11 = UnpackX8(_mm256_i32gather_epi32(base, row1, 4));
    }
    return LerpX8(LerpX8(c00, c10, tx), LerpX8(c01, c11, tx), ty);
}

// (p * l0 + q * l1) + r * l2: one channel of the three vertices at eight pixels.
QVN_AVX2_INLINE __m256 MixX8(float p, float q, float r, __m256 l0, __m256 l1, __m256 l2) {
    return _mm256_add_ps(
        _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(p), l0), _mm256_mul_ps(_mm256_set1_ps(q), l1)),
        _mm256_mul_ps(_mm256_set1_ps(r), l2));
}

// Colour times alpha plus what is there times one minus alpha.
QVN_AVX2_INLINE __m256 OverX8(__m256 s, __m256 t, __m256 k, __m256 rest) {
    return _mm256_add_ps(_mm256_mul_ps(s, k), _mm256_mul_ps(t, rest));
}

// Edge(p, q, px, py) on one row for eight px.
struct EdgeX8 {
    __m256 base, slope, origin;
    bool topLeft;
    QVN_AVX2_INLINE EdgeX8(const SV& p, const SV& q, float py, bool tl)
        : base(_mm256_set1_ps((q.x - p.x) * (py - p.y))),
          slope(_mm256_set1_ps(q.y - p.y)),
          origin(_mm256_set1_ps(p.x)),
          topLeft(tl) {}
    // The lanes the scalar tests turn away: w < 0, or w == 0 off a top-left edge.
    QVN_AVX2_INLINE __m256 Rejects(__m256 px, __m256& w) const {
        w = _mm256_sub_ps(base, _mm256_mul_ps(slope, _mm256_sub_ps(px, origin)));
        const __m256 zero = _mm256_setzero_ps();
        const __m256 reject = _mm256_cmp_ps(w, zero, _CMP_LT_OQ);
        return topLeft ? reject : _mm256_or_ps(reject, _mm256_cmp_ps(w, zero, _CMP_EQ_OQ));
    }
};

// The pixels xs..xe of row y of the triangle (a, b, c), as RasterTriangle's scalar loop
// draws them for a fragment without a draw rule.
QVN_AVX2_INLINE void ShadeRowX8(PixelImage& dst, const SV& a, const SV& b, const SV& c, float inv,
                                const bool (&tl)[3], const Fragment& f, const TexelPlanes* planes,
                                const Clip& clip, int y, float py, int xs, int xe) {
    const EdgeX8 e0(b, c, py, tl[0]), e1(c, a, py, tl[1]), e2(a, b, py, tl[2]);
    const PixelImage* tex = f.texture && f.texture->Valid() ? f.texture : nullptr;
    const bool draw = f.draw, hasRect = clip.hasRect, stencils = !clip.stencils.empty();
    const bool whiteTint = f.tint == Color::White();
    std::vector<std::uint8_t>* coverage = f.coverage;
    const __m256i iota = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    Color32* row = dst.pixels.data() + static_cast<std::size_t>(y) * dst.width;
    const std::size_t rowStart = static_cast<std::size_t>(y) * dst.width;
    // A chunk of the span goes through the edge tests, then the colours, then the blend:
    // loops of independent blocks with short chains, which the processor overlaps.
    constexpr int kBlocks = 8;
    int at[kBlocks], lanesOf[kBlocks];
    __m256 l0s[kBlocks], l1s[kBlocks], l2s[kBlocks];
    RGBA8 outs[kBlocks];  // texel, then colour with the clamped alpha in a
    for (int chunk = xs; chunk <= xe; chunk += 8 * kBlocks) {
        const int chunkEnd = std::min(xe, chunk + 8 * kBlocks - 1);
        int n = 0;
        for (int x8 = chunk; x8 <= chunkEnd; x8 += 8) {
            const __m256 px = _mm256_add_ps(_mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(x8), iota)),
                                            _mm256_set1_ps(0.5f));
            __m256 w0, w1, w2;
            __m256 reject =
                _mm256_or_ps(_mm256_or_ps(e0.Rejects(px, w0), e1.Rejects(px, w1)), e2.Rejects(px, w2));
            if (hasRect)
                reject = _mm256_or_ps(reject,
                                      _mm256_or_ps(_mm256_cmp_ps(px, _mm256_set1_ps(clip.x0), _CMP_LT_OQ),
                                                   _mm256_cmp_ps(px, _mm256_set1_ps(clip.x1), _CMP_GE_OQ)));
            int lanes = ~_mm256_movemask_ps(reject) & 255;
            if (xe - x8 < 7) lanes &= (1 << (xe - x8 + 1)) - 1;
            if (stencils) {
                const std::size_t idx = rowStart + static_cast<std::size_t>(x8);
                for (const auto* st : clip.stencils)
                    for (int j = 0; j < 8; ++j)
                        if ((lanes >> j & 1) && !(*st)[idx + static_cast<std::size_t>(j)]) lanes &= ~(1 << j);
            }
            if (!lanes) continue;
            const __m256 invs = _mm256_set1_ps(inv);
            at[n] = x8;
            lanesOf[n] = lanes;
            l0s[n] = _mm256_mul_ps(w0, invs);
            l1s[n] = _mm256_mul_ps(w1, invs);
            l2s[n] = _mm256_sub_ps(_mm256_sub_ps(_mm256_set1_ps(1.0f), l0s[n]), l1s[n]);
            ++n;
        }
        // Texels first, to the same slots the colours take.
        if (tex)
            for (int i = 0; i < n; ++i)
                outs[i] = SampleX8(*tex, planes, MixX8(a.u, b.u, c.u, l0s[i], l1s[i], l2s[i]),
                                   MixX8(a.v, b.v, c.v, l0s[i], l1s[i], l2s[i]));
        for (int i = 0; i < n; ++i) {
            const __m256 l0 = l0s[i], l1 = l1s[i], l2 = l2s[i];
            RGBA8 out{MixX8(a.c.r, b.c.r, c.c.r, l0, l1, l2), MixX8(a.c.g, b.c.g, c.c.g, l0, l1, l2),
                      MixX8(a.c.b, b.c.b, c.c.b, l0, l1, l2), MixX8(a.c.a, b.c.a, c.c.a, l0, l1, l2)};
            // texel * vertex colour * tint; without a texture the texel is white and 1 * x is x.
            if (tex) {
                const RGBA8& t = outs[i];
                out = {_mm256_mul_ps(t.r, out.r), _mm256_mul_ps(t.g, out.g), _mm256_mul_ps(t.b, out.b),
                       _mm256_mul_ps(t.a, out.a)};
            }
            // A white tint (most draws) leaves the colour as it is: 1 * x is x.
            if (whiteTint)
                outs[i] = {out.r, out.g, out.b, Clamp01X8(out.a)};
            else
                outs[i] = {_mm256_mul_ps(out.r, _mm256_set1_ps(f.tint.r)),
                           _mm256_mul_ps(out.g, _mm256_set1_ps(f.tint.g)),
                           _mm256_mul_ps(out.b, _mm256_set1_ps(f.tint.b)),
                           Clamp01X8(_mm256_mul_ps(out.a, _mm256_set1_ps(f.tint.a)))};
            if (coverage) {
                const int covered =
                    _mm256_movemask_ps(_mm256_cmp_ps(outs[i].a, _mm256_set1_ps(0.001f), _CMP_GT_OQ)) &
                    lanesOf[i];
                for (int j = 0; j < 8; ++j)
                    if (covered >> j & 1) (*coverage)[rowStart + static_cast<std::size_t>(at[i] + j)] = 1;
            }
        }
        if (!draw) continue;
        for (int i = 0; i < n; ++i) {
            auto* to = reinterpret_cast<int*>(row + at[i]);
            // The next row's span most likely lies just above this one: ask for it now, as the
            // target is too large to stay in the cache from row to row.
            if (y + 1 < dst.height) _mm_prefetch(reinterpret_cast<const char*>(to + dst.width), _MM_HINT_T0);
            // Lanes past the span get their own pixel back; only at the image's very end do
            // they lie outside it, and are then neither read nor written.
            const bool inside = rowStart + static_cast<std::size_t>(at[i]) + 8 <= dst.pixels.size();
            const __m256i inImage =
                inside ? _mm256_set1_epi32(-1) : _mm256_cmpgt_epi32(_mm256_set1_epi32(xe - at[i] + 1), iota);
            const __m256i old = inside ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(to))
                                       : _mm256_maskload_epi32(to, inImage);
            const RGBA8 d = UnpackX8(old);
            // Colour times alpha plus what is there times one minus alpha; alpha is alpha plus
            // what is there times one minus alpha (1 * k is k exactly).
            const RGBA8& s = outs[i];
            const __m256 rest = _mm256_sub_ps(_mm256_set1_ps(1.0f), s.a);
            const __m256i packed =
                PackX8(QuantizeX8(OverX8(s.r, d.r, s.a, rest)), QuantizeX8(OverX8(s.g, d.g, s.a, rest)),
                       QuantizeX8(OverX8(s.b, d.b, s.a, rest)),
                       QuantizeX8(_mm256_add_ps(s.a, _mm256_mul_ps(d.a, rest))));
            if (lanesOf[i] == 255) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), packed);
                continue;
            }
            const __m256i laneBits = _mm256_and_si256(_mm256_set1_epi32(lanesOf[i]),
                                                      _mm256_sllv_epi32(_mm256_set1_epi32(1), iota));
            const __m256i result =
                _mm256_blendv_epi8(old, packed, _mm256_cmpgt_epi32(laneBits, _mm256_setzero_si256()));
            if (inside)
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), result);
            else
                _mm256_maskstore_epi32(to, inImage, result);
        }
    }
}

// Rows y0..y1 of the triangle, columns x0..x1 at most, as RasterTriangle draws them.
QVN_AVX2 void ShadeRowsX8(PixelImage& dst, const SV& a, const SV& b, const SV& c, float inv,
                          const bool (&tl)[3], const EdgeBound (&bounds)[3], const Fragment& f,
                          const Clip& clip, int x0, int x1, int y0, int y1) {
    const TexelPlanes* planes =
        f.texture && f.texture->Valid()
            ? PlanesOf(f, static_cast<long long>(x1 - x0 + 1) * static_cast<long long>(y1 - y0 + 1))
            : nullptr;
    for (int y = y0; y <= y1; ++y) {
        const float py = static_cast<float>(y) + 0.5f;
        if (clip.hasRect && (py < clip.y0 || py >= clip.y1)) continue;
        int xs = x0, xe = x1;
        for (const EdgeBound& e : bounds) e.Narrow(py, xs, xe);
        ShadeRowX8(dst, a, b, c, inv, tl, f, planes, clip, y, py, xs, xe);
    }
}
#endif

// Pixels whose centres fall inside the triangle; shared edges belong to one side only (a
// top-left rule), so two triangles of a quad never cover a pixel twice.
void RasterTriangle(PixelImage& dst, SV a, SV b, SV c, const Fragment& f, const Clip& clip) {
    float area = Edge(a, b, c.x, c.y);
    if (area == 0 || !std::isfinite(area)) return;
    if (area < 0) {
        std::swap(b, c);
        area = -area;
    }
    float minX = std::min({a.x, b.x, c.x}), maxX = std::max({a.x, b.x, c.x});
    float minY = std::min({a.y, b.y, c.y}), maxY = std::max({a.y, b.y, c.y});
    if (clip.hasRect) {
        minX = std::max(minX, clip.x0);
        maxX = std::min(maxX, clip.x1);
        minY = std::max(minY, clip.y0);
        maxY = std::min(maxY, clip.y1);
    }
    const int x0 = std::max(0, static_cast<int>(std::floor(minX - 0.5f)));
    const int x1 = std::min(dst.width - 1, static_cast<int>(std::ceil(maxX - 0.5f)));
    const int y0 = std::max(0, static_cast<int>(std::floor(minY - 0.5f)));
    const int y1 = std::min(dst.height - 1, static_cast<int>(std::ceil(maxY - 0.5f)));
    if (x0 > x1 || y0 > y1) return;
    auto topLeft = [](const SV& p, const SV& q) {
        const float dx = q.x - p.x, dy = q.y - p.y;
        return dy < 0 || (dy == 0 && dx < 0);
    };
    const bool tl0 = topLeft(b, c), tl1 = topLeft(c, a), tl2 = topLeft(a, b);
    const bool tl[3] = {tl0, tl1, tl2};
    const float inv = 1.0f / area;
    const EdgeBound bounds[3] = {{b, c}, {c, a}, {a, b}};
#if defined(QVN_RASTER_AVX2)
    if (!f.rule && HasAvx2()) return ShadeRowsX8(dst, a, b, c, inv, tl, bounds, f, clip, x0, x1, y0, y1);
#endif
    for (int y = y0; y <= y1; ++y) {
        const float py = static_cast<float>(y) + 0.5f;
        if (clip.hasRect && (py < clip.y0 || py >= clip.y1)) continue;
        int xs = x0, xe = x1;
        for (const EdgeBound& e : bounds) e.Narrow(py, xs, xe);
#if defined(__SSE2__)
        // Plain blending (no draw rule): the same steps as below, four channels at a time.
        if (!f.rule && f.draw) {
            const __m128 ca = Channels(a.c), cb = Channels(b.c), cc = Channels(c.c), tint = Channels(f.tint);
            const __m128 alphaLane = _mm_castsi128_ps(_mm_setr_epi32(0, 0, 0, -1));
            const __m128 one = _mm_set1_ps(1.0f);
            const float* texels = f.texture && f.texture->Valid()
                                      ? UnpackedTexels(f, static_cast<long long>(x1 - x0 + 1) *
                                                              static_cast<long long>(y1 - y0 + 1))
                                      : nullptr;
            const PixelImage* tex = f.texture && f.texture->Valid() ? f.texture : nullptr;
            Color32* row = dst.pixels.data() + static_cast<std::size_t>(y) * dst.width;
            const EdgeRow e0(b, c, py), e1(c, a, py), e2(a, b, py);
            const __m128 invs = _mm_set1_ps(inv), half = _mm_set1_ps(0.5f), zero = _mm_setzero_ps();
            const __m128 au = _mm_set1_ps(a.u), bu = _mm_set1_ps(b.u), cu = _mm_set1_ps(c.u);
            const __m128 av = _mm_set1_ps(a.v), bv = _mm_set1_ps(b.v), cv = _mm_set1_ps(c.v);
            const __m128 texW = _mm_set1_ps(tex ? static_cast<float>(tex->width) : 0.0f);
            const __m128 texH = _mm_set1_ps(tex ? static_cast<float>(tex->height) : 0.0f);
            const __m128 maxU = _mm_set1_ps(tex ? static_cast<float>(tex->width - 1) : 0.0f);
            const __m128 maxV = _mm_set1_ps(tex ? static_cast<float>(tex->height - 1) : 0.0f);
            const __m128 clipX0 = _mm_set1_ps(clip.x0), clipX1 = _mm_set1_ps(clip.x1);
            alignas(16) float L0[4], L1[4], L2[4], TX[4], TY[4];
            alignas(16) std::int32_t X0[4], Y0[4];
            // Four pixels at a time through the edge tests, weights and texture coordinates.
            for (int x4 = xs; x4 <= xe; x4 += 4) {
                const __m128 px = _mm_add_ps(
                    _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(x4), _mm_setr_epi32(0, 1, 2, 3))), half);
                const __m128 w0 = e0.At(px), w1 = e1.At(px), w2 = e2.At(px);
                __m128 reject =
                    _mm_or_ps(_mm_or_ps(e0.Rejects(w0, tl0), e1.Rejects(w1, tl1)), e2.Rejects(w2, tl2));
                if (clip.hasRect)
                    reject = _mm_or_ps(reject, _mm_or_ps(_mm_cmplt_ps(px, clipX0), _mm_cmpge_ps(px, clipX1)));
                int lanes = ~_mm_movemask_ps(reject) & 15;
                if (xe - x4 < 3) lanes &= (1 << (xe - x4 + 1)) - 1;
                if (!lanes) continue;
                const __m128 l0 = _mm_mul_ps(w0, invs), l1 = _mm_mul_ps(w1, invs);
                const __m128 l2 = _mm_sub_ps(_mm_sub_ps(_mm_set1_ps(1.0f), l0), l1);
                _mm_store_ps(L0, l0);
                _mm_store_ps(L1, l1);
                _mm_store_ps(L2, l2);
                if (tex) {
                    const __m128 u =
                        _mm_add_ps(_mm_add_ps(_mm_mul_ps(au, l0), _mm_mul_ps(bu, l1)), _mm_mul_ps(cu, l2));
                    const __m128 v =
                        _mm_add_ps(_mm_add_ps(_mm_mul_ps(av, l0), _mm_mul_ps(bv, l1)), _mm_mul_ps(cv, l2));
                    const __m128 fx = Clamp4(_mm_sub_ps(_mm_mul_ps(u, texW), half), zero, maxU);
                    const __m128 fy = Clamp4(_mm_sub_ps(_mm_mul_ps(v, texH), half), zero, maxV);
                    const __m128i ix = _mm_cvttps_epi32(fx), iy = _mm_cvttps_epi32(fy);
                    _mm_store_si128(reinterpret_cast<__m128i*>(X0), ix);
                    _mm_store_si128(reinterpret_cast<__m128i*>(Y0), iy);
                    _mm_store_ps(TX, _mm_sub_ps(fx, _mm_cvtepi32_ps(ix)));
                    _mm_store_ps(TY, _mm_sub_ps(fy, _mm_cvtepi32_ps(iy)));
                }
                for (int j = 0; j < 4; ++j) {
                    if (!(lanes & (1 << j))) continue;
                    const int x = x4 + j;
                    const std::size_t idx = static_cast<std::size_t>(y) * dst.width + x;
                    bool masked = false;
                    for (const auto* st : clip.stencils) masked = masked || !(*st)[idx];
                    if (masked) continue;
                    const __m128 vc = _mm_add_ps(
                        _mm_add_ps(_mm_mul_ps(ca, _mm_set1_ps(L0[j])), _mm_mul_ps(cb, _mm_set1_ps(L1[j]))),
                        _mm_mul_ps(cc, _mm_set1_ps(L2[j])));
                    const __m128 texel = tex ? SampleAt(*tex, texels, X0[j], Y0[j], TX[j], TY[j]) : one;
                    const __m128 out = _mm_mul_ps(_mm_mul_ps(texel, vc), tint);
                    const float k =
                        Mathf::Clamp01(_mm_cvtss_f32(_mm_shuffle_ps(out, out, _MM_SHUFFLE(3, 3, 3, 3))));
                    if (f.coverage && k > 0.001f) (*f.coverage)[idx] = 1;
                    // Colour times alpha plus what is there times one minus alpha; alpha itself
                    // is alpha plus what is there times one minus alpha (1 * k is k exactly).
                    const __m128 source =
                        _mm_or_ps(_mm_andnot_ps(alphaLane, out), _mm_and_ps(alphaLane, one));
                    const __m128 blended = _mm_add_ps(_mm_mul_ps(source, _mm_set1_ps(k)),
                                                      _mm_mul_ps(Unpack(row[x]), _mm_set1_ps(1 - k)));
                    row[x] = Pack(blended);
                }
            }
            continue;
        }
#endif
        for (int x = xs; x <= xe; ++x) {
            const float px = static_cast<float>(x) + 0.5f;
            if (clip.hasRect && (px < clip.x0 || px >= clip.x1)) continue;
            const float w0 = Edge(b, c, px, py), w1 = Edge(c, a, px, py), w2 = Edge(a, b, px, py);
            if (w0 < 0 || w1 < 0 || w2 < 0) continue;
            if ((w0 == 0 && !tl0) || (w1 == 0 && !tl1) || (w2 == 0 && !tl2)) continue;
            const std::size_t idx = static_cast<std::size_t>(y) * dst.width + x;
            bool masked = false;
            for (const auto* s : clip.stencils) masked = masked || !(*s)[idx];
            if (masked) continue;
            const float l0 = w0 * inv, l1 = w1 * inv, l2 = 1 - l0 - l1;
            const Color vc{a.c.r * l0 + b.c.r * l1 + c.c.r * l2, a.c.g * l0 + b.c.g * l1 + c.c.g * l2,
                           a.c.b * l0 + b.c.b * l1 + c.c.b * l2, a.c.a * l0 + b.c.a * l1 + c.c.a * l2};
            const float u = a.u * l0 + b.u * l1 + c.u * l2, v = a.v * l0 + b.v * l1 + c.v * l2;
            const Color texel = f.texture ? f.texture->Sample(u, v) : Color::White();
            Color out = f.rule ? (*f.rule)(texel, vc * f.tint, *f.material) : texel * vc * f.tint;
            out.a = Mathf::Clamp01(out.a);
            if (f.coverage && out.a > 0.001f) (*f.coverage)[idx] = 1;
            if (!f.draw) continue;
            Color32& d = dst.pixels[idx];
            const Color dc = d.ToColor();
            const float k = out.a;
            d = Color32::From({out.r * k + dc.r * (1 - k), out.g * k + dc.g * (1 - k),
                               out.b * k + dc.b * (1 - k), k + dc.a * (1 - k)});
        }
    }
}

// World point to target pixels: overlay uses world units as pixels.
struct Projector {
    const Camera* camera = nullptr;
    Vector2 Project(Vector3 world, bool& inFront) const {
        if (!camera) {
            inFront = true;
            return {world.x, world.y};
        }
        const Vector3 s = camera->WorldToScreenPoint(world);
        inFront = s.z > 0;
        return {s.x, s.y};
    }
};

Clip ScreenRectOf(const RectTransform& rt, const Projector& proj) {
    Clip c;
    c.hasRect = true;
    const auto corners = rt.GetWorldCorners();
    bool first = true;
    for (const auto& w : corners) {
        bool front = true;
        const Vector2 p = proj.Project(w, front);
        if (first) {
            c.x0 = c.x1 = p.x;
            c.y0 = c.y1 = p.y;
            first = false;
        }
        c.x0 = std::min(c.x0, p.x);
        c.x1 = std::max(c.x1, p.x);
        c.y0 = std::min(c.y0, p.y);
        c.y1 = std::max(c.y1, p.y);
    }
    return c;
}

class CanvasPass {
public:
    CanvasPass(PixelImage& target, Projector proj) : m_target(target), m_proj(proj) {}

    void DrawCanvas(const Canvas& canvas) {
        if (SceneObject* o = canvas.GetSceneObject()) Walk(*o, &canvas);
    }

private:
    void Walk(SceneObject& o, const Canvas* root) {
        if (!o.ActiveInHierarchy()) return;
        for (auto* c : o.GetComponents<Canvas>())
            if (c != root && c->IsActiveAndEnabled() && c->OverrideSorting())
                return;  // drawn as its own canvas
        for (auto* g : o.GetComponents<Graphic>())
            if (g->IsActiveAndEnabled()) DrawGraphic(*g);
        auto children = o.Children();
        for (const auto& child : children) Walk(*child, root);
    }

    // Rect masks and masks above the graphic (its own object's mask excluded).
    Clip ClipFor(const Graphic& g) {
        Clip clip;
        if (!dynamic_cast<const MaskableGraphic*>(&g) || !static_cast<const MaskableGraphic&>(g).Maskable())
            return clip;
        const SceneObject* own = g.GetSceneObject();
        for (const SceneObject* p = own; p; p = p->Parent()) {
            for (auto* rm : p->GetComponents<RectMask2D>()) {
                if (!rm->IsActiveAndEnabled() || !rm->GetRectTransform()) continue;
                const Clip r = ScreenRectOf(*rm->GetRectTransform(), m_proj);
                if (!clip.hasRect) {
                    clip.hasRect = true;
                    clip.x0 = r.x0;
                    clip.y0 = r.y0;
                    clip.x1 = r.x1;
                    clip.y1 = r.y1;
                } else {
                    clip.x0 = std::max(clip.x0, r.x0);
                    clip.y0 = std::max(clip.y0, r.y0);
                    clip.x1 = std::min(clip.x1, r.x1);
                    clip.y1 = std::min(clip.y1, r.y1);
                }
            }
            if (p == own) continue;
            for (auto* m : p->GetComponents<Mask>())
                if (m->MaskEnabled()) clip.stencils.push_back(&Coverage(*m));
        }
        return clip;
    }

    const std::vector<std::uint8_t>& Coverage(Mask& m) {
        if (auto it = m_coverage.find(&m); it != m_coverage.end()) return it->second;
        auto& cov = m_coverage[&m];
        cov.assign(m_target.pixels.size(), 0);
        if (Graphic* g = m.GetGraphic()) Draw(*g, &cov, false);
        return m_coverage[&m];
    }

    void DrawGraphic(Graphic& g) {
        const SceneObject* o = g.GetSceneObject();
        bool show = true;
        for (auto* m : o->GetComponents<Mask>())
            if (m->MaskEnabled() && !m->ShowMaskGraphic()) show = false;
        if (show) Draw(g, nullptr, true);
    }

    void Draw(Graphic& g, std::vector<std::uint8_t>* coverage, bool draw) {
        SceneObject* o = g.GetSceneObject();
        const CanvasRenderer* cr = o ? o->GetComponent<CanvasRenderer>() : nullptr;
        if (!cr || cr->Cull()) return;
        const Mesh& mesh = cr->GetMesh();
        if (mesh.Triangles().empty()) return;
        const auto material = cr->GetMaterial() ? cr->GetMaterial() : Material::DefaultUI();
        Fragment f;
        f.texture = UIRenderer::PixelsOf(cr->GetTexture().get());
        f.material = material.get();
        const auto& rules = TheRules().draw;
        if (material->GetShader())
            if (auto it = rules.find(material->GetShader()->Name()); it != rules.end()) f.rule = &it->second;
        f.tint = cr->GetColor() * material->GetMainColor();
        f.tint.a = cr->GetInheritedAlpha() * material->GetMainColor().a;
        f.draw = draw;
        f.coverage = coverage;
        const Clip clip = ClipFor(g);
        const Matrix4x4& m = o->LocalToWorldMatrix();
        const auto& verts = mesh.Vertices();
        const auto& colors = mesh.Colors32();
        const auto& uv = mesh.UVs(0);
        m_scratch.resize(verts.size());
        std::vector<bool> front(verts.size());
        for (std::size_t i = 0; i < verts.size(); ++i) {
            bool inFront = true;
            const Vector2 p = m_proj.Project(m.MultiplyPoint3x4(verts[i]), inFront);
            front[i] = inFront;
            m_scratch[i] = {p.x, p.y, colors.empty() ? Color::White() : colors[i].ToColor(),
                            uv.empty() ? 0 : uv[i].x, uv.empty() ? 0 : uv[i].y};
        }
        const auto& tri = mesh.Triangles();
        for (std::size_t t = 0; t + 2 < tri.size(); t += 3) {
            const auto i0 = static_cast<std::size_t>(tri[t]), i1 = static_cast<std::size_t>(tri[t + 1]),
                       i2 = static_cast<std::size_t>(tri[t + 2]);
            if (!front[i0] || !front[i1] || !front[i2]) continue;
            RasterTriangle(m_target, m_scratch[i0], m_scratch[i1], m_scratch[i2], f, clip);
        }
    }

    PixelImage& m_target;
    Projector m_proj;
    std::unordered_map<const Mask*, std::vector<std::uint8_t>> m_coverage;
    std::vector<SV> m_scratch;
};

struct Batch {
    Canvas* canvas;
    int order;
    std::size_t seq;
};

std::vector<Batch> Batches(Canvas::RenderMode wantedMode, const Camera* camera) {
    std::vector<Batch> out;
    const auto all = Canvas::AllCanvases();
    for (std::size_t i = 0; i < all.size(); ++i) {
        Canvas* c = all[i];
        if (!c->IsActiveAndEnabled()) continue;
        if (!c->IsRootCanvas() && !c->OverrideSorting()) continue;
        const Canvas::RenderMode mode = c->EffectiveRenderMode();
        const Camera* cam = c->EventCamera();
        const bool overlay = mode == Canvas::RenderMode::ScreenSpaceOverlay ||
                             (mode == Canvas::RenderMode::ScreenSpaceCamera && !cam);
        if (wantedMode == Canvas::RenderMode::ScreenSpaceOverlay ? !overlay : (overlay || cam != camera))
            continue;
        out.push_back({c, c->EffectiveSortingOrder(), i});
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const Batch& a, const Batch& b) { return a.order < b.order; });
    return out;
}

void CollectMeshRenderers(SceneObject& o, std::vector<MeshRenderer*>& out) {
    if (!o.ActiveInHierarchy()) return;
    for (auto* r : o.GetComponents<MeshRenderer>())
        if (r->IsActiveAndEnabled()) out.push_back(r);
    for (const auto& c : o.Children()) CollectMeshRenderers(*c, out);
}

void DrawMeshRenderers(const Camera& camera, PixelImage& target) {
    std::vector<MeshRenderer*> renderers;
    auto scenes = SceneManager::LoadedScenes();
    if (auto* keep = SceneManager::DontDestroyOnLoadScene()) scenes.push_back(keep);
    for (Scene* s : scenes)
        for (const auto& root : s->GetRootObjects()) CollectMeshRenderers(*root, renderers);
    std::stable_sort(renderers.begin(), renderers.end(), [](const MeshRenderer* a, const MeshRenderer* b) {
        return a->SortingOrder() < b->SortingOrder();
    });
    const Projector proj{&camera};
    for (MeshRenderer* r : renderers) {
        SceneObject* o = r->GetSceneObject();
        if (!(camera.CullingMask() & (1 << (o->Layer() & 31)))) continue;
        auto* filter = o->GetComponent<MeshFilter>();
        if (!filter || !filter->SharedMesh() || !r->SharedMaterial()) continue;
        const Mesh& mesh = *filter->SharedMesh();
        const Material& mat = *r->SharedMaterial();
        MaterialPropertyBlock block;
        r->GetPropertyBlock(block);
        const int colorId = Shader::PropertyToID("_Color"), texId = Shader::PropertyToID("_MainTex");
        Fragment f;
        f.material = &mat;
        f.tint = block.HasColor(colorId) ? block.GetColor(colorId) : mat.GetMainColor();
        const auto tex = block.HasTexture(texId) ? block.GetTexture(texId) : mat.MainTexture();
        f.texture = UIRenderer::PixelsOf(tex.get());
        const auto& rules = TheRules().draw;
        if (mat.GetShader())
            if (auto it = rules.find(mat.GetShader()->Name()); it != rules.end()) f.rule = &it->second;
        const Matrix4x4& m = o->LocalToWorldMatrix();
        std::vector<SV> sv(mesh.VertexCount());
        std::vector<bool> front(mesh.VertexCount());
        for (std::size_t i = 0; i < sv.size(); ++i) {
            bool inFront = true;
            const Vector2 p = proj.Project(m.MultiplyPoint3x4(mesh.Vertices()[i]), inFront);
            front[i] = inFront;
            const auto& uv = mesh.UVs(0);
            sv[i] = {p.x, p.y, mesh.Colors32().empty() ? Color::White() : mesh.Colors32()[i].ToColor(),
                     uv.empty() ? 0 : uv[i].x, uv.empty() ? 0 : uv[i].y};
        }
        const auto& tri = mesh.Triangles();
        for (std::size_t t = 0; t + 2 < tri.size(); t += 3) {
            const auto i0 = static_cast<std::size_t>(tri[t]), i1 = static_cast<std::size_t>(tri[t + 1]),
                       i2 = static_cast<std::size_t>(tri[t + 2]);
            if (front[i0] && front[i1] && front[i2])
                RasterTriangle(target, sv[i0], sv[i1], sv[i2], f, Clip{});
        }
    }
}

}  // namespace

void UIRenderer::RegisterDrawRule(std::string shader, DrawRule rule) {
    TheRules().draw[std::move(shader)] = std::move(rule);
}

void UIRenderer::RegisterBlitRule(std::string shader, int pass, BlitRule rule) {
    TheRules().blit[{std::move(shader), pass}] = std::move(rule);
}

void UIRenderer::ClearRules() {
    TheRules().draw.clear();
    TheRules().blit.clear();
}

const PixelImage* UIRenderer::PixelsOf(const Object* texture) {
    if (!texture || texture->Destroyed()) return nullptr;
    if (auto* t = dynamic_cast<const Texture2D*>(texture)) return t->Pixels();
    if (auto* r = dynamic_cast<const RenderTexture*>(texture))
        return r->Pixels().Valid() ? &r->Pixels() : nullptr;
    return nullptr;
}

void UIRenderer::RenderCamera(const Camera& camera, PixelImage& target) {
    if (!target.Valid()) return;
    const Rect px = camera.PixelRect();
    if (camera.GetClearFlags() == Camera::ClearFlags::Skybox ||
        camera.GetClearFlags() == Camera::ClearFlags::SolidColor) {
        const Color32 bg = Color32::From(camera.BackgroundColor());
        const int x0 = std::max(0, static_cast<int>(px.x)), y0 = std::max(0, static_cast<int>(px.y));
        const int x1 = std::min(target.width, static_cast<int>(px.x + px.width));
        const int y1 = std::min(target.height, static_cast<int>(px.y + px.height));
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) target.At(x, y) = bg;
    }
    DrawMeshRenderers(camera, target);
    CanvasPass pass(target, Projector{&camera});
    for (const auto& b : Batches(Canvas::RenderMode::WorldSpace, &camera)) pass.DrawCanvas(*b.canvas);
}

const PixelImage& UIRenderer::RenderScreenNow() {
    // Rect changes since the last UI stage have moved the objects but not yet rebuilt their
    // meshes: drawing now would put old shapes at new places.
    if (!CanvasUpdateRegistry::IsRebuildingLayout() && !CanvasUpdateRegistry::IsRebuildingGraphics())
        CanvasUpdateRegistry::PerformUpdate();
    auto& s = Screen_();
    // The same size as last time: cleared in place rather than allocated again.
    if (s.image.Valid() && s.image.width == Screen::Width() && s.image.height == Screen::Height() &&
        s.image.pixels.size() ==
            static_cast<std::size_t>(s.image.width) * static_cast<std::size_t>(s.image.height))
        std::fill(s.image.pixels.begin(), s.image.pixels.end(), Color32{0, 0, 0, 255});
    else
        s.image = PixelImage(Screen::Width(), Screen::Height(), Color32{0, 0, 0, 255});
    s.stage = CanvasUpdateRegistry::StageCount();
    ++s.draws;
    auto cameras = Camera::AllCameras();
    std::stable_sort(cameras.begin(), cameras.end(),
                     [](const Camera* a, const Camera* b) { return a->Depth() < b->Depth(); });
    for (const Camera* c : cameras)
        if (!c->TargetTexture()) RenderCamera(*c, s.image);
    CanvasPass pass(s.image, Projector{});
    for (const auto& b : Batches(Canvas::RenderMode::ScreenSpaceOverlay, nullptr)) pass.DrawCanvas(*b.canvas);
    return s.image;
}

const PixelImage& UIRenderer::ScreenImage() {
    auto& s = Screen_();
    // A frame the render-frame interval skips shows the last drawn picture.
    const bool sameSize = s.image.width == Screen::Width() && s.image.height == Screen::Height();
    if (!RenderSettings::WillRenderThisFrame() && s.image.Valid() && sameSize) return s.image;
    if (s.stage != CanvasUpdateRegistry::StageCount() || s.image.width != Screen::Width() ||
        s.image.height != Screen::Height())
        return RenderScreenNow();
    return s.image;
}

long long UIRenderer::ScreenDrawCount() { return Screen_().draws; }

void UIRenderer::Blit(const PixelImage& src, PixelImage& dst, const Material* material, int pass) {
    if (!dst.Valid()) return;
    if (material && material->GetShader()) {
        auto& rules = TheRules().blit;
        const std::string& name = material->GetShader()->Name();
        auto it = rules.find({name, pass});
        if (it == rules.end()) it = rules.find({name, -1});
        if (it != rules.end()) {
            it->second(src, dst, *material);
            return;
        }
    }
    const int colorId = Shader::PropertyToID("_Color");
    const bool tinted = material && material->Properties().HasColor(colorId);
    const Color tint = tinted ? material->GetColor(colorId) : Color::White();
    const PixelImage copy = &src == &dst ? src : PixelImage{};
    const PixelImage& from = &src == &dst ? copy : src;
    for (int y = 0; y < dst.height; ++y)
        for (int x = 0; x < dst.width; ++x) {
            Color c = from.Valid() && from.width == dst.width && from.height == dst.height
                          ? from.At(x, y).ToColor()
                          : from.Sample((static_cast<float>(x) + 0.5f) / static_cast<float>(dst.width),
                                        (static_cast<float>(y) + 0.5f) / static_cast<float>(dst.height));
            if (!from.Valid()) c = Color::Clear();
            dst.At(x, y) = Color32::From(tinted ? c * tint : c);
        }
}

namespace {
std::vector<Graphics::InstancedDraw>& DrawJournal() {
    static std::vector<Graphics::InstancedDraw> draws;
    return draws;
}
}  // namespace

bool Graphics::DrawMeshInstanced(const std::shared_ptr<Mesh>& mesh, int submesh,
                                 const std::shared_ptr<Material>& material,
                                 const std::vector<Matrix4x4>& matrices, int count,
                                 const MaterialPropertyBlock* properties) {
    if (!mesh || !material || count < 0) return false;
    InstancedDraw draw;
    draw.mesh = mesh;
    draw.submesh = submesh;
    draw.material = material;
    const size_t n = std::min(matrices.size(), static_cast<size_t>(count));
    draw.matrices.assign(matrices.begin(), matrices.begin() + static_cast<std::ptrdiff_t>(n));
    if (properties) draw.properties = *properties;
    draw.frame = Time::FrameCount();
    DrawJournal().push_back(std::move(draw));
    return true;
}

const std::vector<Graphics::InstancedDraw>& Graphics::InstancedDraws() { return DrawJournal(); }
void Graphics::ClearInstancedDraws() { DrawJournal().clear(); }

void Graphics::Blit(const Object* src, RenderTexture* dst, const Material* material, int pass) {
    const PixelImage* from = src ? UIRenderer::PixelsOf(src) : &UIRenderer::ScreenImage();
    static const PixelImage kEmpty;
    if (!from) from = &kEmpty;
    PixelImage& to = dst ? dst->Pixels() : const_cast<PixelImage&>(UIRenderer::ScreenImage());
    UIRenderer::Blit(*from, to, material, pass);
}

void Camera::Render() {
    if (RenderTexture* t = TargetTexture()) {
        UIRenderer::RenderCamera(*this, t->Pixels());
    } else {
        UIRenderer::RenderCamera(*this, const_cast<PixelImage&>(UIRenderer::ScreenImage()));
    }
}

// ---- command lists -------------------------------------------------------------------------

void CommandBuffer::GetTemporaryRT(int id, int width, int height) {
    m_commands.push_back({Command::Kind::GetTemporary, id, width, height, -1, nullptr, {}});
}

void CommandBuffer::ReleaseTemporaryRT(int id) {
    m_commands.push_back({Command::Kind::Release, id, 0, 0, -1, nullptr, {}});
}

void CommandBuffer::Blit(RenderTargetIdentifier src, RenderTargetIdentifier dst,
                         std::shared_ptr<Material> material, int pass) {
    m_commands.push_back(
        {Command::Kind::Blit, 0, 0, 0, pass, std::move(material), {std::move(src), std::move(dst)}});
}

std::shared_ptr<RenderTexture> CommandBuffer::Temporary(int id) const {
    for (const auto& [k, t] : m_temporaries)
        if (k == id) return t;
    return nullptr;
}

void CommandBuffer::Execute() const {
    auto resolve = [this](const RenderTargetIdentifier& id) -> PixelImage* {
        if (const auto* b = std::get_if<BuiltinRenderTextureType>(&id.target)) {
            if (*b == BuiltinRenderTextureType::CurrentActive && RenderTexture::Active())
                return &RenderTexture::Active()->Pixels();
            return &const_cast<PixelImage&>(UIRenderer::ScreenImage());
        }
        if (const auto* n = std::get_if<int>(&id.target)) {
            auto t = Temporary(*n);
            return t ? &t->Pixels() : nullptr;
        }
        const auto& t = std::get<std::shared_ptr<RenderTexture>>(id.target);
        return t ? &t->Pixels() : nullptr;
    };
    for (const auto& c : m_commands) {
        switch (c.kind) {
            case Command::Kind::GetTemporary:
                if (!Temporary(c.id))
                    m_temporaries.emplace_back(c.id, RenderTexture::GetTemporary(c.width, c.height));
                break;
            case Command::Kind::Release:
                for (auto it = m_temporaries.begin(); it != m_temporaries.end(); ++it)
                    if (it->first == c.id) {
                        RenderTexture::ReleaseTemporary(it->second);
                        m_temporaries.erase(it);
                        break;
                    }
                break;
            case Command::Kind::Blit: {
                PixelImage* src = resolve(c.targets[0]);
                PixelImage* dst = resolve(c.targets[1]);
                static const PixelImage kEmpty;
                if (dst) UIRenderer::Blit(src ? *src : kEmpty, *dst, c.material.get(), c.pass);
                break;
            }
        }
    }
}

// ---- capture -------------------------------------------------------------------------------

std::shared_ptr<Texture2D> ScreenCapture::CaptureScreenshotAsTexture() {
    const PixelImage& screen = UIRenderer::ScreenImage();
    auto t = std::make_shared<Texture2D>("Screenshot", screen.width, screen.height);
    t->SetPixels32(screen.pixels);
    return t;
}

std::string ScreenCapture::CaptureScreenshot(const std::string& path) {
    return ImageCodec::WritePng(path, UIRenderer::ScreenImage());
}

}  // namespace Engine
