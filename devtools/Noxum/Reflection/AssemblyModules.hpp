#pragma once
// Code modules from loaded assemblies (engine/Module): the type table an assembly exports
// becomes a module of the reflection layer under the assembly's name, so that expressions
// can name its types, create them with new, read and write their fields and properties and
// call their methods.
//
// What the table gives maps as follows:
// - constructors: the public ones; fields and properties (read-only and write-only ones too):
//   each under its access, static-ness and type;
// - methods: with their parameter and result types (a method without a result answers none);
// - views: interfaces, where the viewed C++ type is registered with the reflection layer.
// Parameters and values cross as bool, 32-bit and 64-bit integers and floats, strings and
// objects of adapted module types; a constructor or method with another parameter type is
// left out, and a member or result of another type is typed as the root object type and
// fails when it is read.
//
// A type the module already holds under the same full name (registered or imported before)
// is kept as it is. Main thread, like the rest of the registration.

#include <memory>

#include "devtools/Noxum/Reflection/Type.hpp"
#include "engine/Module/Assembly.hpp"

namespace Noxum::Reflection {

// The module named after the assembly, with every type of its table it does not hold yet.
// The assembly is kept alive from then on.
Module& ImportAssembly(const std::shared_ptr<Engine::Assembly>& assembly);

}  // namespace Noxum::Reflection
