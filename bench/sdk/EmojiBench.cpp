// Emoji tagging of a 1 MB chat text (UTF-16: mostly plain text with emoji, joined
// sequences, selectors and skin tones) against a plain UTF-16 scan of the same text that
// only finds surrogates, joiners and selectors. Counters: ours_MBps, ref_MBps, ratio.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "BenchReport.hpp"
#include "sdk/core/Device/Foundation.hpp"

namespace {

std::u16string ChatText() {
    const std::u16string pieces[] = {u"hello there, ready for the raid? ",
                                     u"\U0001F600 ",
                                     u"\U0001F468\u200D\U0001F469 ",
                                     u"\u2764\uFE0F ",
                                     u"\U0001F44D\U0001F3FB ",
                                     u"meet at the castle gate at nine ",
                                     u"ok "};
    std::u16string text;
    size_t i = 0;
    while (text.size() * 2 < (1u << 20)) text += pieces[i++ % std::size(pieces)];
    return text;
}

void BM_EmojiTagging(benchmark::State& state) {
    const std::u16string text = ChatText();
    const double megabytes = static_cast<double>(text.size() * 2) / 1e6;
    double oursNs = 0, refNs = 0;
    size_t sink = 0;
    for (auto _ : state) {
        auto t0 = ZelBench::Clock::now();
        const std::u16string out = Zel::Foundation::ReplaceEmojiInStringWithTag(text, u"[", u"]", false);
        auto t1 = ZelBench::Clock::now();
        size_t found = 0;
        for (char16_t u : text) {
            found += (u >= 0xD800 && u <= 0xDFFF) || u == 0x200D || u == 0xFE0F;
        }
        auto t2 = ZelBench::Clock::now();
        sink += out.size() + found;
        oursNs += ZelBench::Ns(t1 - t0);
        refNs += ZelBench::Ns(t2 - t1);
    }
    benchmark::DoNotOptimize(sink);
    const double runs = static_cast<double>(state.iterations());
    state.counters["ours_MBps"] = oursNs > 0 ? megabytes * runs / (oursNs / 1e9) : 0;
    state.counters["ref_MBps"] = refNs > 0 ? megabytes * runs / (refNs / 1e9) : 0;
    state.counters["ratio"] = refNs > 0 ? oursNs / refNs : 0;
}
BENCHMARK(BM_EmojiTagging)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
