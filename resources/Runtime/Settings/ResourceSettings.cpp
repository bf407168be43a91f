/*
 * Teaches the settings decoder to build a ResourceSettings from the JSON fields of its asset, so
 * that the object can come from a bundle or from the built-in resources.
 */
#include "resources/Runtime/Settings/ResourceSettings.hpp"

#include "resources/Runtime/Settings/SettingsAssetTypes.hpp"

namespace Qvn::ResourceManagement {

void ResourceSettings::RegisterAssetType() {
    using Settings::SettingsAssetTypes;
    // The string has to equal the data asset's TypeName, by which Decode picks the decoder; it is
    // independent of the C++ class name.
    SettingsAssetTypes::Register("ResourceSettings", [](const nlohmann::json& fields) {
        // Starts from the defaults in the class, such as 6 ms of instantiation per frame and 30
        // days of cache, before the fields are read over them.
        auto settings = std::make_shared<ResourceSettings>();
        SettingsAssetTypes::Read(fields, "projectName", settings->projectName);
        SettingsAssetTypes::Read(fields, "projectRoot", settings->projectRoot);
        SettingsAssetTypes::Read(fields, "resRoot", settings->resRoot);
        SettingsAssetTypes::Read(fields, "appVersion", settings->appVersion);
        SettingsAssetTypes::Read(fields, "videoSavePath", settings->videoSavePath);
        SettingsAssetTypes::Read(fields, "emojiPath", settings->emojiPath);
        SettingsAssetTypes::Read(fields, "proxyPaths", settings->proxyPaths);
        SettingsAssetTypes::Read(fields, "variants", settings->variants);
        SettingsAssetTypes::Read(fields, "frameInstantiate", settings->frameInstantiate);
        SettingsAssetTypes::Read(fields, "instantiateTime", settings->instantiateTime);
        SettingsAssetTypes::Read(fields, "assetPathCaseSensitive", settings->assetPathCaseSensitive);
        SettingsAssetTypes::Read(fields, "assetRootPath", settings->assetRootPath);
        SettingsAssetTypes::Read(fields, "cacheExpirationDelay", settings->cacheExpirationDelay);
        // The object leaves here unnamed; Decode gives it the asset's name afterwards. An
        // exception thrown while reading ends in Decode as an error line and null, so no
        // half-filled settings get out.
        return settings;
    });
}

}  // namespace Qvn::ResourceManagement
