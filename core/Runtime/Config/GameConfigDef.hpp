#pragma once
// Project-wide roots and one gameplay constant, in a project settings asset. Every root
// ends with "/" so that callers append relative paths directly.

#include <cstdint>
#include <string>

#include "resources/Runtime/Settings/ProjectSettings.hpp"

namespace QvnConfig {

class GameConfigDef : public Qvn::Settings::QvnProjectSetting<GameConfigDef> {
public:
    std::string projectRoot = "Assets/K5/";
    std::string resRoot = "Assets/K5/Res/";
    std::string gamePlaySceneName = "Qvn_WorldMap";
    std::string mapResRoot = "Assets/K5/Res/Map/";
    std::string weatherSystemResRoot = "Assets/K5/Res/Map/WeatherSystem/";
    std::string configResRoot = "Assets/K5/Res/config/";
    std::string audioResRoot = "Assets/K5/Res/Audio/";
    std::string effectResRoot = "Assets/K5/Res/Effect/";
    std::string uiResRoot = "Assets/K5/Res/UI/";
    std::string uiAtlasResRoot = "Assets/K5/Res/UI/Atlas/";
    std::string uiEmojiResRoot = "Assets/K5/Res/Emoji/";
    std::string uiPrefabResRoot = "Assets/K5/Res/UI/Prefab/";
    std::string uiPrefabResRootNew = "Assets/K5/ResNew/UI/Prefab/";
    int32_t gemConsumeConfirmMinCnt = 100;

    // The decoder of the settings asset in bundles and built-in resources.
    static void RegisterAssetType();
};

}  // namespace QvnConfig
