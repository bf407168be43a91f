#pragma once
// Link sharing: picks the share module for a target app and hands it the link. Modules are
// registered with the SDK host only on devices that are ChromeOS or not x86; elsewhere a
// share finds no module and is ignored. Main thread.

#include <cstdint>
#include <functional>
#include <string>

namespace SDK {
class ISDKShareByLink;
}

namespace Qvn {

class SDKShare {
public:
    enum class Platform : int32_t {
        Facebook = 1,
        GooglePlay = 2,
        WeiXin = 3,
        QQ = 4,
        WeiBo = 5,
        WhatsApp = 6
    };
    enum class ResultCode : int32_t { Success = 1, Error = 2, AppNotInstall = 3 };
    using Callback = std::function<void(ResultCode)>;

    // Forwards to the module for `platform`; without one nothing happens and `cb` is not
    // called. `flag` is passed through. Throws what the module throws (a link that is not
    // absolute, for the social network's dialog).
    static void ShareLinkUrl(Platform platform, const std::string& title, const std::string& desc,
                             const std::string& url, int32_t flag, Callback cb);
    // The WhatsApp module for WhatsApp, the Facebook module for every other value; nullptr
    // when that module is not registered.
    static SDK::ISDKShareByLink* Get(Platform platform);
};

}  // namespace Qvn
