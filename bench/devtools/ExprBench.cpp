// The expression evaluator on a small arithmetic line, Calc.Add(Calc.Mul(x, 3), -2) over
// registered static methods, against the same computation in plain C++.
//   EvaluateLine: Context::Evaluate as the console runs it (lex, parse, evaluate, "ans").
//   EvaluateTree: the tree parsed once, only the evaluation repeated.
// Each iteration times a batch of both, so the ratio comes from the same run.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>

#include "devtools/Noxum/Context.hpp"
#include "devtools/Noxum/Evaluator.hpp"
#include "devtools/Noxum/Reflection/Binding.hpp"

namespace {

constexpr int Batch = 256;
constexpr const char* Line = "Bench.Calc.Add(Bench.Calc.Mul(x, 3), -2)";

struct Calc {};

[[gnu::noinline]] int32_t Add(int32_t a, int32_t b) { return a + b; }
[[gnu::noinline]] int32_t Mul(int32_t a, int32_t b) { return a * b; }

Noxum::Context& BenchContext() {
    static Noxum::Context& context = []() -> Noxum::Context& {
        using namespace Noxum::Reflection;
        auto& module = Module::Get("Bench", 1, 0, 0, "");
        ClassBuilder<Calc>(module, "Bench.Calc")
            .StaticMethod("Add", [](int32_t a, int32_t b) { return Add(a, b); })
            .StaticMethod("Mul", [](int32_t a, int32_t b) { return Mul(a, b); });
        auto& c = Noxum::Context::Create("bench", false);
        c.WithReference(module);
        c.SetVariable("x", Value(7));
        return c;
    }();
    return context;
}

template <class Ours>
void RunPair(benchmark::State& state, Ours ours) {
    using Clock = std::chrono::steady_clock;
    double oursNs = 0, refNs = 0;
    int64_t ops = 0;
    volatile int32_t x = 7;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int i = 0; i < Batch; ++i) ours();
        auto t1 = Clock::now();
        for (int i = 0; i < Batch; ++i) benchmark::DoNotOptimize(Add(Mul(x, 3), -2));
        auto t2 = Clock::now();
        oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        refNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        ops += Batch;
    }
    state.counters["ns_per_eval"] = oursNs / static_cast<double>(ops);
    state.counters["ref_ns_per_eval"] = refNs / static_cast<double>(ops);
    state.counters["ratio_vs_ref"] = refNs > 0 ? oursNs / refNs : 0;
    state.SetItemsProcessed(ops);
}

void BM_EvaluateLine(benchmark::State& state) {
    auto& context = BenchContext();
    if (context.Evaluate(Line).Value.AsInt32() != 19) {
        state.SkipWithError("wrong result");
        return;
    }
    RunPair(state, [&] { benchmark::DoNotOptimize(context.Evaluate(Line)); });
}

void BM_EvaluateTree(benchmark::State& state) {
    auto& context = BenchContext();
    Noxum::Evaluator evaluator(context);
    auto tree = Noxum::Syntax::SyntaxTree::Parse(Line);
    if (evaluator.EvaluateExpression(tree->Root()).Value.AsInt32() != 19) {
        state.SkipWithError("wrong result");
        return;
    }
    RunPair(state, [&] { benchmark::DoNotOptimize(evaluator.EvaluateExpression(tree->Root())); });
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = std::getenv("QVN_BENCH_SMOKE") != nullptr;
    auto* line = benchmark::RegisterBenchmark("Expr/EvaluateLine", BM_EvaluateLine);
    auto* tree = benchmark::RegisterBenchmark("Expr/EvaluateTree", BM_EvaluateTree);
    if (smoke) {
        line->Iterations(20);
        tree->Iterations(20);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
