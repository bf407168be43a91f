#pragma once
// A parsed line evaluated again and again (a watch, a benchmark) without walking its tree:
// after one evaluation of the tree, the parts whose meaning that evaluation settled become a
// flat list of steps over a value stack, in the order the tree evaluates them. Literals are
// kept as constants (negated numbers folded), variables as their symbols, static method
// calls through type names as the chosen overload (chosen again when the argument types
// change). Every other node is evaluated by the tree's own code where it sits.
//
// Results and errors are the tree's: a step whose resolution may have changed (the
// registry's generation moved, other argument types) hands its node to the evaluator, and
// a line whose resolutions are out of date is evaluated through its tree and compiled
// again. Unlike the tree evaluation, the steps write no values or records into the nodes.

#include <memory>
#include <vector>

#include "devtools/Noxum/EvaluationResult.hpp"
#include "devtools/Noxum/Evaluator.hpp"
#include "devtools/Noxum/Symbol.hpp"

namespace Noxum {

class CompiledExpression {
public:
    // `root` must outlive this; nothing is evaluated until the first Evaluate.
    CompiledExpression(Evaluator& evaluator, Syntax::ExpressionSyntax* root);

    // What evaluator.EvaluateExpression(root) gives.
    EvaluationResult Evaluate();

    // Steps in the flat form (0 until the first evaluation), and how many of them hand a node
    // to the tree's code (tests).
    std::size_t StepCount() const { return m_steps.size(); }
    std::size_t TreeStepCount() const;

private:
    struct Step {
        enum class Kind { Constant, Variable, StaticCall, Tree } kind = Kind::Tree;
        Syntax::ExpressionSyntax* node = nullptr;
        // Where the value goes: the arguments of the call it is an argument of, or the result.
        std::size_t parent = 0;
        std::vector<Reflection::Value>* sink = nullptr;
        Reflection::Value constant;                // Constant
        std::shared_ptr<VariableSymbol> variable;  // Variable
        Reflection::MethodPtr method;              // StaticCall: the overload for argTypes
        std::vector<const Reflection::Type*> argTypes;
        bool checked = false;                 // a call with argTypes passed the method's checks
        std::vector<Reflection::Value> args;  // the call's arguments while it runs
    };

    void Compile();
    void Emit(Syntax::ExpressionSyntax* node);
    bool Fold(Syntax::ExpressionSyntax* node, Reflection::Value& out) const;
    bool IsStaticCall(Syntax::InvocationExpressionSyntax* node) const;
    void Adopt(Step& step) const;
    EvaluationResult Run();
    EvaluationResult Call(Step& step);

    Evaluator& m_evaluator;
    Syntax::ExpressionSyntax* m_root;
    uint64_t m_generation = 0;  // the registry's generation the steps were made in
    bool m_running = false;
    std::vector<Step> m_steps;
    std::vector<Reflection::Value> m_result;
};

}  // namespace Noxum
