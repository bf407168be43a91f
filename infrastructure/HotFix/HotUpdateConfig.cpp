#include "infrastructure/HotFix/HotUpdateConfig.hpp"

#include <nlohmann/json.hpp>

#include "resources/Runtime/Settings/SettingsAssetTypes.hpp"

namespace Qvn {

void HotUpdateConfig::RegisterAssetType() {
    Settings::SettingsAssetTypes::Register("HotUpdateConfig", [](const nlohmann::json& fields) {
        using Settings::SettingsAssetTypes;
        auto config = std::make_shared<HotUpdateConfig>();
        SettingsAssetTypes::Read(fields, "CannotAutoLoadDllNames", config->CannotAutoLoadDllNames);
        SettingsAssetTypes::Read(fields, "HotupdateDllNames", config->HotupdateDllNames);
        SettingsAssetTypes::Read(fields, "HotupdateAsmdefNames", config->HotupdateAsmdefNames);
        SettingsAssetTypes::Read(fields, "AOTAssemblys", config->AOTAssemblys);
        SettingsAssetTypes::Read(fields, "HotUpdateDllPath", config->HotUpdateDllPath);
        SettingsAssetTypes::Read(fields, "MetadataAOTDllPath", config->MetadataAOTDllPath);
        SettingsAssetTypes::Read(fields, "BundlePath", config->BundlePath);
        SettingsAssetTypes::Read(fields, "MetaBundlePath", config->MetaBundlePath);
        SettingsAssetTypes::Read(fields, "PreserveSkipAssembly", config->PreserveSkipAssembly);
        SettingsAssetTypes::Read(fields, "PreserveSkipAssemblyPrefix", config->PreserveSkipAssemblyPrefix);
        SettingsAssetTypes::Read(fields, "MetaSkipList", config->MetaSkipList);
        SettingsAssetTypes::Read(fields, "ComponentDllList", config->ComponentDllList);
        SettingsAssetTypes::Read(fields, "BaseAotMetaAssemblyFiles", config->BaseAotMetaAssemblyFiles);
        return config;
    });
}

}  // namespace Qvn
