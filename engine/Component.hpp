#pragma once
// Components: behaviour attached to a scene object, called by the loop.
//
// Lifecycle, as the loop calls it (each hook at most once per transition):
//   Awake()          when added to an object that is active in a loaded scene, else when the
//                    object first becomes so. Once.
//   OnEnable()       after Awake and whenever the component becomes active-and-enabled
//                    (SetEnabled, SetActive on it or an ancestor, re-parenting, a scene load).
//   Start()          once, in the Start phase of the frame after (or of, when that phase has
//                    not begun) it first became active-and-enabled; always before its first
//                    Update().
//   Update() / LateUpdate()   every frame while active-and-enabled and started.
//   OnDisable()      whenever it stops being active-and-enabled, and before OnDestroy.
//                    Routines started on it are stopped.
//   OnApplicationPause(bool) / OnApplicationFocus(bool) / OnApplicationQuit()   see Loop.hpp.
//   OnDestroy()      when destroyed, if it was awoken. Afterwards Destroyed() is true.
// Hooks run on the main thread; an exception leaving one is logged and the rest go on.
//
// Components are owned by their scene object (shared_ptr); keep std::weak_ptr handles
// (Engine::Weak(component)) and test them with Engine::IsAlive().

#include <memory>
#include <string>
#include <vector>

#include "engine/Object.hpp"
#include "engine/Routine.hpp"

namespace Engine {

class SceneObject;
class RectTransform;
namespace detail {
class World;
struct RoutineState;
}  // namespace detail

class Component : public Object {
public:
    ~Component() override;

    // The object it is attached to (nullptr once destroyed).
    SceneObject* GetSceneObject() const { return m_object; }
    // The object's name.
    const std::string& Name() const override;

    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    // Enabled, its object active in the hierarchy of a loaded scene, and not destroyed.
    bool IsActiveAndEnabled() const;

    template <class T>
    T* GetComponent() const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent() const;
    // The object's rect transform, nullptr when it has none.
    RectTransform* GetRectTransform() const;

    // Starts a routine on this component; its first step runs at once, inside this call.
    // The routine is stepped by the loop until it ends, is stopped, or this component is
    // disabled or destroyed. An exception from a step is logged (message and backtrace)
    // and ends that routine only. On a component that is not active-and-enabled the
    // routine is not started: an error is logged and an empty handle returned.
    RoutineHandle StartRoutine(Routine routine);
    // Stops a routine started on this component; its frame is destroyed by the loop
    // before its next step would have run. No effect on routines of other components.
    void StopRoutine(const RoutineHandle& routine);
    void StopAllRoutines();

protected:
    Component() = default;
    // For Clone(): copies nothing of the engine state (a copy is a new, unattached component).
    Component(const Component&) : Object() {}

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnApplicationPause(bool paused) {}
    virtual void OnApplicationFocus(bool focused) {}
    virtual void OnApplicationQuit() {}
    virtual void OnDestroy() {}

    // Scene-graph notifications, delivered to every component of the object concerned
    // (also disabled ones and on inactive objects, as the engine does), on a snapshot of the
    // component list:
    //   OnRectTransformDimensionsChange   the object's rect changed size (or was first computed)
    //   OnBeforeTransformParentChanged    the object or an ancestor is about to change parent
    //   OnTransformParentChanged          ... has changed parent
    //   OnTransformChildrenChanged        a direct child was added, removed or reordered
    //   OnCanvasGroupChanged              a canvas group on the object or above changed
    //   OnCanvasHierarchyChanged          a canvas above was enabled, disabled or moved
    virtual void OnRectTransformDimensionsChange() {}
    virtual void OnBeforeTransformParentChanged() {}
    virtual void OnTransformParentChanged() {}
    virtual void OnTransformChildrenChanged() {}
    virtual void OnCanvasGroupChanged() {}
    virtual void OnCanvasHierarchyChanged() {}

    // A new component with this one's settings, for Instantiate(). By default the copy
    // constructor of the type given to AddComponent (when it has one); override for
    // components that are not copyable or hold references that must not be shared.
    // Returning nullptr leaves the component out of the copy (logged as an error).
    virtual std::shared_ptr<Component> Clone() const;

private:
    friend class SceneObject;
    friend class detail::World;
    friend class ComponentFields;
    friend std::shared_ptr<SceneObject> Instantiate(const SceneObject& original, SceneObject* parent);
    void DestroyNow() override;

    using Cloner = std::shared_ptr<Component> (*)(const Component&);

    SceneObject* m_object = nullptr;
    Cloner m_cloner = nullptr;
    bool m_enabled = true;
    bool m_awoken = false;
    bool m_live = false;  // OnEnable delivered, OnDisable not yet
    bool m_started = false;
    bool m_startQueued = false;
    bool m_destroying = false;
    std::int64_t m_updateSlot = -1;  // index in the loop's update list
    std::vector<std::weak_ptr<detail::RoutineState>> m_routines;
};

}  // namespace Engine

#include "engine/SceneObject.hpp"
