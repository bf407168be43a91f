#include "sdk/services/push/SDKPush.hpp"

#include "engine/Java/JavaBridge.hpp"
#include "sdk/core/Utils/LogUtil.hpp"

namespace Zel {

void SDKPush::ClearBadgeNumber() {
    if (auto* log = Utils::LogUtil::I()) log->Log("SDKPush ClearBadgeNumber");
    try {
        Engine::JavaClass badge("com.kvo.utils.BadgeUtil");
        badge.CallStatic("resetBadgeCount");
    } catch (const std::exception& e) {
        if (auto* log = Utils::LogUtil::I())
            log->Log(std::string("SDKPush ClearBadgeNumber Exception:") + e.what());
    }
}

void SDKPush::PushAutoInit() {
    if (auto* log = Utils::LogUtil::I()) log->Log("PushAutoInit");
}

}  // namespace Zel
