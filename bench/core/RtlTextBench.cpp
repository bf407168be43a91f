// Right-to-left fixing and emoji tagging against the plain work under them, in the same run:
//   Fix: a 1 KB Arabic paragraph (with a colour tag, a link and digits) through the whole fix
//     (tags balanced and kept whole, diacritics out and back, shaping, display order, tag
//     repair, UTF-8 both ways), against fribidi shaping and reordering the same text alone
//     (UTF-8 to code points, bidi types, levels, joining, shaping, line reordering, back).
//   Emoji: a 1 KB UTF-16 chat line with 20 emoji tagged, against a copy-and-tag floor: one
//     pass into a reserved output that copies plain units and writes each run of emoji units
//     (surrogate pairs, U+200D, U+FE0F) as "[0#" + its code points in hexadecimal joined by
//     "_" + "]".
#include <benchmark/benchmark.h>
#include <fribidi.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/Runtime/UI/Component/Emoji/Foundation.hpp"
#include "core/Runtime/UI/Component/RTL/RTLSupport.hpp"
#include "engine/Text/Utf16.hpp"

namespace {

using Clock = std::chrono::steady_clock;

void Report(benchmark::State& state, double oursNs, double refNs, std::int64_t ops) {
    state.counters["ns_per_op"] = oursNs / static_cast<double>(ops);
    state.counters["ref_ns_per_op"] = refNs / static_cast<double>(ops);
    state.counters["ratio_vs_ref"] = refNs > 0 ? oursNs / refNs : 0;
    state.SetItemsProcessed(ops);
}

std::string ArabicParagraph() {
    std::string p;
    int n = 0;
    while (p.size() < 1024) {
        p += n % 3 == 0 ? "<color=#3E9C1A>مرحبا بكم</color> " : "في اللعبة الجديدة ";
        p += std::to_string(100 + n);
        p += n % 4 == 0 ? " [-1#صديق] " : " لا تنسوا المهام اليومية، ";
        ++n;
    }
    return p;
}

std::string FribidiAlone(const std::string& text) {
    thread_local std::vector<FriBidiChar> str, map;
    thread_local std::vector<FriBidiCharType> types;
    thread_local std::vector<FriBidiBracketType> brackets;
    thread_local std::vector<FriBidiLevel> levels;
    thread_local std::vector<FriBidiArabicProp> joining;
    thread_local std::vector<FriBidiStrIndex> order;
    str.resize(text.size() + 1);
    const FriBidiStrIndex len = fribidi_charset_to_unicode(
        FRIBIDI_CHAR_SET_UTF8, text.data(), static_cast<FriBidiStrIndex>(text.size()), str.data());
    types.resize(len);
    brackets.resize(len);
    levels.resize(len);
    joining.resize(len);
    order.resize(len);
    fribidi_get_bidi_types(str.data(), len, types.data());
    fribidi_get_bracket_types(str.data(), len, types.data(), brackets.data());
    FriBidiParType base = FRIBIDI_PAR_RTL;
    if (!fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), len, &base, levels.data()))
        return {};
    fribidi_get_joining_types(str.data(), len, joining.data());
    fribidi_join_arabic(types.data(), len, levels.data(), joining.data());
    fribidi_shape(FRIBIDI_FLAGS_DEFAULT | FRIBIDI_FLAGS_ARABIC, levels.data(), len, joining.data(),
                  str.data());
    for (FriBidiStrIndex i = 0; i < len; ++i) order[i] = i;
    if (!fribidi_reorder_line(FRIBIDI_FLAG_REORDER_NSM, types.data(), len, 0, base, levels.data(), nullptr,
                              order.data()))
        return {};
    map.resize(len);
    for (FriBidiStrIndex i = 0; i < len; ++i) map[i] = str[order[i]];
    std::string out(static_cast<std::size_t>(len) * 4 + 1, '\0');
    out.resize(static_cast<std::size_t>(
        fribidi_unicode_to_charset(FRIBIDI_CHAR_SET_UTF8, map.data(), len, out.data())));
    return out;
}

