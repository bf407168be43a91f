#pragma once
// The SDK's start-up parameters, handed to V3SDKManager::Init by the host.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "sdk/core/Names/Names.hpp"

namespace Zel {

// The file service's settings; the avatar cache's lifetime when the file service gives none.
struct FileServerConfig {
    int64_t AvatarExpireDuration = -1;
};

struct SDKAppInfo {
    std::string GameId;
    std::string GameVersion;
    std::string ClientId() const { return GameId + ":" + GameVersion; }
    std::string ClientKey;
    Names::Env Env = Names::Env::gold;
    std::string NameAddress;
    bool IsPublishedOnMainland = false;
    std::optional<std::string> BaiduSppAppKey, BaiduSppAppSec;
    bool DisableNewUpdateRegister = false;
    std::string WindowsBundleId;
    // Zero: no limit; negative is refused.
    std::chrono::milliseconds InitTimeOut{0};
    std::optional<FileServerConfig> FileServer;
};

}  // namespace Zel
