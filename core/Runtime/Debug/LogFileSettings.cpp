#include "core/Runtime/Debug/LogFileSettings.hpp"

#include <nlohmann/json.hpp>

#include "resources/Runtime/Settings/SettingsAssetTypes.hpp"

namespace Qvn {

void LogFileSettings::RegisterAssetType() {
    Settings::SettingsAssetTypes::Register("LogFileSettings", [](const nlohmann::json& fields) {
        auto settings = std::make_shared<LogFileSettings>();
        Settings::SettingsAssetTypes::Read(fields, "expirationDelay", settings->expirationDelay);
        return settings;
    });
}

}  // namespace Qvn
