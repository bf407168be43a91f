#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devtools/Noxum/NoxumException.hpp"
#include "devtools/Noxum/Syntax/Lexer.hpp"
#include "devtools/Noxum/Syntax/SyntaxTree.hpp"

namespace {

using namespace Noxum::Syntax;

// Every token as "(Kind, text, value)@position", separated by blanks.
std::string Lex(const std::string& text) {
    SyntaxTree tree(text);
    Lexer lexer(&tree);
    std::string out;
    for (;;) {
        SyntaxToken* token = lexer.NextToken();
        if (!out.empty()) out += " ";
        out += token->ToString() + "@" + std::to_string(token->Position);
        if (token->Type() == SyntaxType::EndOfFile) return out;
    }
}

std::string LexError(const std::string& text) {
    try {
        Lex(text);
    } catch (const Noxum::NoxumException& e) {
        return e.what();
    }
    return "<no error>";
}

struct LexCase {
    std::string text;
    std::string tokens;
};

TEST(NoxumLexer, TokenTable) {
    const std::vector<LexCase> cases = {
        {"a == b",
         "(IdentifierToken, a, ~)@0 (EqualsEqualsToken, ==, ~)@2 (IdentifierToken, b, ~)@5 (EndOfFile, , "
         "~)@6"},
        {"x/2", "(IdentifierToken, x, ~)@0 (DivideToken, /, ~)@1 (IntLiteral, 2, 2)@2 (EndOfFile, , ~)@3"},
        {"a=b",
         "(IdentifierToken, a, ~)@0 (EqualsToken, =, ~)@1 (IdentifierToken, b, ~)@2 (EndOfFile, , ~)@3"},
        {"+-*/,.$()<>[]`",
         "(PlusToken, +, ~)@0 (MinusToken, -, ~)@1 (MultiplyToken, *, ~)@2 (DivideToken, /, ~)@3 "
         "(CommaToken, ,, ~)@4 "
         "(DotToken, ., ~)@5 (DollarToken, $, ~)@6 (OpenParenthesisToken, (, ~)@7 (CloseParenthesisToken, ), "
         "~)@8 "
         "(OpenAngleBracketToken, <, ~)@9 (CloseAngleBracketToken, >, ~)@10 (OpenSquareBracketToken, [, "
         "~)@11 "
         "(CloseSquareBracketToken, ], ~)@12 (BackquoteToken, `, ~)@13 (EndOfFile, , ~)@14"},
        {"new true false typeof var null using out",
         "(NewKeyword, new, ~)@0 (TrueKeyword, true, True)@4 (FalseKeyword, false, False)@9 "
         "(TypeOfKeyword, typeof, ~)@15 (VarKeyword, var, ~)@22 (NullKeyword, null, ~)@26 "
         "(UsingKeyword, using, ~)@31 (OutKeyword, out, ~)@37 (EndOfFile, , ~)@40"},
        // Keywords match case-sensitively on the whole word; type keywords are plain names here.
        {"True newer int",
         "(IdentifierToken, True, ~)@0 (IdentifierToken, newer, ~)@5 (IdentifierToken, int, ~)@11 "
         "(EndOfFile, , ~)@14"},
        {"\"say \"\"hi\"\"\"", "(StringLiteral, \"say \"\"hi\"\"\", say \"hi\")@0 (EndOfFile, , ~)@12"},
        {R"("a\n")", R"((StringLiteral, "a\n", a\n)@0 (EndOfFile, , ~)@5)"},
        {"\"\"", "(StringLiteral, \"\", )@0 (EndOfFile, , ~)@2"},
        {"2147483647", "(IntLiteral, 2147483647, 2147483647)@0 (EndOfFile, , ~)@10"},
        {"2147483648", "(LongLiteral, 2147483648, 2147483648)@0 (EndOfFile, , ~)@10"},
        {"9223372036854775807",
         "(LongLiteral, 9223372036854775807, 9223372036854775807)@0 (EndOfFile, , ~)@19"},
        {"007", "(IntLiteral, 007, 7)@0 (EndOfFile, , ~)@3"},
        {"1.", "(FloatLiteral, 1., 1)@0 (EndOfFile, , ~)@2"},
        {"1.5.x",
         "(FloatLiteral, 1.5, 1.5)@0 (DotToken, ., ~)@3 (IdentifierToken, x, ~)@4 (EndOfFile, , ~)@5"},
        {"0.1", "(FloatLiteral, 0.1, 0.1)@0 (EndOfFile, , ~)@3"},
        {"12ab", "(IntLiteral, 12, 12)@0 (IdentifierToken, ab, ~)@2 (EndOfFile, , ~)@4"},
        {"_a1 b_2", "(IdentifierToken, _a1, ~)@0 (IdentifierToken, b_2, ~)@4 (EndOfFile, , ~)@7"},
        {"  ", "(EndOfFile, , ~)@2"},
        {"", "(EndOfFile, , ~)@0"},
        {" ab  (", "(IdentifierToken, ab, ~)@1 (OpenParenthesisToken, (, ~)@5 (EndOfFile, , ~)@6"},
        // Positions count UTF-16 units, not bytes; Unicode letters and blanks count as such.
        {"名字 x", "(IdentifierToken, 名字, ~)@0 (IdentifierToken, x, ~)@3 (EndOfFile, , ~)@4"},
        {"\xC2\xA0\xE3\x80\x80"
         "a\t\r\n",
         "(IdentifierToken, a, ~)@2 (EndOfFile, , ~)@6"},
        {std::string("a\0b", 3), "(IdentifierToken, a, ~)@0 (EndOfFile, , ~)@1"},
    };
    for (const auto& c : cases) EXPECT_EQ(Lex(c.text), c.tokens) << c.text;
}

TEST(NoxumLexer, EndOfFileRepeats) {
    SyntaxTree tree("a");
    Lexer lexer(&tree);
    EXPECT_EQ(lexer.NextToken()->Type(), SyntaxType::IdentifierToken);
    for (int i = 0; i < 3; ++i) {
        SyntaxToken* eof = lexer.NextToken();
        EXPECT_EQ(eof->Type(), SyntaxType::EndOfFile);
        EXPECT_EQ(eof->Position, 1);
    }
    EXPECT_EQ(lexer.Peek(), u'\0');
    EXPECT_EQ(lexer.Peek(-1), u'a');
}

TEST(NoxumLexer, Errors) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a;b", "Illegal character: ;"},
        {"x:y", "Illegal character: :"},
        {"{", "Illegal character: {"},
        {"'a'", "Illegal character: '"},
        {"!x", "Illegal character: !"},
        {"#", "Illegal character: #"},
        {"\"abc", "Syntax Error: illegal string abc"},
        {"\"ab\"\"c", "Syntax Error: illegal string ab\"c"},
        {"\"ab\ncd\"", "Syntax Error: illegal string ab"},
        {"\"ab\rcd\"", "Syntax Error: illegal string ab"},
        {std::string("\"ab\0cd\"", 7), "Syntax Error: illegal string ab"},
        {"9223372036854775808", "Syntax Error: illegal number 9223372036854775808"},
        // Any Unicode decimal digit continues a number, but only ASCII digits parse.
        {"1\xD9\xA3", "Syntax Error: illegal number 1\xD9\xA3"},
        {"1.\xD9\xA3", "Syntax Error: illegal float number 1.\xD9\xA3"},
        // Beyond the 32-bit float range.
        {"340282356779733661637539395458142568448.0",
         "Syntax Error: illegal float number 340282356779733661637539395458142568448.0"},
    };
    for (const auto& [text, message] : cases) EXPECT_EQ(LexError(text), message) << text;
    // A letter outside the basic plane is two UTF-16 units, neither of them a letter.
    EXPECT_EQ(LexError("\xF0\x9D\x90\x80").rfind("Illegal character: ", 0), 0u);
}

}  // namespace
