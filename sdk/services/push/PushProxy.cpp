/*
 * Keeps a process-wide, mutex-guarded map from push mode to channel, which the channels'
 * constructors fill and P reads, so lookups give nullptr until BootstrapInit has made the
 * channels.
 */
#include "sdk/services/push/PushProxy.hpp"

#include <map>

#include "sdk/services/push/PushChannels.hpp"

namespace Zel::Push {

namespace {
struct Registry {
    std::mutex mutex;
    std::map<SDKPush::Mode, Proxy*> proxies;
};
Registry& Proxies() {
    static Registry* registry = new Registry();
    return *registry;
}
}  // namespace

Proxy::Proxy(SDKPush::Mode mode) : m_mode(mode) {}

Proxy* Proxy::P(SDKPush::Mode mode) {
    std::lock_guard lock(Proxies().mutex);
    auto it = Proxies().proxies.find(mode);
    return it == Proxies().proxies.end() ? nullptr : it->second;
}

// Files p under this object's mode, not p's. A second channel of the same mode replaces the
// pointer, and the earlier object isn't deleted.
void Proxy::Register(Proxy* p) {
    std::lock_guard lock(Proxies().mutex);
    Proxies().proxies[m_mode] = p;
}

void BootstrapInit() {
    // The channels live for the process.
    static AndroidPushProxy* android = new AndroidPushProxy();
    static FirebasePushProxy* firebase = new FirebasePushProxy();
    static HuaweiHmsPush* huawei = new HuaweiHmsPush();
    (void)android;
    (void)firebase;
    (void)huawei;
}

}  // namespace Zel::Push
