/*
 * Gives a scene object a capsule and a box collider as triggers, then narrows them to the shape
 * asked for. The setters look the colliders up on every call and skip a missing one, so a size set
 * before Awake has added them is lost.
 */
#include "core/Runtime/Scene/TriggerHandler.hpp"

#include "engine/SceneObject.hpp"

namespace Qvn {

void TriggerHandler::Awake() {
    auto* o = GetSceneObject();
    if (!o) return;
    // A collider already on the object keeps its own enabled and trigger settings.
    if (!o->GetComponent<Engine::CapsuleCollider>()) {
        auto* capsule = o->AddComponent<Engine::CapsuleCollider>();
        capsule->SetEnabled(false);
        capsule->SetIsTrigger(true);
    }
    if (!o->GetComponent<Engine::BoxCollider>()) {
        auto* box = o->AddComponent<Engine::BoxCollider>();
        box->SetEnabled(false);
        box->SetIsTrigger(true);
    }
}

void TriggerHandler::SetBoxColliderSize(float x, float y, float z) {
    if (auto* box = GetComponent<Engine::BoxCollider>()) box->SetSize({x, y, z});
}

void TriggerHandler::SetCapsuleColliderRadius(float radius) {
    if (auto* capsule = GetComponent<Engine::CapsuleCollider>()) capsule->SetRadius(radius);
}

void TriggerHandler::SetCapsuleColliderHeight(float height) {
    if (auto* capsule = GetComponent<Engine::CapsuleCollider>()) capsule->SetHeight(height);
}

// Bits build up over calls, but the destroy tests compare the argument alone: kCapsule | kBox (3)
// matches neither branch and keeps both colliders, while kBox (2) destroys the capsule.
void TriggerHandler::SetUseTriggerType(int triggerType) {
    useTriggerType |= triggerType;
    SetColliderEnable(true);
    if (triggerType == kBox) {
        if (auto* capsule = GetComponent<Engine::CapsuleCollider>()) Engine::Destroy(capsule);
    } else if (triggerType == kCapsule) {
        if (auto* box = GetComponent<Engine::BoxCollider>()) Engine::Destroy(box);
    }
}

void TriggerHandler::SetColliderEnable(bool enable) {
    if (auto* capsule = GetComponent<Engine::CapsuleCollider>())
        capsule->SetEnabled(enable && (useTriggerType & kCapsule) != 0);
    if (auto* box = GetComponent<Engine::BoxCollider>())
        box->SetEnabled(enable && (useTriggerType & kBox) != 0);
}

}  // namespace Qvn
