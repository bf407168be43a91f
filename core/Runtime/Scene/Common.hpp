#pragma once
// Helpers over the scene graph, cameras and UI: child search by name and path, hierarchy
// paths, walks that set layers, swap materials or destroy objects, visibility tests and
// coordinate conversions, and the splitting of a rich-text battle log into lines.
// Main thread only, like every engine call.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/Runtime/Debug/D.hpp"
#include "common/Runtime/Utils/CommonUtils.hpp"
#include "engine/Math.hpp"
#include "engine/SceneObject.hpp"

namespace Engine {
class Camera;
class Canvas;
class Material;
class MeshRenderer;
class RectTransform;
class MaterialPropertyBlock;
class Text;
}  // namespace Engine

namespace Qvn {

class Common {
public:
    // The first descendant for name: each level tries its own lookup before it descends,
    // and an earlier branch is searched completely before a later one.
    static Engine::SceneObject* FindTransformInChild(Engine::SceneObject* root, std::string_view name);
    static Engine::SceneObject* FindObjInChild(Engine::SceneObject* root, std::string_view name) {
        return FindTransformInChild(root, name);
    }
    // The descendant at path; a path found only piece by piece is returned with a warning
    // that names its full path.
    static Engine::SceneObject* FindChildByPath(Engine::SceneObject* root, std::string_view path,
                                                bool fuzzy = true);

    template <class T>
    static T* FindComponentInObjChild(Engine::SceneObject* root, std::string_view childName,
                                      bool doCheck = true);
    template <class T>
    static T* CheckAddComponent(Engine::SceneObject* go) {
        if (!go) return nullptr;
        if (auto* c = go->GetComponent<T>()) return c;
        return go->AddComponent<T>();
    }

    // "A/B/C" from the root down; "/B/C" below top = A; "" for a missing target or target == top.
    static std::string GetHierarchyPath(const Engine::SceneObject* target,
                                        const Engine::SceneObject* top = nullptr);
    static void TraverseChildren(Engine::SceneObject* sceneObject,
                                 const std::function<void(Engine::SceneObject*)>& handle);
    static void TraverseSetLayer(Engine::SceneObject* obj, int layer);
    static void SetLayer(Engine::SceneObject* obj, std::string_view layer, bool recursive = true);
    static void ReplaceMaterial(Engine::SceneObject* trans, const Engine::Material* org,
                                const std::shared_ptr<Engine::Material>& newMat);
    static void ReplaceMaterial(Engine::SceneObject* trans, const std::shared_ptr<Engine::Material>& newMat);
    // Every component but the rect transform, deferred.
    static void DestroyAllComponents(Engine::SceneObject* go);
    static void DestroyAllChild(Engine::SceneObject* trans);
    static void ResetTransform(Engine::SceneObject* t);
    static bool TryPlaySceneObjectAni(Engine::SceneObject* ob, std::string_view aniName);
    static bool IsDestroyed(const Engine::Component* obj);

    static bool IsInView(Engine::Vector3 worldPos, const Engine::Camera* c);
    static Engine::Vector2 ConvertPixelOffsetToWorldOffset(Engine::Vector2 pixelVec,
                                                           const Engine::Camera& cam);
    static Engine::Vector3 ScreenPointToWorldXZPlane(const Engine::Camera& camera,
                                                     Engine::Vector3 screenPosition, float y = 0);
    static void UiRectSetWorldPositionWithScale(Engine::RectTransform& trans, const Engine::Camera& cm,
                                                Engine::Vector2 scaler, Engine::Vector3 pos, float scale);
    static Engine::Vector2 WorldToCanvasPoint(const Engine::Canvas& canvas, Engine::Vector3 worldPosition,
                                              const Engine::Camera& camera);

    // The pointer event hub's pass-through to the element below (see CommonUtils).
    template <class H>
    static void PassUIEvent(Engine::PointerEventData& args,
                            void (H::*eventFunction)(Engine::PointerEventData&),
                            std::string_view skippedObjName = {}) {
        CommonUtils::PassUIEvent<H>(args, eventFunction, skippedObjName);
    }

    // The lines of value no wider than width, keeping one level of markup tags intact
    // across breaks. advance gives a character's horizontal advance; tags take no width.
    static std::vector<std::string> SplitBattleLogText(float width, std::string_view value,
                                                       const std::function<float(char32_t)>& advance);
    // The same for a text widget: its rect's width and its font's advances at its size.
    // A widget without a font or a rect gives the whole value as one line.
    static std::vector<std::string> SplitBattleLogText(Engine::Text& text, std::string_view value);
};

class SCommon {
public:
    // A copy at obj's world position and rotation under obj's parent, then SetActive(show).
    static Engine::SceneObject* CloneSceneObject(Engine::SceneObject* obj, bool show = true);
    // Sets one colour through the renderer's override block; the material is untouched.
    static void SetColor(Engine::MeshRenderer& renderer, std::string_view name, Engine::Color color);
    static bool IsOutScreen(const Engine::Camera& camera, Engine::Vector3 worldPos);
    static bool IsOutScreenEx(const Engine::Camera& camera, Engine::Vector3 worldPos);

private:
    static Engine::MaterialPropertyBlock& PropertyBlock();
};

template <class T>
T* Common::FindComponentInObjChild(Engine::SceneObject* root, std::string_view childName, bool doCheck) {
    if (!root) return nullptr;
    if (auto* own = root->GetComponent<T>()) return own;
    if (auto* child = FindObjInChild(root, childName)) return child->GetComponent<T>();
    if (doCheck) {
        if (auto* d = D::I()) {
            std::string msg = "对象 ";
            msg += root->Name();
            msg += " 的子对象中，没有找到名为 ";
            msg += childName;
            msg += " 的 ";
            msg += ShortTypeName<T>();
            msg += " 控件.";
            d->Warning(msg, "FindComponentInObjChild");
        }
    }
    return nullptr;
}

}  // namespace Qvn
