#pragma once
// The SDK's start-up parameters, handed to V3SDKManager::Init by the host.

#include <chrono>
#include <optional>
#include <string>

#include "sdk/core/Names/Names.hpp"

namespace Zel {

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
};

}  // namespace Zel
