#pragma once
// The built-in functions every context starts with. They always read the main context.

#include <string>
#include <vector>

#include "devtools/Noxum/Reflection/Type.hpp"

namespace Noxum {

struct BuiltinAttribute {
    std::string Name;
    std::string Help;
};

class BuiltinFunctions {
public:
    struct Entry {
        BuiltinAttribute Attribute;
        Reflection::MethodPtr Method;
    };
    // help, dump, usings, vars, assemblies, version, copyright, in this order.
    static const std::vector<Entry>& All();

    static std::string Help();
    static std::string Dump(const Reflection::Value& value);
    static std::string Usings();
    static std::string Vars();
    static std::string Assemblies();
    static std::string Version();
    static std::string Copyright();
};

}  // namespace Noxum
