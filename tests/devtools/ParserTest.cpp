#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TreePrinter.hpp"
#include "devtools/Noxum/NoxumException.hpp"
#include "devtools/Noxum/Syntax/SyntaxTree.hpp"

namespace {

using namespace Noxum::Syntax;
using NoxumTest::PrintTree;

std::string ParseError(const std::string& text) {
    try {
        SyntaxTree::Parse(text);
    } catch (const Noxum::NoxumException& e) {
        return e.what();
    }
    return "<no error>";
}

TEST(NoxumParser, TreeTable) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        // No binary operators: tokens after the first expression are ignored.
        {"1 + 2", "1"},
        {"a == b", "a"},
        {"a.b.c", "(. (. a b) c)"},
        // Prefix forms cover the whole postfix chain after them.
        {"-a.b", "(- (. a b))"},
        {"-a.F(1)[0]", "(- ([] (call (. a F) 1) 0 ]))"},
        {"`x.y", "(` (. x y))"},
        {"- -3", "(- (- 3))"},
        // Assignment is right-associative.
        {"a = b = c", "(= a (= b c))"},
        {"a.F(1)[2] = -3", "(= ([] (call (. a F) 1) 2 ]) (- 3))"},
        {"f(1,)", "(call f 1)"},
        {"f()", "(call f)"},
        {"f(g(1), h, \"s\")", "(call f (call g 1) h \"s\")"},
        {"a[0)", "([] a 0 ))"},
        {"x.F<int, string>(1, \"a\")", "(gcall (. x F) <int string> 1 \"a\")"},
        {"new A.B(1)", "(new (call (. A B) 1))"},
        {"new List<int>()", "(new (gcall List <int>))"},
        {"new A.B(1).C", "(new none)"},
        {"new A", "(new none)"},
        {"typeof(x).Name", "(. (typeof x) Name)"},
        {"typeof(A.B)", "(typeof (. A B))"},
        {"var x = 1", "(var (= x 1))"},
        {"var x", "(var none)"},
        {"var x.y", "(var none)"},
        {"using System.Text", "(using (. System Text))"},
        {"f(out n, 2)", "(call f (out n) 2)"},
        {"$\"a{1}\"", "($ \"a{1}\")"},
        {"$5", "($ 5)"},
        {"$x", "($ none)"},
        {"true", "true"},
        {"null", "null"},
        {"2147483648", "2147483648"},
    };
    for (const auto& [text, tree] : cases) {
        try {
            EXPECT_EQ(PrintTree(SyntaxTree::Parse(text)->Root()), tree) << text;
        } catch (const std::exception& e) {
            ADD_FAILURE() << text << ": " << e.what();
        }
    }
}

TEST(NoxumParser, Errors) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"+ 1", "Syntax Error: Unexpected token (PlusToken, +, ~)"},
        {"   ", "Syntax Error: Unexpected token (EndOfFile, , ~)"},
        {"f(1 2)", "Syntax Error: unexpected token '2' while CloseParenthesisToken expected"},
        {"f(1", "Syntax Error: unexpected token '' while CloseParenthesisToken expected"},
        {"f(,)", "Syntax Error: Unexpected token (CommaToken, ,, ~)"},
        {"typeof x", "Syntax Error: unexpected token 'x' while OpenParenthesisToken expected"},
        {"typeof(x", "Syntax Error: unexpected token '' while CloseParenthesisToken expected"},
        {"a.1", "Syntax Error: unexpected token '1' while IdentifierToken expected"},
        {"out 5", "Syntax Error: unexpected token '5' while IdentifierToken expected"},
        {"f<int>", "Syntax Error: unexpected token '' while OpenParenthesisToken expected"},
        {"a < b", "Syntax Error: unexpected token '' while CloseAngleBracketToken expected"},
        // A generic argument is a full expression, so a generic name inside one fails.
        {"f<List<int>>()", "Syntax Error: unexpected token '>' while OpenParenthesisToken expected"},
        {"a[", "Syntax Error: Unexpected token (EndOfFile, , ~)"},
        {"a =", "Syntax Error: Unexpected token (EndOfFile, , ~)"},
        // Lexer errors end the parse with their own message.
        {"f(a;b)", "Illegal character: ;"},
        {"f(\"x)", "Syntax Error: illegal string x)"},
    };
    for (const auto& [text, message] : cases) EXPECT_EQ(ParseError(text), message) << text;
}

