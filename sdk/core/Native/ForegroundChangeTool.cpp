/*
 * Creates the Java lifecycle object, puts an OnForegroundChange proxy into it, and turns the
 * proxy's reports into SDK events. BootstrapInit must run first, since without the registration no
 * report arrives. The object sits in one process-wide Listener whose mutex covers registration and
 * IsRegistered; the report path does not take it.
 */
#include "sdk/core/Native/ForegroundChangeTool.hpp"

#include <mutex>

#include "engine/Log.hpp"
#include "sdk/core/Threading/ThreadManager.hpp"
#include "sdk/core/V3SDKManager.hpp"

namespace sdkzel::Runtime::Native {
namespace {

struct Listener {
    std::mutex mutex;
    Engine::JavaObject _activityLifeCycleListener;
};

Listener& TheListener() {
    static Listener* listener = new Listener();  // kept for the process
    return *listener;
}

}  // namespace

ForegroundChangeTool::OnForegroundChange::OnForegroundChange()
    : Engine::JavaProxy("com.kvo.activity.OnForegroundChange") {
    On("OnForegroundChanged", [](const std::vector<Engine::JavaValue>& args) -> Engine::JavaValue {
        // A missing or non-boolean first argument gives a null pointer here and goes back as a
        // Java exception instead of being read as background.
        const bool* foreground = args.empty() ? nullptr : std::get_if<bool>(&args[0]);
        if (!foreground)
            throw Engine::JavaException("java.lang.IllegalArgumentException", "boolean expected");
        ForegroundChangeTool::OnForegroundChanged(*foreground);
        return std::monostate{};
    });
}

void ForegroundChangeTool::BootstrapInit() { ZelAppDelegateSetCallBack(); }

void ForegroundChangeTool::ZelAppDelegateSetCallBack() {
    Listener& listener = TheListener();
    std::lock_guard lock(listener.mutex);
    try {
        // Created once: a second call reuses the object and puts a new proxy under the same key.
        // If New throws, the handle stays null and a later call tries again.
        if (listener._activityLifeCycleListener.IsNull()) {
            listener._activityLifeCycleListener =
                Engine::JavaObject::New("com.kvo.activity.ActivityLifecycle");
        }
        listener._activityLifeCycleListener.Call<Engine::JavaValue>("put", "ActivityLifecycleKey",
                                                                    std::make_shared<OnForegroundChange>());
    } catch (const std::exception& e) {
        Engine::Log::Error(std::string("ForegroundChangeTool registration failed: ") + e.what());
    }
}

bool ForegroundChangeTool::IsRegistered() {
    std::lock_guard lock(TheListener().mutex);
    return !TheListener()._activityLifeCycleListener.IsNull();
}

void ForegroundChangeTool::OnForegroundChanged(bool foreground) {
    Engine::Log::Info(std::string("进入--------") + (foreground ? "前台" : "后台"));
    // The flag is captured by value because the lambda runs after this call has returned.
    Zel::ThreadManager::RunInMainThread([foreground] {
        Zel::V3SDKManager::Instance().FireEvent(foreground ? Zel::V3EventType::OnApplicationEnterForeground
                                                           : Zel::V3EventType::OnApplicationEnterBackground);
    });
}

}  // namespace sdkzel::Runtime::Native
