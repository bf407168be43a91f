#pragma once
// The channel adapters' base and registry, and the local user table, as far as the SDK
// core reaches them. The adapters themselves come with the login layer; until then no
// platform has one, and the user table only logs.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "sdk/login/LoginTypes.hpp"

namespace Zel {

struct SDKAuthChannelUserInfo {
    int32_t LoginType = 0;
    int64_t LoginTimeStamp = 0;
    std::string UserId;
};

class SdkUserTable {
public:
    static SdkUserTable& Ins();
    void UpdateInfo(const std::shared_ptr<SDKAuthChannelUserInfo>& channelUserInfo);
};

namespace Login {

class Proxy {
public:
    using UserInfoCallback = std::function<void(ResultCode code, const std::string& msg,
                                                std::shared_ptr<SDKAuthChannelUserInfo> data)>;
    virtual ~Proxy() = default;
    virtual Platform GetPlatform() const = 0;
    // The channel's user information, answered through the callback.
    virtual void GetUserInfoWithThirdChannel(UserInfoCallback callback) = 0;

    // The adapter registered for the platform, or nullptr.
    static std::shared_ptr<Proxy> P(Platform platform);
    static void Register(std::shared_ptr<Proxy> proxy);
    static void Unregister(Platform platform);
};

}  // namespace Login
}  // namespace Zel
