#pragma once
// The resource system's project setting: roots, instantiation budget and cache expiry.

#include <string>
#include <vector>

#include "resources/Runtime/Settings/ProjectSettings.hpp"

namespace Qvn::ResourceManagement {

class ResourceSettings : public Settings::QvnProjectSetting<ResourceSettings> {
public:
    std::string projectName;
    std::string projectRoot;  // dropped from asset paths to form extraction paths
    std::string resRoot;      // dropped from asset paths by ConvertToBundleName
    std::string appVersion;   // names the cached source manifest; "" = the app's version
    std::string videoSavePath;
    std::string emojiPath;
    std::vector<std::string> proxyPaths;
    std::vector<std::string> variants;
    bool frameInstantiate = false;  // queue spread-over-frames instantiations
    float instantiateTime = 6;      // milliseconds of queued instantiation per frame
    bool assetPathCaseSensitive = false;
    // Points nowhere: the boot flow sets the real content-server root at run time.
    std::string assetRootPath = "http://assets.invalid/";
    int cacheExpirationDelay = 30;  // days

    // Lets the asset shipped in bundles or built-in resources decode (the start-up calls it).
    static void RegisterAssetType();
};

}  // namespace Qvn::ResourceManagement
