#pragma once
// The one dependency check of the analytics SDK family, shared by the analytics wrapper and
// the crash reporter: callers that ask while a check runs are served by that check, in the
// order they asked. Callbacks run on the check's worker thread; each caller moves its own
// work to the main thread.

#include <functional>
#include <mutex>
#include <vector>

#include "engine/Analytics/VendorSdks.hpp"

namespace Qvn {

class FirebaseGlobal {
public:
    using Callback = std::function<void(Engine::Vendor::DependencyStatus)>;
    static void CheckDependenciesAsync(Callback callback);
    static void CheckDependenciesAsyncEnd(Engine::Vendor::DependencyStatus task);
    static bool IsCheckDependenciesing();
};

}  // namespace Qvn
