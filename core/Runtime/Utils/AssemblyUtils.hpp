#pragma once
// Finding code modules and types by name, predicate or base type, and creating instances
// of the types found, over the engine's type registry (there is no run-time reflection):
// a registered type belongs to the module named by its attribute "Assembly:<name>", or to
// the framework core module (CoreAssemblyName) without one. Modules are listed core first,
// then by name; types in a module by full name. Thread-safe.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/TypeRegistry.hpp"

namespace Qvn {

struct Assembly {
    std::string name;
    std::vector<Engine::TypeInfo> types;
};

class AssemblyUtils {
public:
    static constexpr std::string_view CoreAssemblyName = "Qvn.Core";
    static constexpr std::string_view ScriptAssemblyName = "Assembly-CSharp";
    static constexpr std::string_view AssemblyAttributePrefix = "Assembly:";

    static std::vector<Assembly> GetAssemblies();
    // The module "Assembly-CSharp", found once and cached. Throws std::runtime_error when
    // no type of it is registered (nothing is cached then).
    static Assembly GetScriptAssembly();
    // A type with exactly this short name and namespace (an empty namespace names the
    // types that have none).
    static bool CheckClassExist(std::string_view className, std::string_view nameSpace = "");
    static std::vector<Engine::TypeInfo> FindTypesInAssemblies(
        const std::function<bool(const Assembly&)>& assembliesCondition,
        const std::function<bool(const Engine::TypeInfo&)>& typeCondition);

    // A new instance of the first core-module type (by full name) that implements I, is not
    // I and is not named in typesToExclude; nullptr when there is none. Throws
    // std::runtime_error when the chosen type cannot be created (abstract, no factory, or
    // not registered with BaseType<I>).
    template <class I>
    static std::shared_ptr<I> GetNewInstanceOfInterface(const std::vector<std::string>& typesToExclude = {}) {
        const auto name = BaseName<I>();
        if (!name) return nullptr;
        for (const auto& type : CoreTypes()) {
            if (type.fullName == *name || !Engine::TypeRegistry::IsDerivedFrom(type.fullName, *name))
                continue;
            bool excluded = false;
            for (const auto& ex : typesToExclude) excluded = excluded || ex == type.fullName;
            if (excluded) continue;
            return Create<I>(type);
        }
        return nullptr;
    }

    // A new instance of every core-module type derived from T (T itself excluded), by full
    // name. Throws std::runtime_error when one cannot be created.
    template <class T>
    static std::vector<std::shared_ptr<T>> GetChildTypeObjectList() {
        std::vector<std::shared_ptr<T>> out;
        const auto name = BaseName<T>();
        if (!name) return out;
        for (const auto& type : CoreTypes()) {
            if (type.fullName != *name && Engine::TypeRegistry::IsDerivedFrom(type.fullName, *name))
                out.push_back(Create<T>(type));
        }
        return out;
    }

    // Forgets the cached script module (tests, or after gameplay modules are replaced).
    static void ResetCacheForTests();

private:
    static std::vector<Engine::TypeInfo> CoreTypes();
    template <class T>
    static std::optional<std::string> BaseName() {
        auto info = Engine::TypeRegistry::FindByType<T>();
        if (!info) return std::nullopt;
        return info->fullName;
    }
    template <class T>
    static std::shared_ptr<T> Create(const Engine::TypeInfo& type) {
        auto instance = Engine::TypeRegistry::Create<T>(type.fullName);
        if (!instance) throw std::runtime_error("Cannot create an instance of " + type.fullName);
        return instance;
    }
};

}  // namespace Qvn
