#pragma once
// Scene objects: named nodes of a scene tree with a local transform and components.
//
// Ownership: a root object is owned by its scene, a child by its parent, a template (an
// object in no scene, as assets hold them) by whoever created it. Everybody else keeps
// std::weak_ptr (Engine::Weak(obj)) and tests it with Engine::IsAlive().
//
// Destroy(obj) takes effect in the end-of-frame phase: until then the object and its
// components go on working. DestroyImmediate(obj) does it at once. Destroying an object:
// OnDisable of every live component of the subtree, then OnDestroy of every awoken one,
// (both parents first, components in add order); then every object and component of the
// subtree reads Destroyed() and the subtree leaves its parent or scene. Memory is released
// at the end of the frame at the earliest, so a destroyed object's own callback may go on.
//
// Main thread only.

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/Component.hpp"
#include "engine/Math.hpp"
#include "engine/Object.hpp"

namespace Engine {

class Scene;
class RectTransform;

// Notifications a scene object passes to all its components (Component.hpp lists them).
enum class SceneHook {
    RectTransformDimensionsChange,
    BeforeTransformParentChanged,
    TransformParentChanged,
    TransformChildrenChanged,
    CanvasGroupChanged,
    CanvasHierarchyChanged,
};

class SceneObject final : public Object {
public:
    // A new root object of the active scene. Requires a live Loop (else nullptr and an
    // error logged).
    static std::shared_ptr<SceneObject> Create(std::string name);
    // A new child of `parent` (a root of the active scene when parent is nullptr).
    static std::shared_ptr<SceneObject> Create(std::string name, SceneObject* parent);
    // An object in no scene: its components get no lifecycle calls; Instantiate() it into
    // a scene to bring a live copy.
    static std::shared_ptr<SceneObject> CreateTemplate(std::string name);
    // The first object whose path from a root of a loaded scene is `path` ("a/b/c"),
    // scenes in load order; nullptr when none.
    static SceneObject* Find(std::string_view path);

    ~SceneObject() override;

    const std::string& Name() const override { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }
    int Layer() const { return m_layer; }
    void SetLayer(int layer) { m_layer = layer; }
    // "Untagged" unless set; the main camera is found by the tag "MainCamera".
    const std::string& Tag() const { return m_tag; }
    void SetTag(std::string tag) { m_tag = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return m_tag == tag; }

    bool ActiveSelf() const { return m_activeSelf; }
    // Active itself, every ancestor active, in a loaded scene, not destroyed.
    bool ActiveInHierarchy() const { return m_activeInHierarchy; }
    void SetActive(bool active);

    // The scene it belongs to; nullptr for templates and their subtrees.
    Scene* GetScene() const { return m_scene; }
    bool IsTemplate() const { return m_isTemplate; }
    SceneObject* Parent() const { return m_parent; }
    SceneObject* Root();
    // Moves this object under `parent` (to the root of its scene for nullptr), last among
    // the siblings. With worldPositionStays the world position, rotation and (approximately)
    // scale are kept. Refused (false, logged) for a parent inside this subtree, a
    // destroyed object, or a parent in no scene while this one is in one (or the reverse).
    bool SetParent(SceneObject* parent, bool worldPositionStays = true);
    std::size_t ChildCount() const { return m_children.size(); }
    // nullptr when out of range.
    SceneObject* GetChild(std::size_t index) const;
    const std::vector<std::shared_ptr<SceneObject>>& Children() const { return m_children; }
    int SiblingIndex() const;
    // Moves the object among its siblings (clamped to the list); the parent's components
    // hear OnTransformChildrenChanged when the order changed.
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling() { SetSiblingIndex(std::numeric_limits<int>::max()); }
    // Counts sibling reorders anywhere (SetSiblingIndex that moved something), so that
    // caches of hierarchy order can tell when to rebuild.
    static std::uint64_t SiblingOrderVersion() { return s_siblingOrderVersion; }
    bool IsChildOf(const SceneObject* ancestor) const;
    // The descendant at the relative path "a/b/c" (first match at each level); nullptr
    // when there is none or the path is empty.
    SceneObject* FindChild(std::string_view path) const;

