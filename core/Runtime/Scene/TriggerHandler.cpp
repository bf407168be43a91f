#include "core/Runtime/Scene/TriggerHandler.hpp"

#include "engine/SceneObject.hpp"

namespace Qvn {

void TriggerHandler::Awake() {
    auto* o = GetSceneObject();
    if (!o) return;
    if (!o->GetComponent<CapsuleCollider>()) {
        auto* capsule = o->AddComponent<CapsuleCollider>();
        capsule->SetEnabled(false);
        capsule->SetIsTrigger(true);
    }
    if (!o->GetComponent<BoxCollider>()) {
        auto* box = o->AddComponent<BoxCollider>();
        box->SetEnabled(false);
        box->SetIsTrigger(true);
    }
}

void TriggerHandler::SetBoxColliderSize(float x, float y, float z) {
    if (auto* box = GetComponent<BoxCollider>()) box->SetSize({x, y, z});
}

void TriggerHandler::SetCapsuleColliderRadius(float radius) {
    if (auto* capsule = GetComponent<CapsuleCollider>()) capsule->SetRadius(radius);
}

void TriggerHandler::SetCapsuleColliderHeight(float height) {
    if (auto* capsule = GetComponent<CapsuleCollider>()) capsule->SetHeight(height);
}

void TriggerHandler::SetUseTriggerType(int triggerType) {
    useTriggerType |= triggerType;
    SetColliderEnable(true);
    if (triggerType == kBox) {
        if (auto* capsule = GetComponent<CapsuleCollider>()) Engine::Destroy(capsule);
    } else if (triggerType == kCapsule) {
        if (auto* box = GetComponent<BoxCollider>()) Engine::Destroy(box);
    }
}

void TriggerHandler::SetColliderEnable(bool enable) {
    if (auto* capsule = GetComponent<CapsuleCollider>())
        capsule->SetEnabled(enable && (useTriggerType & kCapsule) != 0);
    if (auto* box = GetComponent<BoxCollider>()) box->SetEnabled(enable && (useTriggerType & kBox) != 0);
}

}  // namespace Qvn
