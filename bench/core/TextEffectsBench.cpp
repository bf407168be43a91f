// Text effects and duration texts against the plain work under them, in the same run:
//   Truncate: 1 KB of rich text (tags, words, bracket groups) walked by
//     TruncateStringWithLength at a width it never reaches, against summing the display
//     widths of the same UTF-16 units (the same UTF-8 decoding, no tags or groups).
//   ShortDuration: GetFormatTimeAdaptByDayShort over a spread of durations, against
//     fmt::format of the same numbers and unit words.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/Runtime/Debug/D.hpp"
#include "core/Runtime/Localization/LocalizationMgr.hpp"
#include "core/Runtime/UI/Helper/UIHelper.hpp"
#include "engine/Log.hpp"
#include "engine/Text/Utf16.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using Qvn::UI::UIHelper;

// Takes totals over the whole run and divides them by ops, which must not be zero. 6,000 ns
// against 3,000 ns over 10 operations gives 600, 300 and a ratio of 2. The library's own time and
// item rate cover both sides and the checks, so the counters are the figures to compare.
void Report(benchmark::State& state, double oursNs, double refNs, std::int64_t ops) {
    state.counters["ns_per_op"] = oursNs / static_cast<double>(ops);
    state.counters["ref_ns_per_op"] = refNs / static_cast<double>(ops);
    state.counters["ratio_vs_ref"] = refNs > 0 ? oursNs / refNs : 0;
    state.SetItemsProcessed(ops);
}

// The pieces vary with n: even passes add a bracket group and odd ones a colour tag, while every
// third pass ends in Chinese text instead of a bold word. Only whole pieces are added, so the text
// passes 1,024 bytes with its tags closed.
std::string RichKilobyte() {
    std::string t;
    int n = 0;
    while (t.size() < 1024) {
        t += n % 2 ? "<color=#FFDC61FF>Gold</color> x" : "Reward [0#1F600] for ";
        t += std::to_string(100 + n);
        t += n % 3 ? " <b>today</b>, " : " 奖励 ";
        ++n;
    }
    return t;
}

void BM_Truncate(benchmark::State& state) {
    const std::string text = RichKilobyte();
    std::string ret;
    double oursNs = 0, refNs = 0;
    std::int64_t ops = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        // The limit is 1,048,576, far above what about 1 KB of text can need, so the whole string
        // is walked. A true result would mean an early stop and a meaningless time, hence the
        // error below.
        const bool cut = UIHelper::TruncateStringWithLength(text, 1 << 20, ret);
        auto t1 = Clock::now();
        float sum = 0;
        // The conversion to UTF-16 is inside the reference's time on purpose, as decoding is part
        // of the work compared.
        for (char16_t u : Engine::Utf16::FromUtf8(text)) sum += UIHelper::DisplayLen(u);
        auto t2 = Clock::now();
        if (cut) state.SkipWithError("the text was cut");
        benchmark::DoNotOptimize(ret);
        benchmark::DoNotOptimize(sum);
        oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        refNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        ++ops;
    }
    Report(state, oursNs, refNs, ops);
}

void BM_ShortDuration(benchmark::State& state) {
    Qvn::D::SetEnable(false);
    // One duration for each branch of the reference below: 7 s, 1 min 1 s, exactly 1 h, 1 h 2 min
    // 5 s, 1 day 1 h 1 min 1 s, and exactly 3 days.
    const std::vector<int64_t> durations = {7000, 61000, 3600000, 3725000, 90061000, 86400000 * 3LL};
    // The unit words the formatter reads (no table loaded: each key stands for itself).
    const std::string day = Qvn::Localization::LocalizationMgr::Get("LC_MENU_time_day");
    // The words are fetched once, before the loop, so the reference time holds only arithmetic and
    // formatting.
    const std::string hour = Qvn::Localization::LocalizationMgr::Get("LC_MENU_time_hour");
    const std::string minute = Qvn::Localization::LocalizationMgr::Get("LC_MENU_time_minute");
    const std::string second = Qvn::Localization::LocalizationMgr::Get("LC_MENU_time_second");
    double oursNs = 0, refNs = 0;
    std::int64_t ops = 0;
    std::size_t i = 0;
    for (auto _ : state) {
        const int64_t ms = durations[i++ % durations.size()];
        auto t0 = Clock::now();
        std::string ours = UIHelper::GetFormatTimeAdaptByDayShort(ms);
        auto t1 = Clock::now();
        // Days are not wrapped, the smaller units are. 90,061,000 ms gives d = 1, h = 25 % 24 = 1,
        // m = 1 and s = 1. At most the two largest units are written, so that text has days and
        // hours only. Days have no padding, the others have two digits.
        const int64_t d = ms / 86400000, h = ms / 3600000 % 24, m = ms / 60000 % 60, s = ms / 1000 % 60;
        std::string ref;
        if (d >= 1)
            ref = h >= 1 ? fmt::format("{}{}{:02}{}", d, day, h, hour) : fmt::format("{}{}", d, day);
        else if (h >= 1)
            ref =
                m >= 1 ? fmt::format("{:02}{}{:02}{}", h, hour, m, minute) : fmt::format("{:02}{}", h, hour);
        else if (m >= 1)
            ref = fmt::format("{:02}{}{:02}{}", m, minute, s, second);
        else
            ref = fmt::format("{:02}{}", s, second);
        auto t2 = Clock::now();
        // Any difference in padding, unit choice or wording fails the run, so both sides are known
        // to build the same text.
        if (ours != ref) state.SkipWithError("different texts");
        benchmark::DoNotOptimize(ours);
        benchmark::DoNotOptimize(ref);
        oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        refNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        ++ops;
    }
    Report(state, oursNs, refNs, ops);
}

}  // namespace

int main(int argc, char** argv) {
    // Turned off here once for both benchmarks, before either is run.
    Engine::Log::SetConsole(false);
    const bool smoke = std::getenv("QVN_BENCH_SMOKE") != nullptr;
    auto* truncate = benchmark::RegisterBenchmark("Truncate/RichText1KB", BM_Truncate);
    auto* duration = benchmark::RegisterBenchmark("ShortDuration/AdaptByDay", BM_ShortDuration);
    if (smoke) {
        truncate->Iterations(5);
        // Five iterations take the first five durations; the three-day one is reached only in
        // longer runs.
        duration->Iterations(5);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