    // Local transform, relative to the parent. On an object with a rect transform the local
    // x and y follow from its anchored position and its parent's rect, and setting them
    // moves the anchored position.
    Vector3 LocalPosition() const { return m_localPosition; }
    void SetLocalPosition(Vector3 p);
    Quaternion LocalRotation() const { return m_localRotation; }
    void SetLocalRotation(Quaternion q);
    Vector3 LocalEulerAngles() const { return m_localRotation.EulerAngles(); }
    void SetLocalEulerAngles(Vector3 degrees) { SetLocalRotation(Quaternion::Euler(degrees)); }
    Vector3 LocalScale() const { return m_localScale; }
    void SetLocalScale(Vector3 s);
    // World transform through the parents (cached; recomputed after a change above).
    Vector3 Position() const;
    void SetPosition(Vector3 p);
    Quaternion Rotation() const;
    void SetRotation(Quaternion q);
    Vector3 EulerAngles() const { return Rotation().EulerAngles(); }
    Vector3 LossyScale() const;
    const Matrix4x4& LocalToWorldMatrix() const;
    const Matrix4x4& WorldToLocalMatrix() const;
    Vector3 TransformPoint(Vector3 p) const { return LocalToWorldMatrix().MultiplyPoint3x4(p); }
    Vector3 InverseTransformPoint(Vector3 p) const { return WorldToLocalMatrix().MultiplyPoint3x4(p); }
    Vector3 TransformVector(Vector3 v) const { return LocalToWorldMatrix().MultiplyVector(v); }
    Vector3 InverseTransformVector(Vector3 v) const { return WorldToLocalMatrix().MultiplyVector(v); }
    Vector3 TransformDirection(Vector3 d) const { return Rotation() * d; }
    Vector3 InverseTransformDirection(Vector3 d) const { return Quaternion::Inverse(Rotation()) * d; }
    Vector3 Forward() const { return Rotation() * Vector3::Forward(); }
    Vector3 Up() const { return Rotation() * Vector3::Up(); }
    Vector3 Right() const { return Rotation() * Vector3::Right(); }
    // Set by every change of this object's or an ancestor's placement (and on creation and
    // re-parenting); the engine never clears it: its readers do.
    bool HasChanged() const { return m_hasChanged; }
    void SetHasChanged(bool changed) { m_hasChanged = changed; }

    // The object's rect transform (the first RectTransform component), nullptr when none.
    RectTransform* GetRectTransform() const { return m_rectTransform; }
    // Delivers a scene-graph notification to every component of this object, in add order,
    // on a snapshot of the list (hooks may add or remove components). Exceptions are logged.
    void Notify(SceneHook hook);
    // The same for this object and every descendant, parents first.
    void NotifyTree(SceneHook hook);

    // Adds a component built from `args`; Awake/OnEnable run inside this call when the
    // object is active in a loaded scene (see Component.hpp). nullptr on a destroyed object.
    template <class T, class... Args>
    T* AddComponent(Args&&... args);
    // First component of type T (or derived), in add order; nullptr when none.
    template <class T>
    T* GetComponent() const;
    template <class T>
    std::vector<T*> GetComponents() const;
    // This object, then its descendants depth-first; inactive ones only when asked.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    // This object, then its ancestors (inactive ones too).
    template <class T>
    T* GetComponentInParent() const;
    // This object, then its ancestors; inactive objects only when asked.
    template <class T>
    std::vector<T*> GetComponentsInParent(bool includeInactive = false) const;
    // Creates a component by its registered type name (ComponentFields.hpp); nullptr and
    // an error line for an unknown name.
    Component* AddComponentByName(std::string_view typeName);
    const std::vector<std::shared_ptr<Component>>& Components() const { return m_components; }

private:
    friend class Component;
    friend class Scene;
    friend class detail::World;
    struct Token {};

public:
    SceneObject(Token, std::string name);

private:
    Component* AttachComponent(std::shared_ptr<Component> component, Component::Cloner cloner);
    template <class Fn>
    void Walk(bool includeInactive, Fn&& fn) const;
    void DestroyNow() override;
    void SetSceneOfTree(Scene* scene, bool isTemplate);
    void MarkTransformChanged();
    void NotifyParentChange(SceneHook hook);
    friend class RectTransform;
    friend std::shared_ptr<SceneObject> Instantiate(const SceneObject& original, SceneObject* parent);
    friend void DontDestroyOnLoad(SceneObject* object);

