#include "sdkhost/SDK/BaiduAppSettings.hpp"

#include <nlohmann/json.hpp>

#include "resources/Runtime/Settings/SettingsAssetTypes.hpp"

namespace Qvn {

void BaiduAppSettings::RegisterAssetType() {
    Settings::SettingsAssetTypes::Register("BaiduAppSettings", [](const nlohmann::json& fields) {
        auto settings = std::make_shared<BaiduAppSettings>();
        Settings::SettingsAssetTypes::Read(fields, "appKey", settings->appKey);
        Settings::SettingsAssetTypes::Read(fields, "appSecret", settings->appSecret);
        return settings;
    });
}

}  // namespace Qvn
