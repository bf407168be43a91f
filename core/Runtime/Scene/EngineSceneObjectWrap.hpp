#pragma once
// Null-tolerant scene-object operations for the gameplay scripts: transform values,
// hierarchy, trigger volumes and renderers. Setters do nothing for a null object; getters
// answer a fixed default. Here a scene object is its own transform, so the object and
// transform forms are one. Main thread only; nothing logs.

#include <functional>

#include "engine/Math.hpp"

namespace Engine {
class Collider;
class SceneObject;
}  // namespace Engine

namespace Qvn::Utils {

class EngineSceneObjectWrap {
public:
    using SceneObject = Engine::SceneObject;
    using Vector3 = Engine::Vector3;
    using Quaternion = Engine::Quaternion;

    static void SetForward(SceneObject* go, Vector3 v);
    static void SetForward(SceneObject* go, float x, float y, float z) { SetForward(go, Vector3{x, y, z}); }
    static Vector3 GetForward(const SceneObject* go);
    static void SetLocalScale(SceneObject* go, Vector3 v);
    static void SetLocalScale(SceneObject* go, float x, float y, float z) {
        SetLocalScale(go, Vector3{x, y, z});
    }
    static Vector3 GetLocalScale(const SceneObject* go);
    static void SetPosition(SceneObject* go, Vector3 v);
    static void SetPosition(SceneObject* go, float x, float y, float z) { SetPosition(go, Vector3{x, y, z}); }
    static Vector3 GetPosition(const SceneObject* go);
    static void SetLocalPosition(SceneObject* go, Vector3 v);
    static void SetLocalPosition(SceneObject* go, float x, float y, float z) {
        SetLocalPosition(go, Vector3{x, y, z});
    }
    static Vector3 GetLocalPosition(const SceneObject* go);
    static void SetRotation(SceneObject* go, Quaternion q);
    // Scripts bind to this name: it sets the world rotation from four floats.
    static void GetRotation(SceneObject* go, float x, float y, float z, float w) {
        SetRotation(go, {x, y, z, w});
    }
    static Quaternion GetRotation(const SceneObject* go);
    static void SetLocalRotation(SceneObject* go, Quaternion q);
    static void SetLocalRotation(SceneObject* go, float x, float y, float z, float w) {
        SetLocalRotation(go, {x, y, z, w});
    }
    static Quaternion GetLocalRotation(const SceneObject* go);
    static void SetEulerAngles(SceneObject* go, Vector3 v);
    static void SetEulerAngles(SceneObject* go, float x, float y, float z) {
        SetEulerAngles(go, Vector3{x, y, z});
    }
    static Vector3 GetEulerAngles(const SceneObject* go);
    static void SetLocalEulerAngles(SceneObject* go, Vector3 v);
    static void SetLocalEulerAngles(SceneObject* go, float x, float y, float z) {
        SetLocalEulerAngles(go, Vector3{x, y, z});
    }
    static Vector3 GetLocalEulerAngles(const SceneObject* go);

    // A null parent detaches to the scene root, keeping the world placement.
    static void SetParent(SceneObject* go, SceneObject* parent, bool worldPositionStays = true);
    static SceneObject* GetParent(const SceneObject* go);
    // A copy at the scene root with the original's world position and rotation.
    static SceneObject* CloneSceneObjectSetTransform(SceneObject* go);

    using TriggerCallback = std::function<void(SceneObject*)>;
    static void SetTriggerEnterCallback(SceneObject* go, TriggerCallback callback);
    static void SetTriggerStayCallback(SceneObject* go, TriggerCallback callback);
    static void SetTriggerExitCallback(SceneObject* go, TriggerCallback callback);
    // Disabling also drops the three callbacks.
    static void SetTriggerEnable(SceneObject* go, bool enable);
    static void SetTriggerBoxColliderSize(SceneObject* go, float x, float y, float z);
    static void SetTriggerCapsuleColliderRadiusHeight(SceneObject* go, float radius, float height);
    static Vector3 GetClosestPoint(const Engine::Collider* co, Vector3 pos);

    // Every renderer of the object and its active descendants.
    static void SetRenderEnable(SceneObject* go, bool enable);
    // Pauses (or resumes) every audio source of the object and its active descendants.
    static void PauseAudio(SceneObject* go, bool is_pause);
    // Hands the drags on filterObject's pointer-event component to scrollViewObject's
    // scroll filter (none when it has none). Nothing when either is null or filterObject has
    // no such component.
    static void SetEventTriggerInScrollViewFilter(SceneObject* filterObject, SceneObject* scrollViewObject);
};

}  // namespace Qvn::Utils
