// Populating a 1 KB wrapped paragraph with the HarfBuzz font, against hb_shape of the same
// lines alone, populate by populate in the same run (counter "ratio" = ours / hb_shape: a
// share, not a fair floor: the shaping leaves out the line breaking and the quads), and
// allocations per populate after warm-up.
#include <benchmark/benchmark.h>
#include <hb.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "bench/support/CountingAllocator.hpp"
#include "engine/Log.hpp"
#include "engine/Text/Utf16.hpp"
#include "engine/UI/OutlineFont.hpp"
#include "engine/UI/TextGenerator.hpp"

namespace {

const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string Paragraph() {
    std::string p;
    const char* words[] = {"The",  "quick", "brown",  "fox",  "jumps",  "over", "the",    "lazy",
                           "dog;", "AVA",   "Tokyo,", "Wavy", "waters", "kern", "nicely."};
    for (int i = 0; p.size() < 1024; ++i) {
        p += words[i % 15];
        p += ' ';
    }
    p.resize(1024);
    return p;
}

double NowNs() {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void BM_PopulateParagraph(benchmark::State& state) {
    Engine::Log::SetConsole(false);
    std::string error;
    auto font = Engine::OutlineFont::LoadFile(kFont, &error);
    if (!font) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::string text = Paragraph();
    Engine::TextGenerationSettings s;
    s.font = font.get();
    s.fontSize = 20;
    s.generationExtents = {600, 2000};
    s.verticalOverflow = Engine::VerticalWrapMode::Overflow;
    Engine::TextGenerator gen;
    for (int i = 0; i < 3; ++i) {
        gen.Invalidate();
        gen.Populate(text, s);
    }
    // The reference shapes the same lines with hb_shape alone: it leaves out the line
    // breaking and the glyph quads (no fair floor for those here; the ratio says how much
    // of ours the shaping is).
    std::ifstream f(kFont, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    hb_blob_t* blob = hb_blob_create(bytes.data(), static_cast<unsigned>(bytes.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* hf = hb_font_create(face);
    hb_font_set_scale(hf, 20 * 64, 20 * 64);
    hb_buffer_t* buf = hb_buffer_create();
    std::vector<std::pair<int, int>> lines;
    const auto& li = gen.Lines();
    const std::u16string u16 = Engine::Utf16::FromUtf8(text);
    for (std::size_t i = 0; i < li.size(); ++i)
        lines.emplace_back(li[i].startCharIdx,
                           i + 1 < li.size() ? li[i + 1].startCharIdx : static_cast<int>(u16.size()));
    double ours = 0, ref = 0;
    long long n = 0, allocs = 0;
    // Populate by populate, ours then the shaping, so that both see the same load.
    for (auto _ : state) {
        const long long before = QvnBench::g_allocations.load();
        const double start = NowNs();
        gen.Invalidate();
        gen.Populate(text, s);
        const double mid = NowNs();
        allocs += QvnBench::g_allocations.load() - before;
        for (const auto& [a, b] : lines) {
            hb_buffer_clear_contents(buf);
            hb_buffer_add_utf16(buf, reinterpret_cast<const uint16_t*>(u16.data()),
                                static_cast<int>(u16.size()), a, b - a);
            hb_buffer_guess_segment_properties(buf);
            hb_shape(hf, buf, nullptr, 0);
            benchmark::DoNotOptimize(hb_buffer_get_length(buf));
        }
        ours += mid - start;
        ref += NowNs() - mid;
        ++n;
    }
    hb_buffer_destroy(buf);
    hb_font_destroy(hf);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    state.counters["ours_us"] = ours / static_cast<double>(n) / 1000;
    state.counters["hb_shape_us"] = ref / static_cast<double>(n) / 1000;
    state.counters["ratio"] = ours / ref;
    state.counters["allocs/populate"] = static_cast<double>(allocs) / static_cast<double>(n);
    state.counters["lines"] = static_cast<double>(lines.size());
}
BENCHMARK(BM_PopulateParagraph)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
