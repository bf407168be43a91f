/*
 * Registers the function that turns the JSON fields of a "GameConfigDef" asset into a settings
 * object. RegisterAssetType has to run before such an asset is decoded, since the decoder is found
 * through this registration.
 */
#include "core/Runtime/Config/GameConfigDef.hpp"

#include <nlohmann/json.hpp>

#include "resources/Runtime/Settings/SettingsAssetTypes.hpp"

namespace QvnConfig {

void GameConfigDef::RegisterAssetType() {
    using Qvn::Settings::SettingsAssetTypes;
    // Each decode fills a new object that starts with the in-class defaults. A member added to
    // GameConfigDef also needs a Read line here, or it keeps its default whatever the asset says.
    // The quoted names are the asset's keys, so renaming one breaks existing assets.
    SettingsAssetTypes::Register("GameConfigDef", [](const nlohmann::json& fields) {
        auto c = std::make_shared<GameConfigDef>();
        SettingsAssetTypes::Read(fields, "projectRoot", c->projectRoot);
        SettingsAssetTypes::Read(fields, "resRoot", c->resRoot);
        SettingsAssetTypes::Read(fields, "gamePlaySceneName", c->gamePlaySceneName);
        SettingsAssetTypes::Read(fields, "mapResRoot", c->mapResRoot);
        SettingsAssetTypes::Read(fields, "weatherSystemResRoot", c->weatherSystemResRoot);
        SettingsAssetTypes::Read(fields, "configResRoot", c->configResRoot);
        SettingsAssetTypes::Read(fields, "audioResRoot", c->audioResRoot);
        SettingsAssetTypes::Read(fields, "effectResRoot", c->effectResRoot);
        SettingsAssetTypes::Read(fields, "uiResRoot", c->uiResRoot);
        SettingsAssetTypes::Read(fields, "uiAtlasResRoot", c->uiAtlasResRoot);
        SettingsAssetTypes::Read(fields, "uiEmojiResRoot", c->uiEmojiResRoot);
        SettingsAssetTypes::Read(fields, "uiPrefabResRoot", c->uiPrefabResRoot);
        SettingsAssetTypes::Read(fields, "uiPrefabResRootNew", c->uiPrefabResRootNew);
        SettingsAssetTypes::Read(fields, "gemConsumeConfirmMinCnt", c->gemConsumeConfirmMinCnt);
        return c;
    });
}

}  // namespace QvnConfig
