#pragma once
// The boot's project setting: bundle sources used besides those the entrance answer names,
// and the download groups whose hot-update assemblies ship inside the package.

#include <string>
#include <vector>

#include "resources/Runtime/Bundle/UpdateType.hpp"
#include "resources/Runtime/Settings/ProjectSettings.hpp"

namespace Qvn {

// Spelled so: the name is what settings assets store.
struct AddtionalBundleSource {
    std::string sourceName;
    ResourceManagement::UpdateType updateType = ResourceManagement::UpdateType::UpdateDisabled;
};

class GameBootConfig : public Settings::QvnProjectSetting<GameBootConfig> {
public:
    std::vector<AddtionalBundleSource> additionalBundleSources;
    std::vector<std::string> InstalledAssemblyGroups;

    // Teaches the settings-asset reader this class (idempotent). Fields: "additionalBundleSources"
    // (objects of "sourceName" and "updateType", the update type's number) and
    // "InstalledAssemblyGroups"; an update type outside the known ones is refused.
    static void RegisterAssetType();
};

}  // namespace Qvn
