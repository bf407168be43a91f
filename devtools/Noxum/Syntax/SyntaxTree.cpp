#include "devtools/Noxum/Syntax/SyntaxTree.hpp"

#include "devtools/Noxum/NoxumException.hpp"
#include "devtools/Noxum/Reflection/Type.hpp"
#include "devtools/Noxum/Syntax/Parser.hpp"
#include "engine/Text/Utf16.hpp"

namespace Noxum::Syntax {

SyntaxTree::SyntaxTree(std::string_view text) : m_text(text), m_text16(Engine::Utf16::FromUtf8(text)) {}

std::unique_ptr<SyntaxTree> SyntaxTree::Parse(std::string_view text) {
    // Bytes bound the UTF-16 length from above, so a cheap check comes first.
    if (text.size() > MaxTextLength && Engine::Utf16::Length(text) > MaxTextLength)
        throw NoxumException("Syntax Error: line too long");
    auto tree = std::make_unique<SyntaxTree>(text);
    Parser parser(tree.get());
    tree->m_root = parser.ParseExpression();
    tree->m_tokens = parser.Tokens();
    return tree;
}

SyntaxNode* SyntaxTree::GetParent(const SyntaxNode* node) {
    if (!m_parentsBuilt) {
        m_parentsBuilt = true;
        m_parents[m_root] = nullptr;
        std::vector<SyntaxNode*> stack{m_root};
        while (!stack.empty()) {
            SyntaxNode* parent = stack.back();
            stack.pop_back();
            for (SyntaxNode* child : parent->GetChildren()) {
                m_parents[child] = parent;
                stack.push_back(child);
            }
        }
    }
    return m_parents.at(node);
}

SyntaxNode* SyntaxNode::Parent() const { return m_tree->GetParent(this); }

std::string SyntaxToken::ToString() const {
    return "(" + std::string(Syntax::ToString(m_type)) + ", " + Text + ", " +
           (Value.IsNull() ? "~" : Value.ToString()) + ")";
}

std::vector<const Reflection::Type*> ArgumentListSyntax::GetArgumentTypes() const {
    std::vector<const Reflection::Type*> out;
    for (int i = 0; i < Arguments.Count(); ++i) out.push_back(Arguments[i]->Expression->Value.GetType());
    return out;
}

std::vector<SyntaxNode*> ParenthesisedArgumentListSyntax::GetChildren() const {
    std::vector<SyntaxNode*> out{OpenParenToken};
    out.insert(out.end(), Arguments.GetWithSeparators().begin(), Arguments.GetWithSeparators().end());
    out.push_back(CloseParenToken);
    return out;
}

std::vector<SyntaxNode*> GenericArgumentListSyntax::GetChildren() const {
    std::vector<SyntaxNode*> out{OpenAngleBracketToken};
    out.insert(out.end(), Arguments.GetWithSeparators().begin(), Arguments.GetWithSeparators().end());
    out.push_back(CloseAngleBracketToken);
    return out;
}

GenericArgumentListSyntax* ConstructorExpressionSyntax::GenericArgumentList() const {
    if (!MethodExpression || MethodExpression->Type() != SyntaxType::GenericInvocationExpression)
        return nullptr;
    return static_cast<GenericInvocationExpressionSyntax*>(MethodExpression)->GenericArgumentList;
}

void ConstructorExpressionSyntax::ResolveGenericTypeName() {
    GenericArgumentListSyntax* generic = GenericArgumentList();
    ExpressionSyntax* type = TypeExpression();
    if (!generic || !type) return;
    IdentifierNameSyntax* name = nullptr;
    if (type->Type() == SyntaxType::IdentifierName)
        name = static_cast<IdentifierNameSyntax*>(type);
    else if (type->Type() == SyntaxType::MemberAccessExpression)
        name = static_cast<MemberAccessExpressionSyntax*>(type)->Name;
    if (name) name->SetText(name->Identifier->Text + "`" + std::to_string(generic->Count()));
}

}  // namespace Noxum::Syntax
