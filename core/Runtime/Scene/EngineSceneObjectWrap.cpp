/*
 * Forwards transform, hierarchy, trigger, rendering and audio requests to the scene object passed
 * in, after testing the pointer. The class holds no state: trigger settings live in a
 * TriggerHandler component on the object itself. The callback setters create that component on
 * demand, while the enable and collider-size calls only look it up. On an object without a
 * handler, a callback therefore has to be set before those calls have any effect.
 */
#include "core/Runtime/Scene/EngineSceneObjectWrap.hpp"

#include "core/Runtime/Scene/TriggerHandler.hpp"
#include "core/Runtime/UI/Component/EventTrigger/EventTriggerListener.hpp"
#include "core/Runtime/UI/Component/EventTrigger/ScrollRectFilter.hpp"
#include "engine/Audio/AudioSource.hpp"
#include "engine/Physics/Colliders.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Renderer.hpp"

namespace Qvn::Utils {

using Engine::Quaternion;
using Engine::SceneObject;
using Engine::Vector3;

// The direction becomes a full world rotation, so the object's previous rotation is replaced and
// not merely tilted towards v.
void EngineSceneObjectWrap::SetForward(SceneObject* go, Vector3 v) {
    if (go) go->SetRotation(Quaternion::LookRotation(v));
}
Vector3 EngineSceneObjectWrap::GetForward(const SceneObject* go) {
    // Goes with the identity rotation that GetRotation answers for null: an unrotated object looks
    // along +Z.
    return go ? go->Forward() : Vector3{0, 0, 1};
}

void EngineSceneObjectWrap::SetLocalScale(SceneObject* go, Vector3 v) {
    if (go) go->SetLocalScale(v);
}
Vector3 EngineSceneObjectWrap::GetLocalScale(const SceneObject* go) {
    // The fallback is Vector3{}, not a unit scale.
    return go ? go->LocalScale() : Vector3{};
}

void EngineSceneObjectWrap::SetPosition(SceneObject* go, Vector3 v) {
    if (go) go->SetPosition(v);
}
Vector3 EngineSceneObjectWrap::GetPosition(const SceneObject* go) { return go ? go->Position() : Vector3{}; }

void EngineSceneObjectWrap::SetLocalPosition(SceneObject* go, Vector3 v) {
    if (go) go->SetLocalPosition(v);
}
Vector3 EngineSceneObjectWrap::GetLocalPosition(const SceneObject* go) {
    return go ? go->LocalPosition() : Vector3{};
}

void EngineSceneObjectWrap::SetRotation(SceneObject* go, Quaternion q) {
    if (go) go->SetRotation(q);
}
Quaternion EngineSceneObjectWrap::GetRotation(const SceneObject* go) {
    return go ? go->Rotation() : Quaternion::Identity();
}

void EngineSceneObjectWrap::SetLocalRotation(SceneObject* go, Quaternion q) {
    if (go) go->SetLocalRotation(q);
}
Quaternion EngineSceneObjectWrap::GetLocalRotation(const SceneObject* go) {
    return go ? go->LocalRotation() : Quaternion::Identity();
}

void EngineSceneObjectWrap::SetEulerAngles(SceneObject* go, Vector3 v) {
    // The object receives a quaternion and not the three angles, unlike SetLocalEulerAngles, which
    // passes the angles on.
    if (go) go->SetRotation(Quaternion::Euler(v));
}
Vector3 EngineSceneObjectWrap::GetEulerAngles(const SceneObject* go) {
    return go ? go->EulerAngles() : Vector3{};
}

void EngineSceneObjectWrap::SetLocalEulerAngles(SceneObject* go, Vector3 v) {
    if (go) go->SetLocalEulerAngles(v);
}
Vector3 EngineSceneObjectWrap::GetLocalEulerAngles(const SceneObject* go) {
    return go ? go->LocalEulerAngles() : Vector3{};
}

void EngineSceneObjectWrap::SetParent(SceneObject* go, SceneObject* parent, bool worldPositionStays) {
    if (!go) return;
    // The flag counts only with a real parent: SetParent(go, nullptr, false) still passes true.
    go->SetParent(parent, parent ? worldPositionStays : true);
}

SceneObject* EngineSceneObjectWrap::GetParent(const SceneObject* go) { return go ? go->Parent() : nullptr; }

SceneObject* EngineSceneObjectWrap::CloneSceneObjectSetTransform(SceneObject* go) {
    // Uses IsAlive where the other methods make do with a null test.
    if (!Engine::IsAlive(go)) return nullptr;
    auto copy = Engine::Instantiate(*go, nullptr);
    if (!copy) return nullptr;
    // Placement is copied in world terms because the copy has no parent. Scale is not set here, so
    // nothing carries over what the original inherits from its parents.
    copy->SetPosition(go->Position());
    copy->SetRotation(go->Rotation());
    // The caller gets a non-owning pointer; the local handle ends with this return.
    return copy.get();
}

namespace {

// Looks the handler up first, so an object that has one never gets a second from here. With add
// false, the result is null when there is none.
TriggerHandler* Handler(SceneObject* go, bool add) {
    if (!go) return nullptr;
    if (auto* h = go->GetComponent<TriggerHandler>()) return h;
    return add ? go->AddComponent<TriggerHandler>() : nullptr;
}

}  // namespace

// Replaces the earlier callback. Passing an empty one clears it, but still adds a handler to an
// object that had none.
void EngineSceneObjectWrap::SetTriggerEnterCallback(SceneObject* go, TriggerCallback callback) {
    if (auto* h = Handler(go, true)) h->triggerEnterCallback = std::move(callback);
}

void EngineSceneObjectWrap::SetTriggerStayCallback(SceneObject* go, TriggerCallback callback) {
    if (auto* h = Handler(go, true)) h->triggerStayCallback = std::move(callback);
}

void EngineSceneObjectWrap::SetTriggerExitCallback(SceneObject* go, TriggerCallback callback) {
    if (auto* h = Handler(go, true)) h->triggerExitCallback = std::move(callback);
}

void EngineSceneObjectWrap::SetTriggerEnable(SceneObject* go, bool enable) {
    auto* h = Handler(go, false);
    if (!h) return;
    h->SetColliderEnable(enable);
    // Enabling again does not bring the callbacks back; they have to be set anew.
    if (!enable) {
        h->triggerEnterCallback = nullptr;
        h->triggerStayCallback = nullptr;
        h->triggerExitCallback = nullptr;
    }
}

void EngineSceneObjectWrap::SetTriggerBoxColliderSize(SceneObject* go, float x, float y, float z) {
    auto* h = Handler(go, false);
    if (!h) return;
    h->SetBoxColliderSize(x, y, z);
    // Giving a box size also selects the box as the trigger shape, so the last size call decides
    // between box and capsule.
    h->SetUseTriggerType(TriggerHandler::kBox);
}

void EngineSceneObjectWrap::SetTriggerCapsuleColliderRadiusHeight(SceneObject* go, float radius,
                                                                  float height) {
    auto* h = Handler(go, false);
    if (!h) return;
    h->SetCapsuleColliderRadius(radius);
    h->SetCapsuleColliderHeight(height);
    h->SetUseTriggerType(TriggerHandler::kCapsule);
}

Vector3 EngineSceneObjectWrap::GetClosestPoint(const Engine::Collider* co, Vector3 pos) {
    // The fallback for a null collider cannot be told from a real closest point with the same
    // coordinates.
    return co ? co->ClosestPoint(pos) : Vector3{};
}

void EngineSceneObjectWrap::SetRenderEnable(SceneObject* go, bool enable) {
    if (!go) return;
    // No earlier state is remembered: hiding and then showing also turns on renderers that had
    // been switched off individually.
    for (auto* renderer : go->GetComponentsInChildren<Engine::MeshRenderer>()) renderer->SetEnabled(enable);
}

void EngineSceneObjectWrap::PauseAudio(SceneObject* go, bool is_pause) {
    // Expects a live object; a null one is ignored rather than crashing.
    if (!go) return;
    for (auto* source : go->GetComponentsInChildren<Engine::AudioSource>()) {
        if (is_pause) {
            source->Pause();
        } else {
            source->UnPause();
        }
    }
}

void EngineSceneObjectWrap::SetEventTriggerInScrollViewFilter(SceneObject* filterObject,
                                                              SceneObject* scrollViewObject) {
    if (!filterObject || !scrollViewObject) return;
    auto* listener = filterObject->GetComponent<EventTriggerListener>();
    if (!listener) return;
    // Overwrites any earlier filter, so passing an object without a ScrollRectFilter undoes a
    // previous call.
    listener->SRFilter = scrollViewObject->GetComponent<ScrollRectFilter>();
}

}  // namespace Qvn::Utils
