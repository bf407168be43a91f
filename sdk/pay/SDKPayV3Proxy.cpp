#include "sdk/pay/SDKPayV3Proxy.hpp"

namespace Zel {
namespace {
struct Registry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<SDKPayV3Proxy>> proxies;
};
Registry& Proxies() {
    static Registry* registry = new Registry();
    return *registry;
}
}  // namespace

void SDKPayV3Proxy::Register(const std::shared_ptr<SDKPayV3Proxy>& proxy) {
    if (!proxy) return;
    std::lock_guard lock(Proxies().mutex);
    Proxies().proxies[proxy->Mode()] = proxy;
}

void SDKPayV3Proxy::Unregister(const std::string& mode) {
    std::lock_guard lock(Proxies().mutex);
    Proxies().proxies.erase(mode);
}

std::shared_ptr<SDKPayV3Proxy> SDKPayV3Proxy::Find(const std::string& mode) {
    std::lock_guard lock(Proxies().mutex);
    auto it = Proxies().proxies.find(mode);
    return it == Proxies().proxies.end() ? nullptr : it->second;
}

void SDKPayV3Proxy::ClearProxies() {
    std::lock_guard lock(Proxies().mutex);
    Proxies().proxies.clear();
}

}  // namespace Zel
