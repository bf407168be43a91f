/*
 * Routes a link to the first registered module of the class chosen for the platform; the module
 * list is searched anew on each call, and the callback is moved into the module found.
 */
#include "sdkhost/Share/SDKShare.hpp"

#include <utility>

#include "sdkhost/SDK/SDKManager.hpp"
#include "sdkhost/Share/FacebookShare.hpp"
#include "sdkhost/Share/WhatsAppShare.hpp"

namespace Qvn {

void SDKShare::ShareLinkUrl(Platform platform, const std::string& title, const std::string& desc,
                            const std::string& url, int32_t flag, Callback cb) {
    if (auto* module = Get(platform)) module->ShareLinkUrl(title, desc, url, flag, std::move(cb));
}

SDK::ISDKShareByLink* SDKShare::Get(Platform platform) {
    if (platform == Platform::WhatsApp) return SDK::SDKManager::Get<WhatsAppShare>();
    return SDK::SDKManager::Get<FacebookShare>();
}

}  // namespace Qvn
