#pragma once
// What display keys need of the resource facade and of the streaming groups. The resource
// facade installs its implementation (DisplayKeyExtension::SetResources) at start-up;
// without one every list and table is missing.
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

}  // namespace Qvn::Displaykey
