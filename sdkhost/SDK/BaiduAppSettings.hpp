#pragma once
// The push service's credentials, handed to the game-service SDK at its start. A project
// setting: its values are authored with the project.

#include <string>

#include "resources/Runtime/Settings/ProjectSettings.hpp"

namespace Qvn {

class BaiduAppSettings : public Settings::QvnProjectSetting<BaiduAppSettings> {
public:
    std::string appKey;
    std::string appSecret;

    // Teaches the settings-asset reader this class (idempotent). Fields: "appKey" and
    // "appSecret", texts; a missing one stays empty.
    static void RegisterAssetType();
};

}  // namespace Qvn
