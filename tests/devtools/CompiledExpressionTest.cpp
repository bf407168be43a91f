#include <gtest/gtest.h>

#include "EvalSupport.hpp"
#include "devtools/Noxum/CompiledExpression.hpp"
#include "devtools/Noxum/Evaluator.hpp"
#include "devtools/Noxum/Reflection/Binding.hpp"

namespace {

using namespace NoxumTest;
using Noxum::Context;
using Noxum::Reflection::Value;

// The outcome as a text that tells types and errors apart: "<void>", "error: <message>" or
// the value's text and its type's name.
template <class F>
std::string Outcome(F&& evaluate) {
    try {
        const Noxum::EvaluationResult r = evaluate();
        if (!r.WithReturn) return "<void>";
        return r.ToString() + " : " +
               (r.Value.IsNull() ? std::string("null") : r.Value.GetType()->FullName());
    } catch (const std::exception& e) {
        return std::string("error: ") + e.what();
    }
}

// Each line, kept compiled while `x` changes type and the registry changes, gives what a
// freshly parsed tree gives, result and error alike; the lines of the calls and literals
// run as flat steps without the tree's code.
TEST(NoxumCompiledExpression, GivesTheTreesResultsAndErrors) {
    struct Later {};
    auto& late = Noxum::Reflection::Module::Get("Demo.Compiled", 1, 0, 0, "Demo");
    Context context("compiled");
    Reference(context);
    context.WithReference(late);
    context.SetVariable("p", Value(7));
    Noxum::Evaluator evaluator(context);

    struct Line {
        const char* text;
        bool flat;  // after the last round, every step runs without the tree's code
    };
    const std::vector<Line> lines = {
        {"Demo.Math.Calc.Add(Demo.Math.Calc.Mul(x, 3), -2)", true},  // the benchmark's line
        {"Demo.Math.Calc.Add(x)", true},                             // a default argument
        {"Demo.Math.Calc.Pick(x)", true},                            // overload by type
        // The last run fails in the second argument: the outer call, never reached, stays a tree step.
        {"Demo.Math.Calc.Mul(Demo.Math.Calc.Add(x), Demo.Math.Calc.OnlyFloat(x))", false},
        {"Demo.Math.Calc.Take(x)", true},
        {"Demo.Game.Player.Fail()", true},  // what the method throws
        {"Demo.Math.Calc.Nope(x)", true},
        {"Demo.Math.Calc.Add(x, -null)", false},
        {"- -3", true},
        {"-2147483648", true},
        {"-\"s\"", false},
        {"x", true},
        {"Demo.Math.Calc.Pick(x.Length)", false},
        {"Demo.Math.Nope.Add(1)", false},
        {"Demo.Compiled.Later.Twice(x)", true},  // registered before the last rounds
        {"Demo.Math.Calc.Pick(p)", true},
        {"Demo.Game.Player.Create(x).Level", false},
    };
    const std::vector<Value> xs = {Value(7), Value(7),          Value(1.5f), Value(std::string("abc")),
                                   Value(),  Value(int64_t{4}), Value(7)};

    for (const auto& line : lines) {
        context.SetVariable("x", xs.front());
        auto kept = Noxum::Syntax::SyntaxTree::Parse(line.text);
        Noxum::CompiledExpression compiled(evaluator, kept->Root());
        for (size_t round = 0; round < xs.size() + 2; ++round) {
            if (round < xs.size()) context.SetVariable("x", xs[round]);
            if (round == xs.size()) {
                // The registry changes under the kept line: a type, then a method of it.
                static bool registered = false;
                if (!registered) {
                    Noxum::Reflection::ClassBuilder<Later>(late, "Demo.Compiled.Later")
                        .StaticMethod("Twice", [](int32_t n) { return 2 * n; });
                    registered = true;
                }
                context.SetVariable("x", Value(21));
            }
            auto fresh = Noxum::Syntax::SyntaxTree::Parse(line.text);
            const std::string expected = Outcome([&] { return evaluator.EvaluateExpression(fresh->Root()); });
            // Twice: the second run takes the steps' own path for what the first one settled.
            EXPECT_EQ(Outcome([&] { return compiled.Evaluate(); }), expected)
                << line.text << " round " << round;
            EXPECT_EQ(Outcome([&] { return compiled.Evaluate(); }), expected)
                << line.text << " round " << round;
        }
        EXPECT_GT(compiled.StepCount(), 0u) << line.text;
        EXPECT_EQ(compiled.TreeStepCount() == 0, line.flat) << line.text;
    }
}

// A call inside a kept line that evaluates that same line again gets the same answer.
TEST(NoxumCompiledExpression, ALineEvaluatedAgainFromInsideItself) {
    struct Reenter {};
    static Noxum::CompiledExpression* self = nullptr;
    static int depth = 0;
    auto& module = Noxum::Reflection::Module::Get("Demo.Reenter", 1, 0, 0, "Demo");
    Noxum::Reflection::ClassBuilder<Reenter>(module, "Demo.Reenter.Calls")
        .StaticMethod("Inner", [](int32_t n) {
            if (depth++ == 0) n += self->Evaluate().Value.AsInt32();
            return n;
        });
    Context context("reenter");
    Reference(context);
    context.WithReference(module);
    Noxum::Evaluator evaluator(context);
    auto tree = Noxum::Syntax::SyntaxTree::Parse("Demo.Reenter.Calls.Inner(Demo.Math.Calc.Mul(2, 3))");
    Noxum::CompiledExpression compiled(evaluator, tree->Root());
    self = &compiled;
    for (int i = 0; i < 3; ++i) {
        depth = 0;
        EXPECT_EQ(compiled.Evaluate().Value.AsInt32(), 12);
    }
}

}  // namespace