    std::string m_name;
    std::string m_tag = "Untagged";
    int m_layer = 0;
    bool m_activeSelf = true;
    bool m_activeInHierarchy = false;
    bool m_isTemplate = false;
    bool m_destroying = false;
    Scene* m_scene = nullptr;  // roots and descendants of a loaded scene
    SceneObject* m_parent = nullptr;
    std::vector<std::shared_ptr<SceneObject>> m_children;
    std::vector<std::shared_ptr<Component>> m_components;
    Vector3 m_localPosition{};
    Quaternion m_localRotation{};
    Vector3 m_localScale = Vector3::One();
    RectTransform* m_rectTransform = nullptr;
    bool m_hasChanged = true;
    static inline std::uint64_t s_siblingOrderVersion = 0;
    mutable bool m_worldDirty = true;
    mutable Matrix4x4 m_localToWorld = Matrix4x4::Identity();
    mutable bool m_inverseDirty = true;
    mutable Matrix4x4 m_worldToLocal = Matrix4x4::Identity();
};

// Destroys a scene object (with its subtree) or a component at the end of the frame (at
// once without a loop). Several calls for one object destroy it once. Null is ignored.
void Destroy(Object* object);
// A deep copy of `original` and its subtree: names (the copy's root gets "(Clone)"
// appended), active flags, layers, local transforms and components (through
// Component::Clone). Placed under `parent`, or as a root of the active scene; its
// components get Awake/OnEnable as they are attached when the copy is active.
std::shared_ptr<SceneObject> Instantiate(const SceneObject& original, SceneObject* parent = nullptr);
// Moves the root of `object` into the scene that scene loads and unloads never destroy.
void DontDestroyOnLoad(SceneObject* object);

// ---- templates -------------------------------------------------------------------------

template <class T, class... Args>
T* SceneObject::AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>, "AddComponent needs a Component type");
    Component::Cloner cloner = nullptr;
    if constexpr (std::is_copy_constructible_v<T>) {
        cloner = [](const Component& c) -> std::shared_ptr<Component> {
            return std::make_shared<T>(static_cast<const T&>(c));
        };
    }
    return static_cast<T*>(AttachComponent(std::make_shared<T>(std::forward<Args>(args)...), cloner));
}

template <class T>
T* SceneObject::GetComponent() const {
    for (const auto& c : m_components)
        if (auto* t = dynamic_cast<T*>(c.get()); t && !c->Destroyed()) return t;
    return nullptr;
}

template <class T>
std::vector<T*> SceneObject::GetComponents() const {
    std::vector<T*> out;
    for (const auto& c : m_components)
        if (auto* t = dynamic_cast<T*>(c.get()); t && !c->Destroyed()) out.push_back(t);
    return out;
}

template <class Fn>
void SceneObject::Walk(bool includeInactive, Fn&& fn) const {
    if (!includeInactive && !m_activeInHierarchy && !m_isTemplate) return;
    if (!includeInactive && !m_activeSelf) return;
    if (!fn(*this)) return;
    for (const auto& child : m_children) child->Walk(includeInactive, fn);
}

template <class T>
T* SceneObject::GetComponentInChildren(bool includeInactive) const {
    T* found = nullptr;
    Walk(includeInactive, [&](const SceneObject& o) {
        if (!found) found = o.GetComponent<T>();
        return found == nullptr;
    });
    return found;
}

template <class T>
std::vector<T*> SceneObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    Walk(includeInactive, [&](const SceneObject& o) {
        for (auto* t : o.GetComponents<T>()) out.push_back(t);
        return true;
    });
    return out;
}

template <class T>
T* SceneObject::GetComponentInParent() const {
    for (const SceneObject* o = this; o; o = o->m_parent)
        if (auto* t = o->GetComponent<T>()) return t;
    return nullptr;
}

template <class T>
std::vector<T*> SceneObject::GetComponentsInParent(bool includeInactive) const {
    std::vector<T*> out;
    for (const SceneObject* o = this; o; o = o->m_parent) {
        if (!includeInactive && !o->m_activeInHierarchy && !o->m_isTemplate) continue;
        for (auto* t : o->GetComponents<T>()) out.push_back(t);
    }
    return out;
}

template <class T>
T* Component::GetComponentInParent() const {
    return m_object ? m_object->GetComponentInParent<T>() : nullptr;
}

inline RectTransform* Component::GetRectTransform() const {
    return m_object ? m_object->GetRectTransform() : nullptr;
}

template <class T>
T* Component::GetComponent() const {
    return m_object ? m_object->GetComponent<T>() : nullptr;
}

template <class T>
std::vector<T*> Component::GetComponentsInChildren(bool includeInactive) const {
    return m_object ? m_object->GetComponentsInChildren<T>(includeInactive) : std::vector<T*>{};
}

}  // namespace Engine