TEST(NoxumParser, OutsideInputIsBounded) {
    const std::string tooDeep = "Syntax Error: expression nested too deeply";
    auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    // Each shape nests through a different path: prefix recursion, postfix chains (no
    // recursion while parsing, but a deep tree), argument lists, assignments, keywords.
    EXPECT_EQ(ParseError(repeat("-", 5000) + "1"), tooDeep);
    EXPECT_EQ(ParseError("a" + repeat(".b", 5000)), tooDeep);
    EXPECT_EQ(ParseError("a" + repeat("()", 5000)), tooDeep);
    EXPECT_EQ(ParseError("a" + repeat("[0]", 5000)), tooDeep);
    EXPECT_EQ(ParseError(repeat("f(", 5000)), tooDeep);
    EXPECT_EQ(ParseError(repeat("a = ", 5000) + "1"), tooDeep);
    EXPECT_EQ(ParseError(repeat("new ", 5000) + "A()"), tooDeep);
    EXPECT_EQ(ParseError(repeat("typeof(", 5000)), tooDeep);
    // Realistic depths stay fine.
    EXPECT_EQ(ParseError(repeat("-", 50) + "a" + repeat(".b", 50)), "<no error>");

    EXPECT_EQ(ParseError(std::string(SyntaxTree::MaxTextLength + 1, 'a')), "Syntax Error: line too long");
    EXPECT_EQ(ParseError(std::string(SyntaxTree::MaxTextLength, 'a')), "<no error>");
    // The cap counts UTF-16 units: 40,000 two-byte letters are 80,000 bytes but fit.
    EXPECT_EQ(ParseError(repeat("\xC3\xA9", 40000)), "<no error>");
}

TEST(NoxumParser, ParentsAndTokens) {
    auto tree = SyntaxTree::Parse("A.B.C(1, 2)");
    auto* call = static_cast<InvocationExpressionSyntax*>(tree->Root());
    ASSERT_EQ(call->Type(), SyntaxType::InvocationExpression);
    auto* abc = static_cast<MemberAccessExpressionSyntax*>(call->Expression);
    auto* ab = static_cast<MemberAccessExpressionSyntax*>(abc->Expression);
    EXPECT_EQ(call->Parent(), nullptr);
    EXPECT_EQ(ab->Parent(), abc);
    EXPECT_EQ(abc->Parent(), call);
    EXPECT_EQ(ab->Name->Identifier->Parent(), ab->Name);
    EXPECT_EQ(call->ParenthesisedArgumentList->Parent(), call);
    EXPECT_EQ(abc->Text(), "A.B.C");
    EXPECT_EQ(call->Text(), std::nullopt);

    const auto& args = call->ParenthesisedArgumentList->Arguments;
    EXPECT_EQ(args.Count(), 2);
    EXPECT_EQ(args.GetSeparator(0)->Text, ",");
    EXPECT_THROW(args.GetSeparator(1), std::out_of_range);
    EXPECT_EQ(args.GetWithSeparators().size(), 3u);
    // Enumeration yields the elements without separators; literal nodes carry their value
    // straight from the parser.
    std::vector<std::string> values;
    for (ArgumentSyntax* arg : args) values.push_back(arg->Expression->Value.ToString());
    EXPECT_EQ(values, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(std::distance(args.begin(), args.end()), 2);

    // The tree keeps every token, EndOfFile last.
    ASSERT_EQ(tree->Tokens().size(), 11u);
    EXPECT_EQ(tree->Tokens().back()->Type(), SyntaxType::EndOfFile);

    // `new A` without an argument list has no argument types (and no crash).
    auto bare = SyntaxTree::Parse("new A");
    auto* ctor = static_cast<ConstructorExpressionSyntax*>(bare->Root());
    ASSERT_EQ(ctor->Type(), SyntaxType::ConstructorExpression);
    EXPECT_TRUE(ctor->GetArgumentTypes().empty());

    auto other = SyntaxTree::Parse("x");
    EXPECT_THROW(tree->GetParent(other->Root()), std::out_of_range);
}

TEST(NoxumParser, GenericConstructorNameResolution) {
    auto tree = SyntaxTree::Parse("new A.List<int, string>()");
    auto* ctor = static_cast<ConstructorExpressionSyntax*>(tree->Root());
    ASSERT_NE(ctor->GenericArgumentList(), nullptr);
    ctor->ResolveGenericTypeName();
    EXPECT_EQ(ctor->TypeExpression()->Text(), "A.List`2");

    auto plain = SyntaxTree::Parse("new List(1)");
    auto* plainCtor = static_cast<ConstructorExpressionSyntax*>(plain->Root());
    EXPECT_EQ(plainCtor->GenericArgumentList(), nullptr);
    plainCtor->ResolveGenericTypeName();
    EXPECT_EQ(plainCtor->TypeExpression()->Text(), "List");
}

}  // namespace
