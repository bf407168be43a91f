#pragma once
// The SDK's per-frame hook: a component on a hidden object that survives scene changes,
// made once when the SDK starts (CheckInstance). Each frame it fires OnAndroidBackPress
// for a back-key press on Android, lets the HTTP client do its frame work, and drains
// ThreadManager. Pause fires the typed then the named "OnApplicationPause" (with the
// paused flag, the HTTP client's foreground listener between them); quit shuts the HTTP
// client's connections first, then fires the named and the typed "OnApplicationQuit".

#include <functional>

#include "engine/Component.hpp"

namespace Zel {

class ZelFrameHook : public Engine::Component {
public:
    static constexpr const char* ObjectName = "ZELHttpFrameHook";

    // Makes the hook once per process (again only after its object was destroyed).
    static ZelFrameHook* CheckInstance();
    static ZelFrameHook* Instance();

    // What the HTTP client plugs in (each may be empty).
    static void SetHttpFrameWorkForTests(std::function<void()> work);
    static void SetForegroundListenerForTests(std::function<void(bool paused)> listener);
    static void SetHttpShutdownForTests(std::function<void()> shutdown);

protected:
    void Update() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;
    void OnDestroy() override;
};

}  // namespace Zel
