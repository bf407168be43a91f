#pragma once
// Android phone models whose cut-out the system does not report (Android 8.0 and 8.1), the
// full-screen models, and models that need a manual safe-area offset. Model names are the
// engine's device model text (manufacturer and model, one blank between) and compare
// ordinally, ignoring case. Main thread only.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/Math.hpp"
#include "engine/Text/StringCompare.hpp"

namespace Qvn {

class AndroidDeviceStorage {
public:
    static const std::vector<std::string>& NotchDeviceID_array();
    static const std::vector<std::string>& FullDeviceID_array();
    static constexpr float GuessNotchScreenAspectRatio = 2.05f;

    // Fills the notch and full-screen lists (size 0 each). Once: a second call changes
    // nothing and writes one duplicate-key error line.
    static void InitDeviceList();
    static bool IsInBlackList(std::string_view modelName, int32_t& notchSize);
    static bool IsInWhiteList(std::string_view modelName);
    static bool IsInMannualAdjustAndroidDeviceList(std::string_view modelName, Engine::Vector2& offset);

    static void ResetForTests();
};

}  // namespace Qvn
