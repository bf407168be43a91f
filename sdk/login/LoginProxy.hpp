#pragma once
// The channel adapters' base and registry, as far as the SDK core reaches them. The
// adapters themselves come with the login layer; until then no platform has one.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "sdk/login/LoginTypes.hpp"
#include "sdk/login/SDKAuthChannelUserInfo.hpp"
#include "sdk/login/SdkUserTable.hpp"

namespace Zel {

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
