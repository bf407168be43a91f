#pragma once
// Code modules from loaded assemblies (engine/Module): the type table an assembly exports
// becomes a module of the reflection layer under the assembly's name, so that expressions
// can name its types, create them with new, read and write their fields and properties and
// call their methods.
//
// What the table gives maps as follows:
// - constructors: the public ones; fields and properties: each under its access and
//   static-ness, typed as the root object type (the table names no member types), a write
//   converting the value to the type the member holds now; write-only properties are left out;
// - methods: with their parameter types; the result typed as the root object type, so a
//   method without a result yields null;
// - views: interfaces, where the viewed C++ type is registered with the reflection layer.
// Parameters and values cross as bool, 32-bit and 64-bit integers and floats, strings and
// objects of adapted module types; a constructor or method with another parameter type is
// left out, and a member value of another type fails when it is read.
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
