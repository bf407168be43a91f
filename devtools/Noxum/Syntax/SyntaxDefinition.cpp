/*
 * Answers whether a word is reserved by the language or names a built-in type; on a miss either
 * lookup returns false and leaves its output untouched.
 */
#include "devtools/Noxum/Syntax/SyntaxDefinition.hpp"

#include <array>
#include <utility>

#include "devtools/Noxum/Reflection/Type.hpp"

namespace Noxum::Syntax {

// Scans the table in order; the words are distinct, so at most one entry can match.
bool SyntaxDefinition::TryGetKeywordSyntaxType(std::string_view text, SyntaxType& kind) {
    static constexpr std::array<std::pair<std::string_view, SyntaxType>, 8> Keywords = {{
        {"new", SyntaxType::NewKeyword},
        {"true", SyntaxType::TrueKeyword},
        {"false", SyntaxType::FalseKeyword},
        {"typeof", SyntaxType::TypeOfKeyword},
        {"null", SyntaxType::NullKeyword},
        {"var", SyntaxType::VarKeyword},
        {"using", SyntaxType::UsingKeyword},
        {"out", SyntaxType::OutKeyword},
    }};
    for (const auto& [word, type] : Keywords) {
        if (word == text) {
            kind = type;
            return true;
        }
    }
    return false;
}

// None of these words is in the keyword table above, so `int` fails there and is found only here.
bool SyntaxDefinition::TryGetTypeKeyword(std::string_view text, const Reflection::Type*& type) {
    using namespace Reflection;
    if (text == "string")
        type = Types::String();
    else if (text == "int")
        type = Types::Int32();
    else if (text == "float")
        type = Types::Single();
    else if (text == "long")
        type = Types::Int64();
    else if (text == "double")
        type = Types::Double();
    else
        return false;
    return true;
}

}  // namespace Noxum::Syntax
