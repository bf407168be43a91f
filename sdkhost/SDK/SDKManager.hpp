#pragma once
// The host of the client's SDK modules: one list started in a fixed order with one shared
// context, pumped once per frame, told of focus, pause and context changes, and a queue of
// actions other threads hand to the main thread.

#include <memory>
#include <type_traits>
#include <vector>

#include "engine/Component.hpp"
#include "sdkhost/SDK/SDKBase.hpp"

namespace Engine {
class SceneObject;
}

namespace SDK {

// Drives the host from the engine: per frame, focus and pause.
class SDKBehaviour : public Engine::Component {
public:
    void Update() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationFocus(bool isFocus) override;
};

class SDKManager {
public:
    // Refused (false, with an error line) for an instance already in the list.
    static bool Register(std::shared_ptr<SDKBase> baseSDK);
    template <class T>
    static void Register() {
        Register(std::make_shared<T>());
    }
    static bool Unregister(const std::shared_ptr<SDKBase>& baseSDK);

    // The first module in list order that is a T; nullptr when none.
    template <class T>
    static T* Get() {
        for (const auto& m : Instances())
            if (auto* t = dynamic_cast<T*>(m.get())) return t;
        return nullptr;
    }
    template <class T>
    static void GetByEvent(std::vector<T*>& into) {
        for (const auto& m : Instances())
            if (auto* t = dynamic_cast<T*>(m.get())) into.push_back(t);
    }
    template <class T>
    static std::vector<T*> GetByEvent() {
        std::vector<T*> list;
        GetByEvent(list);
        return list;
    }
    template <class T, class F>
    static void Trigger(F&& action) {
        if constexpr (std::is_constructible_v<bool, const F&>)
            if (!action) return;
        for (T* t : GetByEvent<T>()) action(t);
    }

    // Sets the context, creates the "SDKRoot" object once, then sorts the modules by Order
    // (stable) and starts each.
    static void Init(ISDKContext* context);
    static ISDKContext* Context();
    // Stores a different context (by identity) and tells the modules that listen.
    static void SetContext(ISDKContext* context);

    // Every module's Update in list order, then the action queue drained.
    static void Update();
    // Any thread.
    static void RunOnMainThread(SDKAction action);
    static void OnApplicationFocus(bool isFocus);
    static void OnApplicationPause(bool isPause);
    // Every module's Release, last started first; they stay registered.
    static void Release();

    static Engine::SceneObject* RootObject();
    // Drops every module, the context, the root object and queued actions.
    static void ResetForTests();

private:
    static const std::vector<std::shared_ptr<SDKBase>>& Instances();
};

}  // namespace SDK
