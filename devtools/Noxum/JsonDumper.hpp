#pragma once
// The result dumper the boot registers with the remote evaluation service: any value as
// indented JSON. Primitives become JSON values, a type object its full name, an object its
// public instance fields and readable properties (own type first, then its bases), nested
// up to MaxDepth levels; deeper objects, and objects without such members, give their text
// form. A member whose getter throws gives the failure's message as text.

#include <string>

#include "devtools/Noxum/Reflection/Value.hpp"

namespace Noxum {

class JsonDumper {
public:
    static constexpr int MaxDepth = 8;
    static std::string Dump(const Reflection::Value& value);
};

}  // namespace Noxum
