/*
 * Connects the engine's per-frame, pause and quit callbacks to the SDK. CheckInstance creates the
 * scene object that carries the component, and the engine then drives Update and the application
 * callbacks. The three replaceable functions sit in a shared record and are copied out under its
 * mutex before they are called.
 */
#include "sdk/core/Threading/ZelFrameHook.hpp"

#include <memory>
#include <mutex>

#include "engine/Application.hpp"
#include "engine/Input.hpp"
#include "engine/SceneObject.hpp"
#include "sdk/core/Threading/ThreadManager.hpp"
#include "sdk/core/V3SDKManager.hpp"

namespace Zel {
namespace {

struct Hooks {
    std::mutex mutex;
    std::function<void()> frameWork;
    std::function<void(bool)> foreground;
    std::function<void()> shutdown;
    std::weak_ptr<Engine::SceneObject> object;
    ZelFrameHook* instance = nullptr;
};

Hooks& GetHooks() {
    static Hooks* hooks = new Hooks();
    return *hooks;
}

// Returns a copy so the function runs with the mutex released; it may then call one of the setters
// without deadlock.
template <class F>
F Copy(F Hooks::*member) {
    std::lock_guard lock(GetHooks().mutex);
    return GetHooks().*member;
}

}  // namespace

ZelFrameHook* ZelFrameHook::Instance() {
    auto object = GetHooks().object.lock();
    return object && !object->Destroyed() ? GetHooks().instance : nullptr;
}

// Reuses the live hook, or builds a new one if none was made or its object was destroyed.
ZelFrameHook* ZelFrameHook::CheckInstance() {
    if (ZelFrameHook* hook = Instance()) return hook;
    auto object = Engine::SceneObject::Create(ObjectName);
    if (!object) return nullptr;
    Engine::DontDestroyOnLoad(object.get());
    GetHooks().object = object;
    GetHooks().instance = object->AddComponent<ZelFrameHook>();
    return GetHooks().instance;
}

void ZelFrameHook::SetHttpFrameWorkForTests(std::function<void()> work) {
    std::lock_guard lock(GetHooks().mutex);
    GetHooks().frameWork = std::move(work);
}

void ZelFrameHook::SetForegroundListenerForTests(std::function<void(bool)> listener) {
    std::lock_guard lock(GetHooks().mutex);
    GetHooks().foreground = std::move(listener);
}

void ZelFrameHook::SetHttpShutdownForTests(std::function<void()> shutdown) {
    std::lock_guard lock(GetHooks().mutex);
    GetHooks().shutdown = std::move(shutdown);
}

void ZelFrameHook::Update() {
    if (Engine::Application::Platform() == "android" && Engine::Input::GetKeyDown(Engine::KeyCode::Escape)) {
        V3SDKManager::Instance().FireEvent(V3EventType::OnAndroidBackPress);
    }
    // Runs before the queue is drained, so actions it posts through ThreadManager::RunInMainThread
    // still run in this frame.
    if (auto work = Copy(&Hooks::frameWork)) work();
    ThreadManager::Update();
}

// The enum event goes out before the listener runs and the text-named one after it.
void ZelFrameHook::OnApplicationPause(bool paused) {
    V3SDKManager::Instance().FireEvent(V3EventType::OnApplicationPause, {std::any(paused)});
    if (auto listener = Copy(&Hooks::foreground)) listener(paused);
    V3SDKManager::Instance().FireEvent(std::string("OnApplicationPause"), {std::any(paused)});
}

void ZelFrameHook::OnApplicationQuit() {
    // Shutdown comes first, so handlers of both quit events run after it.
    if (auto shutdown = Copy(&Hooks::shutdown)) shutdown();
    V3SDKManager::Instance().FireEvent(std::string("OnApplicationQuit"));
    V3SDKManager::Instance().FireEvent(V3EventType::OnApplicationQuit);
}

void ZelFrameHook::OnDestroy() {
    // A newer instance stays registered when an older one is destroyed late.
    if (GetHooks().instance == this) GetHooks().instance = nullptr;
}

}  // namespace Zel
