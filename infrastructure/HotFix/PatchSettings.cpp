#include "infrastructure/HotFix/PatchSettings.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>

#include "engine/Application.hpp"
#include "resources/Runtime/Settings/SettingsAssetTypes.hpp"

namespace HotFix {
namespace {

std::shared_ptr<PatchSettingData>& Slot() {
    static std::shared_ptr<PatchSettingData> instance;
    return instance;
}
std::optional<std::vector<std::string>>& Cached() {
    static std::optional<std::vector<std::string>> assemblies;
    return assemblies;
}

}  // namespace

void PatchSettingData::RegisterAssetType() {
    Qvn::Settings::SettingsAssetTypes::Register("PatchSettingData", [](const nlohmann::json& fields) {
        using Qvn::Settings::SettingsAssetTypes;
        auto data = std::make_shared<PatchSettingData>();
        SettingsAssetTypes::Read(fields, "Assemblies", data->Assemblies);
        SettingsAssetTypes::Read(fields, "withMainAssembly", data->withMainAssembly);
        SettingsAssetTypes::Read(fields, "AssetBundleName", data->AssetBundleName);
        SettingsAssetTypes::Read(fields, "OutputFolder", data->OutputFolder);
        return data;
    });
}

std::shared_ptr<PatchSettingData> PatchSettings::Instance() {
    auto& slot = Slot();
    if (!slot) {
        slot = Qvn::Settings::ProjectSettings::Get<PatchSettingData>();
        if (!slot) slot = std::make_shared<PatchSettingData>();
    }
    return slot;
}

std::string PatchSettings::PatchPath() { return Engine::Application::PersistentDataPath() + "/Patch"; }

const std::vector<std::string>& PatchSettings::Assemblies() {
    auto& cached = Cached();
    if (!cached) {
        const auto data = Instance();
        cached = data->Assemblies;
        if (data->withMainAssembly &&
            std::find(cached->begin(), cached->end(), MainAssemblyName) == cached->end())
            cached->push_back(MainAssemblyName);
    }
    return *cached;
}

std::string PatchSettings::AssetBundleName() { return Instance()->AssetBundleName; }
void PatchSettings::SetAssetBundleName(std::string name) { Instance()->AssetBundleName = std::move(name); }
std::string PatchSettings::OutputFolder() { return Instance()->OutputFolder; }
void PatchSettings::SetOutputFolder(std::string folder) { Instance()->OutputFolder = std::move(folder); }

void PatchSettings::Clear() { Cached().reset(); }

void PatchSettings::ResetForTests() {
    Clear();
    Slot().reset();
}

}  // namespace HotFix
