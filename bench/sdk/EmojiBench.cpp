// Emoji tagging of a 1 MB chat text (UTF-16: mostly plain text with emoji, joined
// sequences, selectors and skin tones) against copy-and-tag: one hand-written pass that
// copies the plain text and writes the same tags by the same rules, its output checked
// equal to ours in the run. Counters: ours_MBps, ref_MBps, ratio.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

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

// The floor: code points in one walk, each emoji item noted in text order (a surrogate, a
// joiner, a selector with the code point before it), then one pass writing the plain text
// and the tags (hex code points joined by "_" while items touch and continue a sequence).
struct Item {
    size_t at, end;
    int32_t point;
};

bool Continues(int32_t c) { return c == 0x200D || c == 0xFE0F || (c >= 0x1F3FB && c <= 0x1F3FF); }

void AppendHex(std::u16string& out, int32_t value) {
    char16_t digits[8];
    int n = 0;
    auto v = static_cast<uint32_t>(value);
    do {
        digits[n++] = u"0123456789ABCDEF"[v & 15];
        v >>= 4;
    } while (v);
    while (n) out += digits[--n];
}

std::u16string CopyAndTag(const std::u16string& text, std::vector<Item>& items) {
    items.clear();
    const size_t n = text.size();
    bool hasPending = false;
    Item pending{};
    size_t pendingSlot = 0;  // where the pending code point goes among the items, in text order
    for (size_t i = 0; i < n;) {
        const char16_t u = text[i];
        const bool surrogate = u >= 0xD800 && u <= 0xDFFF;
        const bool pair =
            u >= 0xD800 && u <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
        const Item cp{i, i + (pair ? 2 : 1), pair ? u * 1024 + text[i + 1] - 56613888 : u};
        if (surrogate) items.push_back(cp);
        if (cp.point == 0xFE0F) {
            if (hasPending) {
                const bool pendingSurrogate = text[pending.at] >= 0xD800 && text[pending.at] <= 0xDFFF;
                if (!pendingSurrogate)
                    items.insert(items.begin() + static_cast<std::ptrdiff_t>(pendingSlot), pending);
                items.push_back(cp);
                hasPending = false;
            } else {
                hasPending = true;
                pending = cp;
                pendingSlot = items.size();
            }
        } else if (cp.point == 0x200D) {
            items.push_back(cp);
        } else {
            hasPending = true;
            pending = cp;
            pendingSlot = surrogate ? items.size() - 1 : items.size();
        }
        i = cp.end;
    }
    if (items.empty()) return text;
    std::u16string out;
    out.reserve(n + n / 2);
    bool open = false;
    size_t textAt = 0;
    for (size_t k = 0; k < items.size(); ++k) {
        const Item& item = items[k];
        const bool joins =
            k > 0 && item.at == items[k - 1].end && (items[k - 1].point == 0x200D || Continues(item.point));
        if (open && joins) {
            out += u'_';
        } else {
            if (open) out += u']';
            if (textAt < item.at) out.append(text, textAt, item.at - textAt);
            out += u'[';
            open = true;
        }
        AppendHex(out, item.point);
        textAt = std::max(textAt, item.end);
        if (item.point != 0x200D && (k + 1 == items.size() || !Continues(items[k + 1].point))) {
            out += u']';
            open = false;
        }
    }
    if (open) out += u']';
    if (textAt < n) out.append(text, textAt, n - textAt);
    return out;
}

void BM_EmojiTagging(benchmark::State& state) {
    const std::u16string text = ChatText();
    std::vector<Item> items;
    if (CopyAndTag(text, items) != Zel::Foundation::ReplaceEmojiInStringWithTag(text, u"[", u"]", false)) {
        state.SkipWithError("the floor's output differs from ours");
        return;
    }
    const double megabytes = static_cast<double>(text.size() * 2) / 1e6;
    double oursNs = 0, refNs = 0;
    size_t sink = 0;
    for (auto _ : state) {
        auto t0 = ZelBench::Clock::now();
        const std::u16string out = Zel::Foundation::ReplaceEmojiInStringWithTag(text, u"[", u"]", false);
        auto t1 = ZelBench::Clock::now();
        const std::u16string floor = CopyAndTag(text, items);
        auto t2 = ZelBench::Clock::now();
        if (floor != out) state.SkipWithError("the floor's output differs from ours");
        sink += out.size() + floor.size();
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
