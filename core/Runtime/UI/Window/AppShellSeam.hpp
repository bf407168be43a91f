#pragma once
// What the window framework needs of the app shell above core/: the pause event, the
// player information, the newbie flag and the downloaded-assembly names, filled by the app
// shell when it starts (tests fill them directly). Types of the downloaded gameplay are
// found in the engine's type registry: a type belongs to a module when it carries the
// attribute "module:<name>"; "Qvn.Core.Runtime" is this build itself.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Runtime/UI/Window/IPlayerInfoProvider.hpp"
#include "engine/Event.hpp"

namespace Qvn {

class AppShellSeam {
public:
    static constexpr std::string_view kCoreModule = "Qvn.Core.Runtime";

    // Raised on the main thread when the app goes to the background.
    static Engine::Event<>& ApplicationPauseEvent();
    static std::shared_ptr<IPlayerInfoProvider> PlayerInfo;
    static bool IsInNewbieFTE;
    static std::vector<std::string> HotupdateAsmdefNames;

    static bool HasHotupdateAsmdef(std::string_view name);
    // A module is there when it is the core or some registered type belongs to it.
    static bool HasModule(std::string_view module);
    // The type's full name when the module holds it, else empty.
    static std::string FindType(std::string_view module, std::string_view typeName);
    // Calls the type's static operation with one bool; false (nothing called) when the
    // module, the type or the operation is missing.
    static bool InvokeStatic(std::string_view module, std::string_view typeName, std::string_view method,
                             bool argument);
    static std::string ModuleAttribute(std::string_view module) { return "module:" + std::string(module); }
    // Back to the start-up state (tests).
    static void ResetForTests();
};

}  // namespace Qvn
