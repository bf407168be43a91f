#include "devtools/Noxum/Runtime/LoadedAssemblies.hpp"

#include "devtools/Noxum/Reflection/AssemblyModules.hpp"
#include "devtools/Noxum/Runtime/EvaluationService.hpp"

namespace Qvn::Noxum {

size_t ReferenceLoadedAssemblies(
    const std::vector<std::pair<std::string, std::shared_ptr<Engine::Assembly>>>& assemblies) {
    if (!EvaluationService::Initialized()) return 0;
    std::vector<const ::Noxum::Reflection::Module*> modules;
    for (const auto& [name, assembly] : assemblies)
        if (assembly) modules.push_back(&::Noxum::Reflection::ImportAssembly(assembly));
    EvaluationService::WithReferences(modules);
    return modules.size();
}

}  // namespace Qvn::Noxum
