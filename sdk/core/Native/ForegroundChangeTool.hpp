#pragma once
// Registers a foreground/background listener with the maker's activity-lifecycle class at
// application start and turns its reports into the SDK events 10 and 11. Java reports on
// its own thread and the event bus is main-thread only, so both events are queued on
// ThreadManager and fire at the next frame on the main thread.

#include <memory>

#include "engine/Java/JavaBridge.hpp"

namespace sdkzel::Runtime::Native {

class ForegroundChangeTool {
public:
    class OnForegroundChange : public Engine::JavaProxy {
    public:
        OnForegroundChange();
    };

    // Once at application start (the host calls it).
    static void BootstrapInit();
    static void ZelAppDelegateSetCallBack();
    static void OnForegroundChanged(bool foreground);
    static bool IsRegistered();
};

}  // namespace sdkzel::Runtime::Native
