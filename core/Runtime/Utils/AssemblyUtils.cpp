#include "core/Runtime/Utils/AssemblyUtils.hpp"

#include <map>

namespace Qvn {
namespace {

std::string ModuleOf(const Engine::TypeInfo& type) {
    for (const auto& attribute : type.attributes) {
        if (attribute.rfind(AssemblyUtils::AssemblyAttributePrefix, 0) == 0)
            return attribute.substr(AssemblyUtils::AssemblyAttributePrefix.size());
    }
    return std::string(AssemblyUtils::CoreAssemblyName);
}

// "A.B.Outer+Inner" -> "A.B"; no '.' -> "".
std::string_view NamespaceOf(std::string_view fullName) {
    const std::string_view outer = fullName.substr(0, fullName.find('+'));
    const size_t dot = outer.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : outer.substr(0, dot);
}

std::mutex g_cacheLock;
std::optional<Assembly> g_scriptAssembly;

}  // namespace

std::vector<Assembly> AssemblyUtils::GetAssemblies() {
    std::map<std::string, Assembly> byName;
    Assembly core{std::string(CoreAssemblyName), {}};
    for (auto& type : Engine::TypeRegistry::All()) {
        const std::string module = ModuleOf(type);
        if (module == CoreAssemblyName) {
            core.types.push_back(std::move(type));
            continue;
        }
        auto& assembly = byName[module];
        assembly.name = module;
        assembly.types.push_back(std::move(type));
    }
    std::vector<Assembly> out;
    out.push_back(std::move(core));
    for (auto& [name, assembly] : byName) out.push_back(std::move(assembly));
    return out;
}

Assembly AssemblyUtils::GetScriptAssembly() {
    std::lock_guard guard(g_cacheLock);
    if (g_scriptAssembly) return *g_scriptAssembly;
    for (auto& assembly : GetAssemblies()) {
        if (assembly.name == ScriptAssemblyName) {
            g_scriptAssembly = std::move(assembly);
            return *g_scriptAssembly;
        }
    }
    throw std::runtime_error("Sequence contains no matching element");
}

void AssemblyUtils::ResetCacheForTests() {
    std::lock_guard guard(g_cacheLock);
    g_scriptAssembly.reset();
}

bool AssemblyUtils::CheckClassExist(std::string_view className, std::string_view nameSpace) {
    for (const auto& type : Engine::TypeRegistry::All()) {
        if (type.shortName == className && NamespaceOf(type.fullName) == nameSpace) return true;
    }
    return false;
}

std::vector<Engine::TypeInfo> AssemblyUtils::FindTypesInAssemblies(
    const std::function<bool(const Assembly&)>& assembliesCondition,
    const std::function<bool(const Engine::TypeInfo&)>& typeCondition) {
    std::vector<Engine::TypeInfo> out;
    for (const auto& assembly : GetAssemblies()) {
        if (assembliesCondition && !assembliesCondition(assembly)) continue;
        for (const auto& type : assembly.types)
            if (!typeCondition || typeCondition(type)) out.push_back(type);
    }
    return out;
}

std::vector<Engine::TypeInfo> AssemblyUtils::CoreTypes() { return GetAssemblies().front().types; }

}  // namespace Qvn
