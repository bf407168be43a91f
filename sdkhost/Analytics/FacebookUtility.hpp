#pragma once
// The one start-up of the social-network SDK, shared by its analytics and share users: picks
// the configured app this build uses (Android meta-data "facebookAppIndex") and starts the
// SDK once. Main thread.

#include <functional>

namespace Qvn {

class FacebookUtility {
public:
    static void InitFacebook(std::function<void()> onInit);
    static void TrySetSelectedAppIndex(int index);
};

}  // namespace Qvn
