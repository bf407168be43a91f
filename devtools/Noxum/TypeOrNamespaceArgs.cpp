// Generic argument lists read their arguments' type-or-namespace records, which belong to
// the evaluation layer; their implementation lives here to keep the syntax layer free of it.

#include "devtools/Noxum/Syntax/SyntaxNode.hpp"
#include "devtools/Noxum/TypeOrNamespace.hpp"

namespace Noxum::Syntax {

std::vector<const Reflection::Type*> GenericArgumentListSyntax::GetArgumentTypes() const {
    std::vector<const Reflection::Type*> out;
    for (int i = 0; i < Arguments.Count(); ++i) {
        const auto& record = Arguments[i]->Expression->TypeOrNamespace;
        out.push_back(record ? record->FirstType() : nullptr);
    }
    return out;
}

}  // namespace Noxum::Syntax
