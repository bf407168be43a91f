// A 1 KB chat line with 20 emoji through the rich text (emoji tagging, markup, output text,
// glyph quads and the mesh stage: sprite corners, link boxes, underline, hand-over to the pack
// graphic), against the plain text generator laying out the same line, in the same run.
// Counters: "ratio_vs_ref" and "allocs_per_op" of ours after warm-up.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string>

#include "bench/support/CountingAllocator.hpp"
#include "core/Runtime/Localization/LocalizationMgr.hpp"
#include "core/Runtime/UI/Component/RichText/QvnRichText.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/Mesh.hpp"
#include "engine/UI/RectTransform.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// The using-declaration makes OnPopulateMesh callable from the benchmark, which can then time the
// mesh stage directly.
struct Probe : Qvn::UI::QvnRichText {
    using QvnRichText::OnPopulateMesh;
};

const char* const kEmoji[] = {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x82", "\xE2\x9D\xA4\xEF\xB8\x8F",
                              "\xF0\x9F\x91\x8D", "\xF0\x9F\x8E\x89"};
// The sprite pack is built from these tags, so an emoji added to kEmoji needs its tag here too.
const char* const kTags[] = {"1F600", "1F602", "2764_FE0F", "1F44D", "1F389"};

// Each pass adds 50 bytes of text and one emoji of 4 or 6 bytes. The loop stops at 944 bytes or
// more: 17 passes give 924, the 18th gives 980. Two emoji are still owed then, and the last loop
// adds them, for 988 bytes and exactly 20 emoji.
std::string ChatLine() {
    std::string line;
    int n = 0;
    while (line.size() < 1024 - 80) {
        line += "good game everyone, meet [-4#Captain] at the gate ";
        if (n < 20) line += kEmoji[n % 5];
        ++n;
    }
    for (; n < 20; ++n) line += kEmoji[n % 5];
    return line;
}

void BM_ChatLine(benchmark::State& state) {
    Engine::Log::SetConsole(false);
    Engine::Loop loop;
    auto root = Engine::SceneObject::Create("window");
    // The tree stays inactive until the pack, the graphic list, the font and the size are all set.
    root->SetActive(false);
    root->AddComponent<Engine::RectTransform>();
    root->AddComponent<Engine::Canvas>();
    auto* manager = root->AddComponent<Qvn::UI::QvnTextManager>();
    auto pack = std::make_shared<Qvn::UI::QvnSpriteAsset>();
    for (const char* tag : kTags) {
        Qvn::UI::SpriteInforGroup g;
        g.Tag = tag;
        g.ListSpriteInfor.push_back({1, tag, {}, {}, nullptr, tag, {{0, 0}, {0, 1}, {1, 1}, {1, 0}}});
        pack->listSpriteGroup.push_back(g);
    }
    auto* graphic =
        Engine::SceneObject::Create("pack0", root.get())->AddComponent<Qvn::UI::QvnSpriteGraphic>();
    graphic->MQvnSpriteAsset = pack;
    manager->m_spriteGraphics.emplace_back(graphic);
    auto label = Engine::SceneObject::Create("line", root.get());
    label->AddComponent<Engine::RectTransform>()->SetSizeDelta({600, 400});
    auto* text = label->AddComponent<Probe>();
    auto font = std::make_shared<Engine::FixedFont>();
    text->SetFont(font);
    text->SetFontSize(20);
    root->SetActive(true);
    const std::string line = ChatLine();
    text->SetText(line);
    Engine::VertexHelper vh, refVh;
    Engine::TextGenerator reference;
    // Taken from the label after its font and size are set, with the same 600 by 400 area, so both
    // sides lay out under equal settings.
    Engine::TextGenerationSettings settings = text->GetGenerationSettings({600, 400});
    double oursNs = 0, refNs = 0;
    long long allocs = 0;
    std::int64_t ops = 0, warm = 0;
    for (auto _ : state) {
        // Drops the cached layout, so that each iteration lays the text out again instead of
        // reusing the last result. It comes before the allocation count and the clock are read.
        text->CachedTextGenerator().Invalidate();
        const long long before = QvnBench::g_allocations.load();
        auto t0 = Clock::now();
        text->Rebuild();
        text->OnPopulateMesh(vh);
        auto t1 = Clock::now();
        // Read after t1, so the count covers Rebuild and OnPopulateMesh but not the reference's
        // work.
        const long long used = QvnBench::g_allocations.load() - before;
        reference.Invalidate();
        reference.Populate(line, settings);
        refVh.Clear();
        const auto& verts = reference.Verts();
        // Four vertices make a quad. Testing i + 3 keeps the reads in range for a short tail and
        // for an empty list, where size() - 3 would wrap around.
        for (std::size_t i = 0; i + 3 < verts.size(); i += 4) {
            Engine::UIVertex q[4] = {verts[i], verts[i + 1], verts[i + 2], verts[i + 3]};
            refVh.AddUIVertexQuad(q);
        }
        auto t2 = Clock::now();
        // Guards the comparison: a text that left emoji untagged would be doing less work than the
        // figures claim.
        if (text->SpriteTags().size() != 20) state.SkipWithError("not 20 sprites");
        benchmark::DoNotOptimize(vh);
        benchmark::DoNotOptimize(refVh);
        oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        refNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        // The first three iterations may still be growing buffers, so their allocations are left
        // out. Their times are kept, which is why times are divided by warm and allocations by
        // ops.
        if (++warm > 3) {
            allocs += used;
            ++ops;
        }
    }
    // With three iterations or fewer ops is 0, and dividing by 1 reports 0 allocations instead of
    // dividing by zero.
    const std::int64_t n = ops ? ops : 1;
    state.counters["ns_per_op"] = oursNs / static_cast<double>(warm);
    state.counters["ref_ns_per_op"] = refNs / static_cast<double>(warm);
    state.counters["ratio_vs_ref"] = refNs > 0 ? oursNs / refNs : 0;
    state.counters["allocs_per_op"] = static_cast<double>(allocs) / static_cast<double>(n);
    Engine::DestroyImmediate(root.get());
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = std::getenv("QVN_BENCH_SMOKE") != nullptr;
    auto* b = benchmark::RegisterBenchmark("RichText/ChatLine1KB20Emoji", BM_ChatLine);
    // Must stay above the three warm-up iterations: five leave two that count allocations.
    if (smoke) b->Iterations(5);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
