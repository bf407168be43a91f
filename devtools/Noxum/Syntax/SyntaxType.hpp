#pragma once
// Token kinds and syntax-node kinds of the expression language, in one enumeration.
// The names appear in error messages, so ToString spells them exactly.

#include <cstdint>
#include <string_view>

namespace Noxum::Syntax {

enum class SyntaxType : int32_t {
    Invalid,
    PlusToken,
    MinusToken,
    MultiplyToken,
    DivideToken,
    CommaToken,
    DotToken,
    DollarToken,
    OpenParenthesisToken,
    CloseParenthesisToken,
    OpenAngleBracketToken,
    CloseAngleBracketToken,
    OpenSquareBracketToken,
    CloseSquareBracketToken,
    EqualsToken,
    EqualsEqualsToken,
    IdentifierToken,
    BackquoteToken,
    StringLiteral,
    IntLiteral,
    FloatLiteral,
    LongLiteral,
    NewKeyword,
    TrueKeyword,
    FalseKeyword,
    TypeOfKeyword,
    VarKeyword,
    NullKeyword,
    UsingKeyword,
    OutKeyword,
    Argument,
    ArgumentList,
    GenericArgumentList,
    IdentifierName,
    InvocationExpression,
    ConstructorExpression,
    GenericInvocationExpression,
    IndexAccessExpression,
    UnaryExpression,
    MemberAccessExpression,
    AssignmentExpression,
    TypeOfExpression,
    KeywordExpression,
    DeclarationExpression,
    UsingExpression,
    OutExpression,
    StringInterpolationExpression,
    EndOfFile,
};

std::string_view ToString(SyntaxType type);

// String, number, true, false and null: the kinds of literal tokens and expressions.
constexpr bool IsLiteral(SyntaxType type) {
    switch (type) {
        case SyntaxType::StringLiteral:
        case SyntaxType::IntLiteral:
        case SyntaxType::FloatLiteral:
        case SyntaxType::LongLiteral:
        case SyntaxType::TrueKeyword:
        case SyntaxType::FalseKeyword:
        case SyntaxType::NullKeyword:
            return true;
        default:
            return false;
    }
}

}  // namespace Noxum::Syntax
