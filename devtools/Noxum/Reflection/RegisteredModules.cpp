/*
 * Copies the types of one engine assembly into the reflection module of the same name. A first
 * pass adds each unknown type with its C++ identity and, if creatable, a constructor that calls
 * the engine's factory; a second pass links the bases. One lock covers the whole import, so
 * concurrent calls cannot add the same type twice.
 */
#include "devtools/Noxum/Reflection/RegisteredModules.hpp"

#include <mutex>
#include <set>

#include "core/Runtime/Utils/AssemblyUtils.hpp"
#include "engine/TypeRegistry.hpp"

namespace Noxum::Reflection {

namespace {
// Imported types have no members, so no code ever dereferences them through a base.
std::mutex g_lock;
// Types added by the import, guarded by g_lock. Only these may serve as bases below, since the
// identity cast would be wrong for a type whose pointer needs adjusting.
std::set<const Type*> g_imported;
}  // namespace

Module& ImportRegisteredModule(const std::string& moduleName) {
    std::lock_guard lock(g_lock);
    Module& module = Module::Get(moduleName);
    for (const auto& assembly : Qvn::AssemblyUtils::GetAssemblies()) {
        if (assembly.name != moduleName) continue;
        std::vector<std::pair<Type*, const Engine::TypeInfo*>> added;
        for (const auto& info : assembly.types) {
            if (module.GetType(info.fullName) || Types::FindByCppType(info.type)) continue;
            Type& type = module.AddType(info.fullName);
            type.Define().SetCppType(info.type);
            Types::RegisterCppType(info.type, &type);
            if (info.creatable) {
                ConstructorInfo ctor;
                ctor.Body = [&type, name = info.fullName](std::vector<Value>&) {
                    return Value::Object(&type, Engine::TypeRegistry::Create(name));
                };
                type.Define().AddConstructor(std::move(ctor));
            }
            added.emplace_back(&type, &info);
            g_imported.insert(&type);
        }
        // Bases wait until all types exist, so a type listed before its base still finds it. The
        // first matching name wins; without a match the base is System.Object.
        for (auto& [type, info] : added) {
            const Type* base = nullptr;
            for (const auto& name : info->baseNames) {
                const Type* candidate = module.GetType(name);
                if (candidate && g_imported.count(candidate)) {
                    base = candidate;
                    break;
                }
            }
            // Only imported bases are linked: their pointer is never adjusted or read.
            type->Define().SetBase(base ? base : Types::Object(), [](void* p) -> void* { return p; });
        }
    }
    return module;
}

}  // namespace Noxum::Reflection
