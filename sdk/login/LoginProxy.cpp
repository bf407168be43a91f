#include "sdk/login/LoginProxy.hpp"

#include <map>
#include <mutex>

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
