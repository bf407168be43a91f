#pragma once
// Which platform the vendors' wrappers run on, in the engine's platform numbers.

#include "engine/SystemInfo.hpp"

namespace Qvn::VendorPlatform {

inline constexpr int kMacEditor = 0, kWindowsPlayer = 2, kWindowsEditor = 7, kIPhone = 8, kAndroid = 11;

inline bool IsEditor() {
    const int platform = Engine::SystemInfo::Platform();
    return platform == kMacEditor || platform == kWindowsEditor;
}

}  // namespace Qvn::VendorPlatform
