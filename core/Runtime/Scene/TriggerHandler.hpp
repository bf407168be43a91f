#pragma once
// Trigger contacts of its object's capsule and box volumes, handed to delegates. Both
// volumes start present and disabled; choosing a shape enables it and removes the other.

#include <functional>

#include "engine/Component.hpp"
#include "engine/Physics/Colliders.hpp"

namespace Engine {
class SceneObject;
}

namespace Qvn {

class TriggerHandler : public Engine::Component, public Engine::ITriggerReceiver {
public:
    static constexpr int kCapsule = 1;
    static constexpr int kBox = 2;

    std::function<void(Engine::SceneObject*)> triggerEnterCallback;
    std::function<void(Engine::SceneObject*)> triggerStayCallback;
    std::function<void(Engine::SceneObject*)> triggerExitCallback;
    int useTriggerType = 0;

    void SetBoxColliderSize(float x, float y, float z);
    void SetCapsuleColliderRadius(float radius);
    void SetCapsuleColliderHeight(float height);
    // Adds the bits, enables the chosen volumes and destroys the other shape.
    void SetUseTriggerType(int triggerType);
    void SetColliderEnable(bool enable);

    void OnTriggerEnter(Engine::Collider& other) override { Call(triggerEnterCallback, other); }
    void OnTriggerStay(Engine::Collider& other) override { Call(triggerStayCallback, other); }
    void OnTriggerExit(Engine::Collider& other) override { Call(triggerExitCallback, other); }

protected:
    void Awake() override;

private:
    static void Call(const std::function<void(Engine::SceneObject*)>& fn, Engine::Collider& other) {
        if (fn) fn(other.GetSceneObject());
    }
};

}  // namespace Qvn
