#pragma once
// Code modules from the engine's type registry. Types registered there (the framework's
// and the loaded gameplay modules', by their "Assembly:<name>" attribute) carry names,
// bases and factories but no members, since C++ has no run-time reflection; importing them
// lets the expression language name them, test them with typeof and create the creatable
// ones with new. Members come only from explicit registration (Binding.hpp), which may
// add to an imported type's module under the same full name before the import.

#include <string>
#include <string_view>

#include "devtools/Noxum/Reflection/Type.hpp"

namespace Noxum::Reflection {

// The module of that name with every registry type of that module it does not hold yet
// (call again after more types were registered). Bases that name types of the same module
// become base types. Types already known for their C++ type are left as they are.
Module& ImportRegisteredModule(const std::string& moduleName);

}  // namespace Noxum::Reflection
