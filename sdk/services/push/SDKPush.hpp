#pragma once
// The push service's entry points that the SDK core calls.

namespace Zel {

class SDKPush {
public:
    // Java "com.kvo.utils.BadgeUtil".resetBadgeCount(); failures are logged and swallowed.
    static void ClearBadgeNumber();
    // Starts push registration; results come later through the push service.
    static void PushAutoInit();
};

}  // namespace Zel
