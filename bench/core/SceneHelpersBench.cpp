// Scene helpers against the plain work they wrap, measured in the same run:
//   FindChildByPath (fuzzy): paths that leave out the top level on a 10,000-node tree, so
//     the exact lookup fails and the walk searches below. Reported as an absolute figure:
//     a lookup of the full paths in a prebuilt map does none of the walk's work, so it is
//     printed beside it (map_lookup_ns) and no ratio is drawn.
//   SplitBattleLogText: a 4 KB coloured log split at a width, against summing the same
//     advances alone (the decode and advance calls without the line building).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/Runtime/Debug/D.hpp"
#include "core/Runtime/Scene/Common.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Text/Utf16.hpp"
#include "engine/UI/Font.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using Engine::SceneObject;

void Report(benchmark::State& state, double oursNs, double refNs, std::int64_t ops) {
    state.counters["ns_per_op"] = oursNs / static_cast<double>(ops);
    state.counters["ref_ns_per_op"] = refNs / static_cast<double>(ops);
    state.counters["ratio_vs_ref"] = refNs > 0 ? oursNs / refNs : 0;
    state.SetItemsProcessed(ops);
}

// For a reference that does not do the same work: the absolute figure, the other for context.
void ReportAbsolute(benchmark::State& state, double oursNs, double otherNs, const char* otherName,
                    std::int64_t ops) {
    state.counters["ns_per_op"] = oursNs / static_cast<double>(ops);
    state.counters[otherName] = otherNs / static_cast<double>(ops);
    state.SetItemsProcessed(ops);
}

// 10 top nodes, each with 10 children, each with 10, each with 10: 11,110 nodes.
struct Tree {
    std::shared_ptr<SceneObject> root = SceneObject::Create("root");
    std::unordered_map<std::string, SceneObject*> fullPaths;
    std::vector<std::string> fuzzyQueries;  // without the top level
    std::vector<std::string> fullQueries;
    Tree() {
        for (int a = 0; a < 10; ++a) {
            auto* na = SceneObject::Create("a" + std::to_string(a), root.get()).get();
            for (int b = 0; b < 10; ++b) {
                auto* nb = SceneObject::Create("b" + std::to_string(a * 10 + b), na).get();
                for (int c = 0; c < 10; ++c) {
                    auto* nc = SceneObject::Create("c" + std::to_string((a * 10 + b) * 10 + c), nb).get();
                    for (int d = 0; d < 10; ++d) {
                        const std::string name = "d" + std::to_string(((a * 10 + b) * 10 + c) * 10 + d);
                        auto* nd = SceneObject::Create(name, nc).get();
                        const std::string tail = nb->Name() + "/" + nc->Name() + "/" + name;
                        fullPaths[na->Name() + "/" + tail] = nd;
                        if (d == 7 && c % 3 == 0) {
                            fuzzyQueries.push_back(tail);
                            fullQueries.push_back(na->Name() + "/" + tail);
                        }
                    }
                }
            }
        }
    }
};

void BM_FindChildByPathFuzzy(benchmark::State& state) {
    Engine::Loop loop;
    Qvn::D::SetEnable(false);
    Tree tree;
    double oursNs = 0, refNs = 0;
    std::int64_t ops = 0;
    size_t next = 0;
    for (auto _ : state) {
        const size_t q = next++ % tree.fuzzyQueries.size();
        auto t0 = Clock::now();
        auto* found = Qvn::Common::FindChildByPath(tree.root.get(), tree.fuzzyQueries[q]);
        auto t1 = Clock::now();
        auto it = tree.fullPaths.find(tree.fullQueries[q]);
        auto t2 = Clock::now();
        if (found != it->second) state.SkipWithError("different nodes found");
        benchmark::DoNotOptimize(found);
        oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        refNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        ++ops;
    }
    ReportAbsolute(state, oursNs, refNs, "map_lookup_ns", ops);
}

std::string FourKilobyteLog() {
    std::string log;
    int n = 0;
    while (log.size() < 4096) {
        log += "<color=#ff";
        log += std::to_string(n % 10);
        log += "000>Hero</color> 对 哥布林 造成 <b>";
        log += std::to_string(1000 + n * 37);
        log += "</b> damage; ";
        ++n;
    }
    return log;
}

void BM_SplitBattleLogText(benchmark::State& state) {
    Engine::Loop loop;
    Engine::FixedFont font;
    const std::string log = FourKilobyteLog();
    auto advance = [&font](char32_t cp) { return font.Advance(cp, 20); };
    double oursNs = 0, refNs = 0;
    std::int64_t ops = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        auto lines = Qvn::Common::SplitBattleLogText(300, log, advance);
        auto t1 = Clock::now();
        float sum = 0;
        bool inTag = false;
        for (size_t pos = 0; pos < log.size();) {
            const char32_t cp = Engine::Utf16::DecodeNext(log, pos);
            if (cp == '<') inTag = true;
            if (!inTag) sum += advance(cp);
            if (cp == '>') inTag = false;
        }
        auto t2 = Clock::now();
        benchmark::DoNotOptimize(lines);
        benchmark::DoNotOptimize(sum);
        oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        refNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        ++ops;
    }
    Report(state, oursNs, refNs, ops);
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = std::getenv("QVN_BENCH_SMOKE") != nullptr;
    auto* find = benchmark::RegisterBenchmark("FindChildByPath/Fuzzy10k", BM_FindChildByPathFuzzy);
    auto* split = benchmark::RegisterBenchmark("SplitBattleLogText/4KB", BM_SplitBattleLogText);
    if (smoke) {
        find->Iterations(5);
        split->Iterations(5);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
