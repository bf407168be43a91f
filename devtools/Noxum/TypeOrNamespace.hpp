#pragma once
// What an expression names: a namespace, the types of a full name (several modules may
// define one), and a member name still to bind (a method to call).

#include <optional>
#include <string>
#include <vector>

#include "devtools/Noxum/Reflection/Type.hpp"

namespace Noxum {

class TypeOrNamespace {
public:
    std::optional<std::string> Namespace;
    std::optional<std::vector<const Reflection::Type*>> Types;
    std::optional<std::string> ToBindName;

    bool HasTypes() const { return Types && !Types->empty(); }
    const Reflection::Type* FirstType() const { return HasTypes() ? Types->front() : nullptr; }
    bool IsEmpty() const {
        return (!Namespace || Namespace->empty()) && (!ToBindName || ToBindName->empty()) && !HasTypes();
    }
    // "<Namespace: N>", "Unknown" without types, else the first type's text form.
    std::string ToString() const {
        if (Namespace && !Namespace->empty()) return "<Namespace: " + *Namespace + ">";
        if (!HasTypes()) return "Unknown";
        return Types->front()->FullName();
    }
};

}  // namespace Noxum
