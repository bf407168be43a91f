#include "devtools/Noxum/Syntax/SyntaxType.hpp"

#include <array>

namespace Noxum::Syntax {

namespace {
constexpr std::array<std::string_view, 48> Names = {
    "Invalid",
    "PlusToken",
    "MinusToken",
    "MultiplyToken",
    "DivideToken",
    "CommaToken",
    "DotToken",
    "DollarToken",
    "OpenParenthesisToken",
    "CloseParenthesisToken",
    "OpenAngleBracketToken",
    "CloseAngleBracketToken",
    "OpenSquareBracketToken",
    "CloseSquareBracketToken",
    "EqualsToken",
    "EqualsEqualsToken",
    "IdentifierToken",
    "BackquoteToken",
    "StringLiteral",
    "IntLiteral",
    "FloatLiteral",
    "LongLiteral",
    "NewKeyword",
    "TrueKeyword",
    "FalseKeyword",
    "TypeOfKeyword",
    "VarKeyword",
    "NullKeyword",
    "UsingKeyword",
    "OutKeyword",
    "Argument",
    "ArgumentList",
    "GenericArgumentList",
    "IdentifierName",
    "InvocationExpression",
    "ConstructorExpression",
    "GenericInvocationExpression",
    "IndexAccessExpression",
    "UnaryExpression",
    "MemberAccessExpression",
    "AssignmentExpression",
    "TypeOfExpression",
    "KeywordExpression",
    "DeclarationExpression",
    "UsingExpression",
    "OutExpression",
    "StringInterpolationExpression",
    "EndOfFile",
};
}  // namespace

std::string_view ToString(SyntaxType type) {
    const auto i = static_cast<size_t>(type);
    return i < Names.size() ? Names[i] : std::string_view("Invalid");
}

}  // namespace Noxum::Syntax
