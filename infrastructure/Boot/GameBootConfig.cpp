/*
 * Registers with the settings-asset reader a factory that builds a GameBootConfig from an asset's
 * JSON fields, checking each update type on the way.
 */
#include "infrastructure/Boot/GameBootConfig.hpp"

#include <nlohmann/json.hpp>

#include "resources/Runtime/Settings/SettingsAssetTypes.hpp"

namespace Qvn {

namespace {

ResourceManagement::UpdateType ReadUpdateType(const nlohmann::json& value) {
    const auto number = value.get<int32_t>();
    // Tested before the cast, which by itself would accept a number with no matching enumerator. A
    // value that cannot be read as a number has already thrown in get.
    if (number < static_cast<int32_t>(ResourceManagement::UpdateType::UpdateDisabled) ||
        number > static_cast<int32_t>(ResourceManagement::UpdateType::UpdateInStore))
        throw nlohmann::json::other_error::create(501, "unknown update type " + std::to_string(number),
                                                  &value);
    return static_cast<ResourceManagement::UpdateType>(number);
}

}  // namespace

void GameBootConfig::RegisterAssetType() {
    Settings::SettingsAssetTypes::Register("GameBootConfig", [](const nlohmann::json& fields) {
        auto config = std::make_shared<GameBootConfig>();
        auto sources = fields.find("additionalBundleSources");
        if (sources != fields.end()) {
            // A missing list leaves the vector empty, while a field that is not an array makes
            // get_ref throw.
            for (const auto& item : sources->get_ref<const nlohmann::json::array_t&>()) {
                AddtionalBundleSource source;
                Settings::SettingsAssetTypes::Read(item, "sourceName", source.sourceName);
                auto type = item.find("updateType");
                // Without "updateType" the source keeps its default, UpdateDisabled.
                if (type != item.end()) source.updateType = ReadUpdateType(*type);
                config->additionalBundleSources.push_back(std::move(source));
            }
        }
        Settings::SettingsAssetTypes::Read(fields, "InstalledAssemblyGroups",
                                           config->InstalledAssemblyGroups);
        return config;
    });
}

}  // namespace Qvn
