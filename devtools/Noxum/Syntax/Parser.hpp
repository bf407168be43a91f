#pragma once
// Recursive-descent parser of one line: a term followed by postfix steps. Every nested
// full expression counts one level against SyntaxTree::MaxDepth, and so does every node
// made, so neither the parser nor later tree walks can recurse without bound.

#include <vector>

#include "devtools/Noxum/Syntax/SyntaxNode.hpp"

namespace Noxum::Syntax {

class Parser {
public:
    // Lexes the whole line of the tree (EndOfFile kept as the last token).
    explicit Parser(SyntaxTree* tree);

    ExpressionSyntax* ParseExpression() { return ParseExpression(0); }

    const std::vector<SyntaxToken*>& Tokens() const { return m_tokens; }
    SyntaxToken* PeekToken(int offset = 0) const;
    SyntaxToken* EatToken();
    // Eats the current token when it has that kind; otherwise fails with
    // "Syntax Error: unexpected token '<text>' while <kind> expected".
    SyntaxToken* ExpectToken(SyntaxType kind);

private:
    ExpressionSyntax* ParseExpression(int depth);
    ExpressionSyntax* ParseTerm(int depth);
    ExpressionSyntax* CompleteKeyword(KeywordExpressionSyntax* keyword, int depth);
    void ParseArguments(ArgumentListSyntax* list, SyntaxType open, SyntaxType close, SyntaxToken*& openToken,
                        SyntaxToken*& closeToken, int depth);
    template <class T, class... A>
    T* Make(A&&... args);

    SyntaxTree* m_tree;
    std::vector<SyntaxToken*> m_tokens;
    size_t m_index = 0;
};

}  // namespace Noxum::Syntax
