#include "TreePrinter.hpp"

namespace NoxumTest {

using namespace Noxum::Syntax;

namespace {

std::string Args(const ArgumentListSyntax* list) {
    std::string out;
    for (int i = 0; i < list->Count(); ++i) out += " " + PrintTree(list->Arguments[i]->Expression);
    return out;
}

std::string OrNone(const SyntaxNode* node) { return node ? PrintTree(node) : "none"; }

}  // namespace

std::string PrintTree(const SyntaxNode* node) {
    switch (node->Type()) {
        case SyntaxType::IdentifierName:
            return static_cast<const IdentifierNameSyntax*>(node)->Identifier->Text;
        case SyntaxType::KeywordExpression:
            return static_cast<const KeywordExpressionSyntax*>(node)->KeywordToken->Text;
        case SyntaxType::MemberAccessExpression: {
            auto* n = static_cast<const MemberAccessExpressionSyntax*>(node);
            return "(. " + PrintTree(n->Expression) + " " + n->Name->Identifier->Text + ")";
        }
        case SyntaxType::InvocationExpression: {
            auto* n = static_cast<const InvocationExpressionSyntax*>(node);
            return "(call " + PrintTree(n->Expression) + Args(n->ParenthesisedArgumentList) + ")";
        }
        case SyntaxType::GenericInvocationExpression: {
            auto* n = static_cast<const GenericInvocationExpressionSyntax*>(node);
            std::string generic = Args(n->GenericArgumentList);
            if (!generic.empty()) generic.erase(0, 1);
            return "(gcall " + PrintTree(n->Expression) + " <" + generic + ">" +
                   Args(n->ParenthesisedArgumentList) + ")";
        }
        case SyntaxType::IndexAccessExpression: {
            auto* n = static_cast<const IndexAccessExpressionSyntax*>(node);
            return "([] " + PrintTree(n->Expression) + " " + PrintTree(n->Key) + " " +
                   n->CloseSquareBracket->Text + ")";
        }
        case SyntaxType::AssignmentExpression: {
            auto* n = static_cast<const AssignmentExpressionSyntax*>(node);
            return "(= " + PrintTree(n->Left) + " " + PrintTree(n->Right) + ")";
        }
        case SyntaxType::UnaryExpression: {
            auto* n = static_cast<const UnaryExpressionSyntax*>(node);
            return "(" + n->Operator->Text + " " + PrintTree(n->Operand) + ")";
        }
        case SyntaxType::StringInterpolationExpression:
            return "($ " +
                   OrNone(static_cast<const StringInterpolationExpressionSyntax*>(node)->StringLiteral) + ")";
        case SyntaxType::OutExpression:
            return "(out " + PrintTree(static_cast<const OutExpressionSyntax*>(node)->Identifier) + ")";
        case SyntaxType::ConstructorExpression:
            return "(new " + OrNone(static_cast<const ConstructorExpressionSyntax*>(node)->MethodExpression) +
                   ")";
        case SyntaxType::TypeOfExpression:
            return "(typeof " + PrintTree(static_cast<const TypeOfExpressionSyntax*>(node)->TypeExpression) +
                   ")";
        case SyntaxType::DeclarationExpression:
            return "(var " +
                   OrNone(static_cast<const DeclarationExpressionSyntax*>(node)->AssignmentExpression) + ")";
        case SyntaxType::UsingExpression:
            return "(using " + PrintTree(static_cast<const UsingExpressionSyntax*>(node)->Expression) + ")";
        default:  // literals
            return static_cast<const LiteralExpressionSyntax*>(node)->LiteralSyntaxToken->Text;
    }
}

}  // namespace NoxumTest
