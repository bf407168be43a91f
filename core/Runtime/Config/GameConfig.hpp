#pragma once
// Static accessors of the game configuration settings; each reads the settings object anew.
// Without a settings asset (its absence is logged by the settings loader) the defaults of
// GameConfigDef answer.

#include <cstdint>
#include <memory>
#include <string>

#include "core/Runtime/Config/GameConfigDef.hpp"

namespace QvnConfig {

class GameConfig {
public:
    static std::string ProjectRoot() { return Config()->projectRoot; }
    static std::string MiniGamesRoot() { return ProjectRoot() + "MiniGames/"; }
    static std::string ResRoot() { return Config()->resRoot; }
    static std::string GamePlaySceneName() { return Config()->gamePlaySceneName; }
    static std::string MapResRoot() { return Config()->mapResRoot; }
    static std::string WeatherSystemResRoot() { return Config()->weatherSystemResRoot; }
    static std::string ConfigResRoot() { return Config()->configResRoot; }
    static std::string EffectResRoot() { return Config()->effectResRoot; }
    static std::string UIResRoot() { return Config()->uiResRoot; }
    static std::string UIAtlasResRoot() { return Config()->uiAtlasResRoot; }
    static std::string UIEmojiResRoot() { return Config()->uiEmojiResRoot; }
    static std::string UIPrefabResRoot() { return Config()->uiPrefabResRoot; }
    static std::string UIPrefabResRootNew() { return Config()->uiPrefabResRootNew; }
    static int32_t GemConsumeConfirmMinCnt() { return Config()->gemConsumeConfirmMinCnt; }

private:
    static std::shared_ptr<const GameConfigDef> Config() {
        if (auto c = Qvn::Settings::ProjectSettings::Get<GameConfigDef>()) return c;
        static const auto defaults = std::make_shared<const GameConfigDef>();
        return defaults;
    }
};

}  // namespace QvnConfig
