#pragma once
// Turns one line into tokens. Works on the line's UTF-16 form so that positions count
// UTF-16 units and characters are classified one unit at a time.

#include <cstdint>
#include <string>

#include "devtools/Noxum/Syntax/SyntaxNode.hpp"

namespace Noxum::Syntax {

class Lexer {
public:
    explicit Lexer(SyntaxTree* tree);
    // The next token; EndOfFile at the end of the text or at a U+0000, on every later call
    // too. Throws NoxumException on a lexical error.
    SyntaxToken* NextToken();
    // The unit at position + offset, or U+0000 at or past the end.
    char16_t Peek(int offset = 0) const;

private:
    void SkipWhiteSpace();
    void ReadToken();
    void ReadString();
    void ReadNumber();
    void ReadIdentifierOrKeyword();
    std::string Slice(size_t start) const;

    SyntaxTree* m_tree;
    const std::u16string& m_text;
    size_t m_position = 0;
    size_t m_start = 0;
    SyntaxType m_kind = SyntaxType::Invalid;
    Reflection::Value m_value;
    std::u16string m_builder;
};

}  // namespace Noxum::Syntax