void BM_FixParagraph(benchmark::State& state) {
    const std::string text = ArabicParagraph();
    double oursNs = 0, refNs = 0;
    std::int64_t ops = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        std::string ours = Qvn::UI::RTLSupport::Fix(text, false, true, true, true);
        auto t1 = Clock::now();
        std::string ref = FribidiAlone(text);
        auto t2 = Clock::now();
        benchmark::DoNotOptimize(ours);
        benchmark::DoNotOptimize(ref);
        oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        refNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        ++ops;
    }
    Report(state, oursNs, refNs, ops);
}

std::u16string ChatLine() {
    const char16_t* emoji[] = {u"\U0001F600", u"\u2764\uFE0F", u"\U0001F44D\U0001F3FD",
                               u"\U0001F468\u200D\U0001F469\u200D\U0001F467",
                               u"\U0001F3F3\uFE0F\u200D\U0001F308"};
    std::u16string line;
    int n = 0;
    while (line.size() * 2 < 1024 - 60) {
        line += u"well played, see you at the castle tonight ";
        if (n < 20) line += emoji[n % 5];
        ++n;
    }
    for (; n < 20; ++n) line += emoji[n % 5];
    return line;
}

// The floor: the same output for this line in one pass, with no code-point list.
void CopyAndTag(std::u16string_view text, std::u16string& out) {
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    out.clear();
    out.reserve(text.size() * 2);
    bool open = false, prevJoiner = false;
    for (std::size_t i = 0; i < text.size();) {
        const char16_t u = text[i];
        std::uint32_t cp;
        std::size_t len = 1;
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size()) {
            cp = 0x10000 + ((u - 0xD800u) << 10) + (text[i + 1] - 0xDC00u);
            len = 2;
        } else if (u == 0x200D || u == 0xFE0F || (i + 1 < text.size() && text[i + 1] == 0xFE0F)) {
            cp = u;  // a joiner, a selector, or the character a selector modifies
        } else {
            if (open) out.push_back(u']');
            open = false;
            out.push_back(u);
            ++i;
            continue;
        }
        const bool joins =
            open && (prevJoiner || cp == 0x200D || cp == 0xFE0F || (cp >= 0x1F3FB && cp <= 0x1F3FF));
        if (open && !joins) out.push_back(u']');
        out.append(joins ? u"_" : u"[0#");
        open = true;
        prevJoiner = cp == 0x200D;
        char16_t digits[8];
        int n = 0;
        do {
            digits[n++] = kHex[cp & 15];
            cp >>= 4;
        } while (cp);
        while (n) out.push_back(digits[--n]);
        i += len;
    }
    if (open) out.push_back(u']');
}

void BM_TagChatLine(benchmark::State& state) {
    const std::u16string line = ChatLine();
    std::u16string floor;
    CopyAndTag(line, floor);
    if (floor != Qvn::UI::Foundation::ReplaceEmojiInStringWithTag(line, u"[0#", u"]")) {
        state.SkipWithError("the floor does not give the same text");
        return;
    }
    double oursNs = 0, refNs = 0;
    std::int64_t ops = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        std::u16string ours = Qvn::UI::Foundation::ReplaceEmojiInStringWithTag(line, u"[0#", u"]");
        auto t1 = Clock::now();
        CopyAndTag(line, floor);
        auto t2 = Clock::now();
        benchmark::DoNotOptimize(ours);
        benchmark::DoNotOptimize(floor);
        oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        refNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        ++ops;
    }
    Report(state, oursNs, refNs, ops);
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = std::getenv("QVN_BENCH_SMOKE") != nullptr;
    auto* fix = benchmark::RegisterBenchmark("RTLFix/ArabicParagraph1KB", BM_FixParagraph);
    auto* tag = benchmark::RegisterBenchmark("EmojiTag/ChatLine1KB", BM_TagChatLine);
    if (smoke) {
        fix->Iterations(5);
        tag->Iterations(5);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
