#pragma once
// What display keys need of the resource facade and of the streaming groups: by default the
// facade itself (DisplayKeyFacadeResources); DisplayKeyExtension::SetResources replaces it.
//
// Main thread only, like the facade.

#include <memory>
#include <string>
#include <vector>

#include "engine/Event.hpp"
#include "resources/Runtime/Settings/ProjectSettings.hpp"

namespace Qvn::Displaykey {

class IDisplayKeyResources {
public:
    virtual ~IDisplayKeyResources() = default;
    // The settings asset at the asset path, or null.
    virtual std::shared_ptr<Settings::ScriptableObject> LoadResource(const std::string& path) = 0;
    // Whether the asset is known; with localExist, whether it is there without downloading.
    virtual bool Exists(const std::string& path, bool localExist) = 0;
    // The streaming groups whose bundles hold the asset; empty when none.
    virtual std::vector<std::string> GetBundleGroups(const std::string& path) = 0;
    // Raised with a streaming group's name each time that group has finished downloading.
    virtual Engine::Event<const std::string&>& OnGroupRetrieveCompleted() = 0;
};

// Lists and tables through ResourceMgr::LoadResource, their bundles' groups from the bundle
// manager, retrieved groups from StreamingManager::OnGroupRetrieveCompleted.
class DisplayKeyFacadeResources : public IDisplayKeyResources {
public:
    // The settings classes of display keys, so that bundles can hold them.
    static void RegisterAssetTypes();

    std::shared_ptr<Settings::ScriptableObject> LoadResource(const std::string& path) override;
    bool Exists(const std::string& path, bool localExist) override;
    std::vector<std::string> GetBundleGroups(const std::string& path) override;
    Engine::Event<const std::string&>& OnGroupRetrieveCompleted() override;
};

}  // namespace Qvn::Displaykey
