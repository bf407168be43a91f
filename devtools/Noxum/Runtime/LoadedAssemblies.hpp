#pragma once
// Hands loaded assemblies to the running remote evaluation service, so that its consoles'
// expressions can name the assemblies' types (see Reflection/AssemblyModules.hpp).

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/Module/Assembly.hpp"

namespace Qvn::Noxum {

// When the service is initialised, adds each assembly's module to its context's references
// and returns how many were added; otherwise does nothing and returns 0. The names are
// those the assemblies were loaded under; the modules carry the assemblies' own names.
size_t ReferenceLoadedAssemblies(
    const std::vector<std::pair<std::string, std::shared_ptr<Engine::Assembly>>>& assemblies);

}  // namespace Qvn::Noxum
