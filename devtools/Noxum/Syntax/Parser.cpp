/*
 * Reads the whole line into tokens, then builds the expression tree from them in one forward pass.
 * ParseExpression takes a term from ParseTerm, finishes a leading keyword through CompleteKeyword,
 * and wraps the result in further nodes as long as the next token continues it. The methods share
 * one read index that EatToken alone moves, and it never goes back. Children are finished before
 * their parent because Make takes the parent's height from them; argument lists, filled after they
 * are made, get theirs in ParseArguments.
 */
#include "devtools/Noxum/Syntax/Parser.hpp"

#include <algorithm>

#include "devtools/Noxum/NoxumException.hpp"
#include "devtools/Noxum/Syntax/Lexer.hpp"
#include "devtools/Noxum/Syntax/SyntaxTree.hpp"

namespace Noxum::Syntax {

namespace {

[[noreturn]] void TooDeep() { throw NoxumException("Syntax Error: expression nested too deeply"); }

}  // namespace

// Lexes to the end before any parsing, so a lexical error anywhere in the line is thrown from
// here. EndOfFile is stored before the loop ends, so m_tokens is never empty, which PeekToken's
// back() relies on.
Parser::Parser(SyntaxTree* tree) : m_tree(tree) {
    Lexer lexer(tree);
    for (;;) {
        SyntaxToken* token = lexer.NextToken();
        m_tokens.push_back(token);
        if (token->Type() == SyntaxType::EndOfFile) break;
    }
}

// Sets the height to one more than the tallest child, so the children need their final Depth
// first. The check catches chains that grow without recursion: `a` has height 2 (token 1, name 2),
// `a.b` 3 and `a.b.c` 4, all built in one ParseExpression loop.
template <class T, class... A>
T* Parser::Make(A&&... args) {
    T* node = m_tree->Make<T>(std::forward<A>(args)...);
    int depth = 0;
    for (const SyntaxNode* child : node->GetChildren()) depth = std::max(depth, child->Depth);
    node->Depth = depth + 1;
    if (node->Depth > SyntaxTree::MaxDepth) TooDeep();
    return node;
}

SyntaxToken* Parser::PeekToken(int offset) const {
    const size_t at = m_index + static_cast<size_t>(offset);
    return at < m_tokens.size() ? m_tokens[at] : m_tokens.back();
}

SyntaxToken* Parser::EatToken() {
    SyntaxToken* token = PeekToken();
    ++m_index;
    return token;
}

SyntaxToken* Parser::ExpectToken(SyntaxType kind) {
    SyntaxToken* token = PeekToken();
    if (token->Type() == kind) return EatToken();
    throw NoxumException("Syntax Error: unexpected token '" + token->Text + "' while " +
                         std::string(ToString(kind)) + " expected");
}

// Stops at the first token that continues nothing and leaves it unread, so a caller can tell from
// PeekToken whether the line was used up.
ExpressionSyntax* Parser::ParseExpression(int depth) {
    // Bounds the recursion itself: in a long run of minus signs Make is reached only on the way
    // back, too late to limit the stack.
    if (depth >= SyntaxTree::MaxDepth) TooDeep();
    ExpressionSyntax* expr = ParseTerm(depth);
    for (;;) {
        // Holds only in the first round, since a completed keyword has another type. The loop then
        // goes on, so `typeof(A).B` becomes a member access on the typeof node.
        if (expr->Type() == SyntaxType::KeywordExpression)
            expr = CompleteKeyword(static_cast<KeywordExpressionSyntax*>(expr), depth);
        switch (PeekToken()->Type()) {
            case SyntaxType::DotToken: {
                SyntaxToken* dot = EatToken();
                auto* name = Make<IdentifierNameSyntax>(ExpectToken(SyntaxType::IdentifierToken));
                expr = Make<MemberAccessExpressionSyntax>(expr, dot, name);
                break;
            }
            case SyntaxType::OpenParenthesisToken: {
                auto* args = m_tree->Make<ParenthesisedArgumentListSyntax>();
                ParseArguments(args, SyntaxType::OpenParenthesisToken, SyntaxType::CloseParenthesisToken,
                               args->OpenParenToken, args->CloseParenToken, depth);
                expr = Make<InvocationExpressionSyntax>(expr, args);
                break;
            }
            // An angle bracket here can only open generic arguments, and a parenthesised list must
            // follow: `f<int>` alone fails in the second ParseArguments.
            case SyntaxType::OpenAngleBracketToken: {
                auto* generic = m_tree->Make<GenericArgumentListSyntax>();
                ParseArguments(generic, SyntaxType::OpenAngleBracketToken, SyntaxType::CloseAngleBracketToken,
                               generic->OpenAngleBracketToken, generic->CloseAngleBracketToken, depth);
                auto* args = m_tree->Make<ParenthesisedArgumentListSyntax>();
                ParseArguments(args, SyntaxType::OpenParenthesisToken, SyntaxType::CloseParenthesisToken,
                               args->OpenParenToken, args->CloseParenToken, depth);
                expr = Make<GenericInvocationExpressionSyntax>(expr, generic, args);
                break;
            }
            case SyntaxType::OpenSquareBracketToken: {
                SyntaxToken* open = EatToken();
                ExpressionSyntax* key = ParseExpression(depth + 1);
                SyntaxToken* close = EatToken();
                expr = Make<IndexAccessExpressionSyntax>(expr, open, key, close);
                break;
            }
            // The right side is a whole expression, so assignment groups to the right: `a = b = c`
            // gets `b = c` as its right side.
            case SyntaxType::EqualsToken: {
                SyntaxToken* equals = EatToken();
                ExpressionSyntax* right = ParseExpression(depth + 1);
                expr = Make<AssignmentExpressionSyntax>(expr, equals, right);
                break;
            }
            default:
                return expr;
        }
    }
}

ExpressionSyntax* Parser::ParseTerm(int depth) {
    SyntaxToken* token = PeekToken();
    if (IsLiteral(token->Type())) return Make<LiteralExpressionSyntax>(EatToken());
    switch (token->Type()) {
        case SyntaxType::MinusToken:
        case SyntaxType::BackquoteToken: {
            EatToken();
            ExpressionSyntax* operand = ParseExpression(depth + 1);
            return Make<UnaryExpressionSyntax>(token, operand);
        }
        case SyntaxType::DollarToken: {
            EatToken();
            ExpressionSyntax* operand = ParseExpression(depth + 1);
            // The cast holds because a literal node reports its token's type and no other
            // expression class does. Other operands leave the literal null.
            auto* literal =
                IsLiteral(operand->Type()) ? static_cast<LiteralExpressionSyntax*>(operand) : nullptr;
            return Make<StringInterpolationExpressionSyntax>(token, literal);
        }
        case SyntaxType::IdentifierToken:
            return Make<IdentifierNameSyntax>(EatToken());
        case SyntaxType::NewKeyword:
        case SyntaxType::TypeOfKeyword:
        case SyntaxType::VarKeyword:
        case SyntaxType::UsingKeyword:
            return Make<KeywordExpressionSyntax>(EatToken());
        case SyntaxType::OutKeyword: {
            auto* keyword = Make<KeywordExpressionSyntax>(EatToken());
            auto* name = Make<IdentifierNameSyntax>(ExpectToken(SyntaxType::IdentifierToken));
            return Make<OutExpressionSyntax>(keyword, name);
        }
        default:
            throw NoxumException("Syntax Error: Unexpected token " + token->ToString());
    }
}

ExpressionSyntax* Parser::CompleteKeyword(KeywordExpressionSyntax* keyword, int depth) {
    switch (keyword->KeywordToken->Type()) {
        case SyntaxType::NewKeyword: {
            ExpressionSyntax* operand = ParseExpression(depth + 1);
            // Stays null for `new A`, whose operand is a plain name. One cast serves both call
            // types because the generic invocation derives from the plain one.
            InvocationExpressionSyntax* method = nullptr;
            if (operand->Type() == SyntaxType::InvocationExpression ||
                operand->Type() == SyntaxType::GenericInvocationExpression)
                method = static_cast<InvocationExpressionSyntax*>(operand);
            return Make<ConstructorExpressionSyntax>(keyword, method);
        }
        case SyntaxType::TypeOfKeyword: {
            SyntaxToken* open = ExpectToken(SyntaxType::OpenParenthesisToken);
            ExpressionSyntax* type = ParseExpression(depth + 1);
            SyntaxToken* close = ExpectToken(SyntaxType::CloseParenthesisToken);
            return Make<TypeOfExpressionSyntax>(keyword, open, type, close);
        }
        case SyntaxType::VarKeyword: {
            ExpressionSyntax* operand = ParseExpression(depth + 1);
            AssignmentExpressionSyntax* assignment = nullptr;
            if (operand->Type() == SyntaxType::AssignmentExpression)
                assignment = static_cast<AssignmentExpressionSyntax*>(operand);
            return Make<DeclarationExpressionSyntax>(keyword, assignment);
        }
        // ParseTerm returns keyword expressions only for new, typeof, var and using; a keyword
        // added there without a case here would be parsed as using.
        default: {  // using
            ExpressionSyntax* operand = ParseExpression(depth + 1);
            return Make<UsingExpressionSyntax>(keyword, operand);
        }
    }
}

// Serves both bracket kinds; the references let it set the differently named bracket members of
// the two list classes.
void Parser::ParseArguments(ArgumentListSyntax* list, SyntaxType open, SyntaxType close,
                            SyntaxToken*& openToken, SyntaxToken*& closeToken, int depth) {
    openToken = ExpectToken(open);
    int height = 0;
    for (;;) {
        const SyntaxType current = PeekToken()->Type();
        // Testing for the close token in each round accepts `()` and a comma just before the
        // close. The loop also stops at the end of the line, so that ExpectToken reports the
        // missing bracket.
        if (current == close || current == SyntaxType::EndOfFile) break;
        auto* argument = Make<ArgumentSyntax>(ParseExpression(depth + 1));
        height = std::max(height, argument->Depth);
        list->Arguments.Add(argument);
        if (PeekToken()->Type() != SyntaxType::CommaToken) break;
        list->Arguments.Add(ExpectToken(SyntaxType::CommaToken));
    }
    closeToken = ExpectToken(close);
    // The list was made before its arguments, so its height is set here. For `f(a)` the token has
    // 1, the name 2, the argument 3, this list 4 and the invocation 5.
    list->Depth = height + 1;
    if (list->Depth > SyntaxTree::MaxDepth) TooDeep();
}

}  // namespace Noxum::Syntax
