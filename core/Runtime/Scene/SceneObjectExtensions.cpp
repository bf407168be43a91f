/*
 * Implements child listing, re-parenting, activation and path search on scene objects. Methods
 * that change the hierarchy or call back into user code work on a copied child list, so the live
 * list may change under them. Find tries the exact path first and then falls back to a looser walk
 * built on FindRecursively.
 */
#include "core/Runtime/Scene/SceneObjectExtensions.hpp"

#include "core/Runtime/Scene/Common.hpp"
#include "core/Runtime/Scene/PathWalk.hpp"

namespace Qvn {

using Engine::SceneObject;

void SceneObjectExtensions::DestroyAllChildren(SceneObject* obj) {
    if (!obj) return;
    const auto children = obj->Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) Engine::Destroy(it->get());
}

void SceneObjectExtensions::TransferChildren(SceneObject* obj, SceneObject* target) {
    if (!target) {
        D::Error("Null target game object");
        return;
    }
    // The children are collected first because SetParent takes each one out of the list being
    // read.
    auto list = Utility::ListPool<SceneObject*>::Get();
    GetChildren(obj, *list);
    for (SceneObject* child : *list) child->SetParent(target, false);
    Utility::ListPool<SceneObject*>::Release(std::move(list));
}

void SceneObjectExtensions::GetChildren(const SceneObject* obj, std::vector<SceneObject*>& children) {
    if (!obj) {
        D::Error("Null gameObject");
        return;
    }
    for (const auto& child : obj->Children()) children.push_back(child.get());
}

SceneObject* SceneObjectExtensions::FirstChild(const SceneObject* obj) {
    return obj && obj->ChildCount() > 0 ? obj->GetChild(0) : nullptr;
}

// Skips the call when the object's own flag already matches, and returns the object, null
// included, for chaining.
SceneObject* SceneObjectExtensions::TrySetActive(SceneObject* obj, bool active) {
    if (obj && obj->ActiveSelf() != active) obj->SetActive(active);
    return obj;
}

void SceneObjectExtensions::TraverseChildren(SceneObject* obj,
                                             const std::function<void(SceneObject*)>& func) {
    if (!obj) {
        D::Error("Null game object instance");
        return;
    }
    if (!func) return;
    // A copy, so func may re-parent or destroy children during the loop.
    const auto children = obj->Children();
    for (const auto& child : children) func(child.get());
}

SceneObject* SceneObjectExtensions::FindByFullPath(const SceneObject* obj, std::string_view path) {
    return obj ? obj->FindChild(path) : nullptr;
}

SceneObject* SceneObjectExtensions::Find(SceneObject* root, std::string_view path) {
    if (!root) {
        D::Error("Null root node");
        return nullptr;
    }
    if (auto* hit = root->FindChild(path)) return hit;
    // For "Panel/Icon", Panel may lie at any depth below root and Icon at any depth below that
    // Panel. The walk does not go back to try another Panel when Icon is missing.
    return Scene::WalkPath(root, path, &FindRecursively);
}

SceneObject* SceneObjectExtensions::FindRecursively(SceneObject* root, std::string_view name) {
    return Common::FindTransformInChild(root, name);
}

}  // namespace Qvn
