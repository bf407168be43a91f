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

// The negation of a 32-bit or 64-bit integer (wrapping) or of a float; false for other values.
bool NegateNumber(const Reflection::Value& value, Reflection::Value& out);
// Whether the values have these run-time types, one by one.
bool SameArgTypes(const std::vector<const Reflection::Type*>& kept,
                  const std::vector<Reflection::Value>& args);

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
    // The same into `values` (emptied first).
    void EvaluateArgumentList(Syntax::ArgumentListSyntax* list, std::vector<Reflection::Value>& values);
    EvaluationResult InvokeMethod(const Reflection::MethodInfo& method, const Reflection::Value& target,
                                  std::vector<Reflection::Value>& args);
    // The rest of a call whose arguments are evaluated already: the callee, the overload
    // choice and the call, as EvaluateInvocationExpression does them.
    EvaluationResult InvokeWithArguments(Syntax::InvocationExpressionSyntax* node,
                                         std::vector<Reflection::Value>& args);

    Context& GetContext() const { return m_context; }

private:
    friend class CompiledExpression;
    EvaluationResult CallWithArguments(Syntax::InvocationExpressionSyntax* node,
                                       std::vector<Reflection::Value>& args);
    EvaluationResult Dispatch(Syntax::ExpressionSyntax* node);
    // Whether what a node kept still holds (same generation, same context), and a fresh start.
    bool Fresh(const Syntax::NodeResolution& r) const {
        return r.Generation == Reflection::ResolutionGeneration() && r.Owner == &m_context;
    }
    void Renew(Syntax::NodeResolution& r, uint64_t generation) const;
    // Whether a name or member-access chain resolved to types or namespaces only (no value
    // read) still stands, so that evaluating it again would change nothing.
    bool StaticNameHolds(Syntax::ExpressionSyntax* node) const;

    Context& m_context;
    int m_nesting = 0;  // interpolation holes being evaluated
};

}  // namespace Noxum
