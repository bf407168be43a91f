#include "devtools/Noxum/CompiledExpression.hpp"

#include <iterator>

#include "devtools/Noxum/TypeOrNamespace.hpp"

namespace Noxum {

using namespace Reflection;
using namespace Syntax;

CompiledExpression::CompiledExpression(Evaluator& evaluator, ExpressionSyntax* root)
    : m_evaluator(evaluator), m_root(root) {}

std::size_t CompiledExpression::TreeStepCount() const {
    std::size_t n = 0;
    for (const auto& s : m_steps) n += s.kind == Step::Kind::Tree;
    return n;
}

EvaluationResult CompiledExpression::Evaluate() {
    // A call inside the line that evaluates this same line again gets the tree's evaluation.
    if (m_running) return m_evaluator.EvaluateExpression(m_root);
    if (!m_steps.empty() && m_generation == ResolutionGeneration()) return Run();
    // What a failed evaluation settled is as good as what a whole one did.
    EvaluationResult result;
    try {
        result = m_evaluator.EvaluateExpression(m_root);
    } catch (...) {
        Compile();
        throw;
    }
    Compile();
    return result;
}

void CompiledExpression::Compile() {
    m_steps.clear();
    m_generation = ResolutionGeneration();
    Emit(m_root);
    // Steps come after their arguments; the last one is the line's.
    for (auto& step : m_steps) step.sink = &m_steps[step.parent].args;
    m_steps.back().sink = &m_result;
}

bool CompiledExpression::Fold(ExpressionSyntax* node, Value& out) const {
    if (IsLiteral(node->Kind())) {
        out = static_cast<LiteralExpressionSyntax*>(node)->LiteralSyntaxToken->Value;
        return true;
    }
    if (node->Kind() != SyntaxType::UnaryExpression) return false;
    auto* unary = static_cast<UnaryExpressionSyntax*>(node);
    Value operand;
    if (unary->Operator->Kind() != SyntaxType::MinusToken || !Fold(unary->Operand, operand)) return false;
    // A null operand throws and other kinds look up an operator: the tree's code does both.
    return !operand.IsNull() && NegateNumber(operand, out);
}

bool CompiledExpression::IsStaticCall(InvocationExpressionSyntax* node) const {
    ExpressionSyntax* callee = node->Expression;
    if (callee->Symbol || !m_evaluator.StaticNameHolds(callee)) return false;
    const TypeOrNamespace* record = callee->TypeOrNamespace.get();
    return record && !record->IsEmpty() && record->HasTypes();
}

void CompiledExpression::Emit(ExpressionSyntax* node) {
    Step step;
    step.node = node;
    if (Fold(node, step.constant)) {
        step.kind = Step::Kind::Constant;
    } else if (node->Kind() == SyntaxType::IdentifierName) {
        const NodeResolution& r = node->Resolution;
        if (m_evaluator.Fresh(r) && r.Symbol && r.Symbol->Type() == SymbolType::Variable) {
            step.kind = Step::Kind::Variable;
            step.variable = std::static_pointer_cast<VariableSymbol>(r.Symbol);
        }
    } else if (node->Kind() == SyntaxType::InvocationExpression &&
               IsStaticCall(static_cast<InvocationExpressionSyntax*>(node))) {
        auto* call = static_cast<InvocationExpressionSyntax*>(node);
        ArgumentListSyntax* list = call->ParenthesisedArgumentList;
        std::vector<std::size_t> arguments;
        for (int i = 0; i < list->Count(); ++i) {
            Emit(list->Arguments[i]->Expression);
            arguments.push_back(m_steps.size() - 1);
        }
        for (std::size_t a : arguments) m_steps[a].parent = m_steps.size();
        step.kind = Step::Kind::StaticCall;
        Adopt(step);
    }
    m_steps.push_back(std::move(step));
}

// Takes the overload the tree chose at the call's node, if it is still the one its
// resolution would choose.
void CompiledExpression::Adopt(Step& step) const {
    auto* call = static_cast<InvocationExpressionSyntax*>(step.node);
    const NodeResolution& r = call->Resolution;
    if (m_generation != ResolutionGeneration() || !m_evaluator.Fresh(r) || !r.Method || !IsStaticCall(call))
        return;
    const auto& record = call->Expression->TypeOrNamespace;
    if (r.Record != record || r.MethodType != record->FirstType() ||
        r.MethodFlags != static_cast<int>(StaticFlags))
        return;
    step.method = r.Method;
    step.argTypes = r.ArgTypes;
    step.checked = false;
}

EvaluationResult CompiledExpression::Run() {
    m_running = true;
    struct Leave {
        CompiledExpression& self;
        bool done = false;
        ~Leave() {
            self.m_running = false;
            if (done) return;
            // After a throw: nothing a step held stays alive.
            self.m_result.clear();
            for (auto& s : self.m_steps) s.args.clear();
        }
    } leave{*this};
    bool withReturn = true;
    for (Step& step : m_steps) {
        switch (step.kind) {
            case Step::Kind::Constant:
                step.sink->push_back(step.constant);
                withReturn = true;
                break;
            case Step::Kind::Variable:
                if (m_generation == ResolutionGeneration()) {
                    step.sink->push_back(step.variable->Value);
                    withReturn = true;
                    break;
                }
                [[fallthrough]];
            case Step::Kind::Tree: {
                EvaluationResult r = m_evaluator.EvaluateExpression(step.node);
                step.sink->push_back(std::move(r.Value));
                withReturn = r.WithReturn;
                break;
            }
            case Step::Kind::StaticCall: {
                EvaluationResult r = Call(step);
                step.args.clear();  // the arguments live no longer than the call, as in the tree
                step.sink->push_back(std::move(r.Value));
                withReturn = r.WithReturn;
                break;
            }
        }
    }
    leave.done = true;
    EvaluationResult result{withReturn, std::move(m_result.back())};
    m_result.clear();
    return result;
}

EvaluationResult CompiledExpression::Call(Step& step) {
    // An argument holding a variable symbol (an out argument) fails the type comparison.
    if (!step.method || m_generation != ResolutionGeneration() || !SameArgTypes(step.argTypes, step.args)) {
        EvaluationResult r =
            m_evaluator.InvokeWithArguments(static_cast<InvocationExpressionSyntax*>(step.node), step.args);
        step.method = nullptr;
        Adopt(step);
        return r;
    }
    const MethodInfo& method = *step.method;
    if (!step.checked) {
        EvaluationResult r = m_evaluator.InvokeMethod(method, Value(), step.args);
        step.checked = true;
        return r;
    }
    // The checks depend on the types only (and the registry, whose generation is the same),
    // and these types passed them: straight to the body, defaults completed as Invoke does.
    for (size_t i = step.args.size(); i < method.Parameters.size(); ++i)
        step.args.push_back(method.Parameters[i].DefaultValue.value_or(Value()));
    Value result = method.Body(Value(), step.args);
    if (method.ReturnType == Types::Void()) return EvaluationResult::Void();
    return EvaluationResult::Of(std::move(result));
}

}  // namespace Noxum
