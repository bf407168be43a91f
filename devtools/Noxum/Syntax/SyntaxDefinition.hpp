#pragma once
// The fixed word tables of the expression language, matched case-sensitively on the
// whole word: keywords (used by the lexer) and type keywords (used for name lookup).

#include <string_view>

#include "devtools/Noxum/Syntax/SyntaxType.hpp"

namespace Noxum::Reflection {
class Type;
}

namespace Noxum::Syntax {

class SyntaxDefinition {
public:
    static bool TryGetKeywordSyntaxType(std::string_view text, SyntaxType& kind);
    // "string", "int", "float", "long", "double".
    static bool TryGetTypeKeyword(std::string_view text, const Reflection::Type*& type);
};

}  // namespace Noxum::Syntax
