#pragma once
// Gives a parsed line its meaning against the registered types and live objects: names,
// member access, calls with overload choice, generic calls, constructors, indexing,
// assignment, declarations, out arguments, usings, typeof, unary minus, the dump prefix
// and string interpolation. Each node's value (and, on names, its type-or-namespace record
// and symbol) is written back into the tree.
//
// The language has no loops and no recursion: evaluation visits each node of a bounded
// tree once, and string interpolation evaluates its holes as separate bounded lines, so no
// step budget is needed. Called methods run on the caller's thread.

#include <memory>
#include <string_view>
#include <vector>

#include "devtools/Noxum/EvaluationResult.hpp"
#include "devtools/Noxum/Syntax/SyntaxTree.hpp"
#include "devtools/Noxum/TypeExtensions.hpp"

namespace Noxum {

class Context;

class Evaluator {
public:
    explicit Evaluator(Context& context) : m_context(context) {}

    // Void and no tree for an empty text; otherwise parses into a new tree and evaluates
    // its root. Throws NoxumException (or what a called method threw).
    EvaluationResult Evaluate(std::string_view text, std::unique_ptr<Syntax::SyntaxTree>& tree);
    EvaluationResult EvaluateExpression(Syntax::ExpressionSyntax* node);

    EvaluationResult EvaluateIdentifierNameExpression(Syntax::IdentifierNameSyntax* node);
    EvaluationResult EvaluateMemberAccessExpression(Syntax::MemberAccessExpressionSyntax* node);
    EvaluationResult EvaluateInvocationExpression(Syntax::InvocationExpressionSyntax* node);
    EvaluationResult EvaluateGenericInvocationExpression(Syntax::GenericInvocationExpressionSyntax* node);
    EvaluationResult EvaluateConstructorExpression(Syntax::ConstructorExpressionSyntax* node);
    EvaluationResult EvaluateIndexAccessExpression(Syntax::IndexAccessExpressionSyntax* node);
    EvaluationResult EvaluateAssignmentExpression(Syntax::AssignmentExpressionSyntax* node);
    EvaluationResult EvaluateDeclarationExpression(Syntax::DeclarationExpressionSyntax* node);
    EvaluationResult EvaluateOutExpression(Syntax::OutExpressionSyntax* node);
    EvaluationResult EvaluateUsingExpression(Syntax::UsingExpressionSyntax* node);
    EvaluationResult EvaluateTypeOfExpression(Syntax::TypeOfExpressionSyntax* node);
    EvaluationResult EvaluateUnaryExpression(Syntax::UnaryExpressionSyntax* node);
    EvaluationResult EvaluateMinusUnaryExpression(Syntax::UnaryExpressionSyntax* node);
    EvaluationResult EvaluateBackquoteUnaryExpression(Syntax::UnaryExpressionSyntax* node);
    EvaluationResult EvaluateStringInterpolationExpression(Syntax::StringInterpolationExpressionSyntax* node);

    std::vector<Reflection::Value> EvaluateArgumentList(Syntax::ArgumentListSyntax* list);
    EvaluationResult InvokeMethod(const Reflection::MethodInfo& method, const Reflection::Value& target,
                                  std::vector<Reflection::Value>& args);

private:
    Context& m_context;
    int m_nesting = 0;  // interpolation holes being evaluated
};

}  // namespace Noxum
