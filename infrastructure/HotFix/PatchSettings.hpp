#pragma once
// The method-patch settings: the settings asset PatchSettingData and static access to it.

#include <memory>
#include <string>
#include <vector>

#include "resources/Runtime/Settings/ProjectSettings.hpp"

namespace HotFix {

class PatchSettingData : public Qvn::Settings::QvnProjectSetting<PatchSettingData> {
public:
    std::vector<std::string> Assemblies;  // default empty
    bool withMainAssembly = true;
    std::string AssetBundleName = "patch";
    std::string OutputFolder = "Assets/Patch";

    // Teaches the settings-asset reader this class (idempotent): the four fields under
    // their own names.
    static void RegisterAssetType();
};

class PatchSettings {
public:
    // The engine's default name of the project's main script assembly.
    static constexpr const char* MainAssemblyName = "Assembly-CSharp";

    // The settings asset, found on first use; defaults when there is none.
    static std::shared_ptr<PatchSettingData> Instance();
    // The persistent data folder + "/Patch": raw patch files.
    static std::string PatchPath();
    // The asset's Assemblies, then MainAssemblyName when withMainAssembly and not listed
    // (cached until Clear).
    static const std::vector<std::string>& Assemblies();
    static std::string AssetBundleName();
    static void SetAssetBundleName(std::string name);
    static std::string OutputFolder();
    static void SetOutputFolder(std::string folder);
    static void Clear();
    // Forgets the settings object too (tests).
    static void ResetForTests();
};

}  // namespace HotFix
