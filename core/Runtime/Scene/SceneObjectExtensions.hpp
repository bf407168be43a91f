#pragma once
// Scene-object helpers: child search by path, child lists, activation and components.
// Null objects are tolerated where noted, with an error line. Main thread only.

#include <functional>
#include <string_view>
#include <vector>

#include "common/Runtime/Collection/ListPool.hpp"
#include "common/Runtime/Debug/D.hpp"
#include "engine/SceneObject.hpp"

namespace Qvn {

class SceneObjectExtensions {
public:
    using SceneObject = Engine::SceneObject;

    static Engine::RectTransform* UiRect(const SceneObject* obj) {
        return obj ? obj->GetRectTransform() : nullptr;
    }
    template <class T>
    static T* AddOrGetComponent(SceneObject* obj) {
        if (!obj) return nullptr;
        if (auto* c = obj->GetComponent<T>()) return c;
        return obj->AddComponent<T>();
    }
    // Every direct child, last to first, deferred.
    static void DestroyAllChildren(SceneObject* obj);
    // Re-parents the direct children under target, keeping their local placement.
    static void TransferChildren(SceneObject* obj, SceneObject* target);
    // Appends the direct children (the list is not cleared).
    static void GetChildren(const SceneObject* obj, std::vector<SceneObject*>& children);
    static SceneObject* FirstChild(const SceneObject* obj);
    static SceneObject* TrySetActive(SceneObject* obj, bool active);
    static SceneObject* SetActive(SceneObject* obj, std::string_view path, bool active) {
        return TrySetActive(FindByFullPath(obj, path), active);
    }
    static void TraverseChildren(SceneObject* obj, const std::function<void(SceneObject*)>& func);
    template <class T>
    static void TraverseComponentsInChildren(SceneObject* obj, const std::function<void(T*)>& handler,
                                             bool includeInactive = false);
    // The exact relative path, one name per level.
    static SceneObject* FindByFullPath(const SceneObject* obj, std::string_view path);
    // The exact path, else each segment at any depth below the previous one.
    static SceneObject* Find(SceneObject* root, std::string_view path);
    static SceneObject* FindRecursively(SceneObject* root, std::string_view name);
    template <class T>
    static T* FindComponent(SceneObject* obj, std::string_view path);
};

template <class T>
void SceneObjectExtensions::TraverseComponentsInChildren(SceneObject* obj,
                                                         const std::function<void(T*)>& handler,
                                                         bool includeInactive) {
    if (!obj) return;
    auto list = Utility::ListPool<T*>::Get();
    *list = obj->GetComponentsInChildren<T>(includeInactive);
    if (handler)
        for (T* c : *list) handler(c);
    Utility::ListPool<T*>::Release(std::move(list));
}

template <class T>
T* SceneObjectExtensions::FindComponent(SceneObject* obj, std::string_view path) {
    SceneObject* found = path.empty() ? obj : FindByFullPath(obj, path);
    if (!found) {
        std::string msg = "Child not found: ";
        msg += path;
        D::Error(msg);
        return nullptr;
    }
    return found->GetComponent<T>();
}

}  // namespace Qvn
