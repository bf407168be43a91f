#pragma once
// Components that turn the engine's callbacks on a scene object into delegates that code
// outside the object can set: life cycle, visibility, animation events and active state.
// Callbacks run on the main thread from the engine's loop.

#include <functional>
#include <string_view>

#include "engine/Component.hpp"

namespace Qvn {

class EngineEventFuncToAction : public Engine::Component {
public:
    std::function<void()> OnEngineCreated;
    std::function<void()> OnEngineBeforeFirstFrame;
    std::function<void()> OnEngineFrame;
    std::function<void()> OnEngineEnabled;
    std::function<void()> OnEngineDisabled;
    std::function<void()> OnEngineDestroyed;

protected:
    void Awake() override { Call(OnEngineCreated); }
    void Start() override { Call(OnEngineBeforeFirstFrame); }
    void Update() override { Call(OnEngineFrame); }
    void OnEnable() override { Call(OnEngineEnabled); }
    void OnDisable() override { Call(OnEngineDisabled); }
    void OnDestroy() override { Call(OnEngineDestroyed); }

private:
    static void Call(const std::function<void()>& fn) {
        if (fn) fn();
    }
};

// Visibility of the object's renderer to the enabled cameras, tested once a frame after
// the frame's updates: the renderer's bounds against each camera's view (RendererVisibility).
class EngineVisibleFuncToAction : public Engine::Component {
public:
    std::function<void(bool)> OnEngineVisible;
    bool IsVisible = false;

protected:
    void LateUpdate() override;
    void OnDisable() override;

private:
    bool Seen() const;
    void Report(bool visible);
};

class EngineAnimationEventToCallback : public Engine::Component {
public:
    std::function<void(std::string_view)> OnEngineAnimationEvent;
    // The method that animation events name.
    void NewEvent(std::string_view p) {
        if (OnEngineAnimationEvent) OnEngineAnimationEvent(p);
    }
};

// Reports its object's active-in-hierarchy state whenever it becomes enabled or disabled.
class ActiveStateChangeNotifier : public Engine::Component {
public:
    std::function<void(bool)>& OnActiveStateChange() { return m_EventOnActiveStateChange; }
    void SetOnActiveStateChange(std::function<void(bool)> fn) { m_EventOnActiveStateChange = std::move(fn); }

protected:
    void OnEnable() override { Notify(); }
    void OnDisable() override { Notify(); }

private:
    void Notify();
    std::function<void(bool)> m_EventOnActiveStateChange;
};

}  // namespace Qvn
