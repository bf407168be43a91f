/*
 * Registers the factory that builds a LocalizationSetting from the JSON fields of a settings
 * asset, including its list of split files.
 */
#include "core/Runtime/Localization/LocalizationSetting.hpp"

#include <nlohmann/json.hpp>

#include "resources/Runtime/Settings/SettingsAssetTypes.hpp"

namespace Qvn::Localization {

void LocalizationSetting::RegisterAssetType() {
    Settings::SettingsAssetTypes::Register("LocalizationSetting", [](const nlohmann::json& fields) {
        auto setting = std::make_shared<LocalizationSetting>();
        Settings::SettingsAssetTypes::Read(fields, "rootPath", setting->rootPath);
        Settings::SettingsAssetTypes::Read(fields, "withHeader", setting->withHeader);
        // Without a "splits" field the list stays empty. One that is present but not an array
        // makes get_ref throw, so the factory fails instead of returning a partial setting.
        if (auto splits = fields.find("splits"); splits != fields.end()) {
            for (const auto& entry : splits->get_ref<const nlohmann::json::array_t&>()) {
                LocalizationSplit split;
                Settings::SettingsAssetTypes::Read(entry, "prefixes", split.prefixes);
                Settings::SettingsAssetTypes::Read(entry, "outputFolder", split.outputFolder);
                setting->splits.push_back(std::move(split));
            }
        }
        return setting;
    });
}

}  // namespace Qvn::Localization
