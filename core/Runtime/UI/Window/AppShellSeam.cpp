/*
 * Keeps the shell's values in static members and resolves module types by name through the
 * engine's type registry. InvokeStatic combines the lookups: operation, module and type must all
 * be found before anything is called.
 */
#include "core/Runtime/UI/Window/AppShellSeam.hpp"

#include <algorithm>
#include <any>

#include "engine/TypeRegistry.hpp"

namespace Qvn {

std::shared_ptr<IPlayerInfoProvider> AppShellSeam::PlayerInfo;
bool AppShellSeam::IsInNewbieFTE = false;
std::vector<std::string> AppShellSeam::HotupdateAsmdefNames;

// The event is built on first use, so it can be reached even while other static objects are being
// initialized.
Engine::Event<>& AppShellSeam::ApplicationPauseEvent() {
    static Engine::Event<> event;
    return event;
}

bool AppShellSeam::HasHotupdateAsmdef(std::string_view name) {
    return std::find(HotupdateAsmdefNames.begin(), HotupdateAsmdefNames.end(), name) !=
           HotupdateAsmdefNames.end();
}

bool AppShellSeam::HasModule(std::string_view module) {
    return module == kCoreModule || !Engine::TypeRegistry::WithAttribute(ModuleAttribute(module)).empty();
}

std::string AppShellSeam::FindType(std::string_view module, std::string_view typeName) {
    auto info = Engine::TypeRegistry::Find(typeName);
    // Only an exact full name counts; a registry hit under another name is treated as not found.
    if (!info || info->fullName != typeName) return {};
    if (module != kCoreModule && !info->attributes.contains(ModuleAttribute(module))) return {};
    if (module == kCoreModule) {
        // A type of a downloaded module is not part of the core.
        for (const auto& a : info->attributes)
            if (a.starts_with("module:") && a != ModuleAttribute(kCoreModule)) return {};
    }
    return info->fullName;
}

bool AppShellSeam::InvokeStatic(std::string_view module, std::string_view typeName, std::string_view method,
                                bool argument) {
    // The operation first: a map lookup, where the module check walks every registered type.
    auto op = Engine::TypeRegistry::FindStaticOperation(typeName, method);
    if (!op || !HasModule(module) || FindType(module, typeName).empty()) return false;
    (*op)({std::any(argument)});
    // True says that the operation was called; its own result is dropped.
    return true;
}

void AppShellSeam::ResetForTests() {
    // The event object lives on, so its handlers have to be cleared or they would carry over into
    // the next test.
    ApplicationPauseEvent().Clear();
    PlayerInfo = nullptr;
    IsInNewbieFTE = false;
    HotupdateAsmdefNames.clear();
}

}  // namespace Qvn
