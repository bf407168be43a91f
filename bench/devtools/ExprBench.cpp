// The expression evaluator on a small arithmetic line, Calc.Add(Calc.Mul(x, 3), -2) over
// registered static methods, against muParser on the same expression (Add and Mul defined
// as its functions calling the same C++ functions, x a variable, no constant folding) and
// against the same computation in plain C++.
//   EvaluateLine: the row that counts: Context::Evaluate, the console's path for every line
//                 typed (lex, parse, walk the tree, "ans"); muParser is given the text and
//                 evaluates it each time (SetExpr, Eval). Both answers are checked every time.
//   EvaluateTree: the line parsed and compiled once (CompiledExpression), only the
//                 evaluation repeated; muParser evaluates its parsed expression (bytecode).
//   EvaluateTreeWalk: the same, walking the parsed tree each time (Evaluator).
// Each iteration times a batch of all three, so the ratios come from the same run.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "devtools/Noxum/CompiledExpression.hpp"
#include "devtools/Noxum/Context.hpp"
#include "devtools/Noxum/Evaluator.hpp"
#include "devtools/Noxum/Reflection/Binding.hpp"

#ifdef QVN_HAVE_MUPARSER
#include <muParser.h>
#endif

namespace {

constexpr int Batch = 256;
constexpr const char* Line = "Bench.Calc.Add(Bench.Calc.Mul(x, 3), -2)";

struct Calc {};

[[gnu::noinline]] int32_t Add(int32_t a, int32_t b) { return a + b; }
[[gnu::noinline]] int32_t Mul(int32_t a, int32_t b) { return a * b; }
constexpr const char* MuLine = "Add(Mul(x, 3), -2)";

#ifdef QVN_HAVE_MUPARSER
double MuAdd(double a, double b) { return Add(static_cast<int32_t>(a), static_cast<int32_t>(b)); }
double MuMul(double a, double b) { return Mul(static_cast<int32_t>(a), static_cast<int32_t>(b)); }

struct MuExpr {
    double x = 7;
    mu::Parser parser;
    MuExpr() {
        parser.DefineFun("Add", MuAdd, false);
        parser.DefineFun("Mul", MuMul, false);
        parser.DefineVar("x", &x);
        parser.SetExpr(MuLine);
    }
};
#endif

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

// Times a batch of ours, of the reference (empty without muParser) and of plain C++.
template <class Ours, class Reference>
void RunTriple(benchmark::State& state, Ours ours, std::optional<Reference> reference) {
    using Clock = std::chrono::steady_clock;
    double oursNs = 0, refNs = 0, cppNs = 0;
    int64_t ops = 0;
    volatile int32_t x = 7;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int i = 0; i < Batch; ++i) ours();
        auto t1 = Clock::now();
        if (reference)
            for (int i = 0; i < Batch; ++i) (*reference)();
        auto t2 = Clock::now();
        for (int i = 0; i < Batch; ++i) benchmark::DoNotOptimize(Add(Mul(x, 3), -2));
        auto t3 = Clock::now();
        oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        refNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        cppNs += std::chrono::duration<double, std::nano>(t3 - t2).count();
        ops += Batch;
    }
    state.counters["ns_per_eval"] = oursNs / static_cast<double>(ops);
    state.counters["cpp_ns_per_eval"] = cppNs / static_cast<double>(ops);
    state.counters["ratio_vs_cpp"] = cppNs > 0 ? oursNs / cppNs : 0;
    if (reference) {
        state.counters["muparser_ns_per_eval"] = refNs / static_cast<double>(ops);
        state.counters["ratio_vs_muparser"] = refNs > 0 ? oursNs / refNs : 0;
    }
    state.SetItemsProcessed(ops);
}

#ifdef QVN_HAVE_MUPARSER
bool MuParserAgrees(MuExpr& mu) { return mu.parser.Eval() == 19.0; }
#endif

void BM_EvaluateLine(benchmark::State& state) {
    auto& context = BenchContext();
    if (context.Evaluate(Line).Value.AsInt32() != 19) {
        state.SkipWithError("wrong result");
        return;
    }
    bool wrong = false;
    auto ours = [&] { wrong |= context.Evaluate(Line).Value.AsInt32() != 19; };
#ifdef QVN_HAVE_MUPARSER
    MuExpr mu;
    if (!MuParserAgrees(mu)) {
        state.SkipWithError("muParser gives another result");
        return;
    }
    auto reference = [&] {
        mu.parser.SetExpr(MuLine);
        wrong |= mu.parser.Eval() != 19.0;
    };
    RunTriple(state, ours, std::optional(reference));
#else
    RunTriple(state, ours, std::optional<void (*)()>());
#endif
    if (wrong) state.SkipWithError("a side gave another result");
}

// Times `ours` (one evaluation of the line, giving 19) against muParser's Eval.
template <class Ours>
void RunAgainstMuParser(benchmark::State& state, Ours ours) {
    if (ours().Value.AsInt32() != 19) {
        state.SkipWithError("wrong result");
        return;
    }
    auto once = [&] { benchmark::DoNotOptimize(ours()); };
#ifdef QVN_HAVE_MUPARSER
    MuExpr mu;
    if (!MuParserAgrees(mu)) {
        state.SkipWithError("muParser gives another result");
        return;
    }
    auto reference = [&] { benchmark::DoNotOptimize(mu.parser.Eval()); };
    RunTriple(state, once, std::optional(reference));
#else
    RunTriple(state, once, std::optional<void (*)()>());
#endif
}

void BM_EvaluateTree(benchmark::State& state) {
    Noxum::Evaluator evaluator(BenchContext());
    auto tree = Noxum::Syntax::SyntaxTree::Parse(Line);
    Noxum::CompiledExpression compiled(evaluator, tree->Root());
    RunAgainstMuParser(state, [&] { return compiled.Evaluate(); });
}

void BM_EvaluateTreeWalk(benchmark::State& state) {
    Noxum::Evaluator evaluator(BenchContext());
    auto tree = Noxum::Syntax::SyntaxTree::Parse(Line);
    RunAgainstMuParser(state, [&] { return evaluator.EvaluateExpression(tree->Root()); });
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = std::getenv("QVN_BENCH_SMOKE") != nullptr;
    auto* line = benchmark::RegisterBenchmark("Expr/EvaluateLine", BM_EvaluateLine);
    auto* tree = benchmark::RegisterBenchmark("Expr/EvaluateTree", BM_EvaluateTree);
    auto* walk = benchmark::RegisterBenchmark("Expr/EvaluateTreeWalk", BM_EvaluateTreeWalk);
    if (smoke) {
        line->Iterations(20);
        tree->Iterations(20);
        walk->Iterations(20);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
