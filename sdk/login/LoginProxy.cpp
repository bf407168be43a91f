#include "sdk/login/LoginProxy.hpp"

#include <map>
#include <mutex>

#include "sdk/core/Utils/LogUtil.hpp"

namespace Zel {
namespace {

struct Registry {
    std::mutex mutex;
    std::map<Login::Platform, std::shared_ptr<Login::Proxy>> proxies;
};
Registry& TheRegistry() {
    static Registry* registry = new Registry();
    return *registry;
}

}  // namespace

SdkUserTable& SdkUserTable::Ins() {
    static SdkUserTable table;
    return table;
}

void SdkUserTable::UpdateInfo(const std::shared_ptr<SDKAuthChannelUserInfo>& channelUserInfo) {
    if (auto* log = Utils::LogUtil::I()) {
        if (!channelUserInfo)
            log->Log("null authUserInfo");
        else
            log->Log("UpdateInfo: no local user table in this build yet");
    }
}

namespace Login {

std::shared_ptr<Proxy> Proxy::P(Platform platform) {
    std::lock_guard lock(TheRegistry().mutex);
    auto it = TheRegistry().proxies.find(platform);
    return it == TheRegistry().proxies.end() ? nullptr : it->second;
}

void Proxy::Register(std::shared_ptr<Proxy> proxy) {
    if (!proxy) return;
    std::lock_guard lock(TheRegistry().mutex);
    TheRegistry().proxies[proxy->GetPlatform()] = std::move(proxy);
}

void Proxy::Unregister(Platform platform) {
    std::lock_guard lock(TheRegistry().mutex);
    TheRegistry().proxies.erase(platform);
}

}  // namespace Login
}  // namespace Zel
