#include "core/Runtime/Scene/ScrollViewExtensions.hpp"

#include "engine/SceneObject.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/ScrollRect.hpp"
#include "engine/UI/Slider.hpp"  // ScrollRect.hpp reads its scrollbars inline

namespace Qvn {

Engine::Vector2 ScrollViewExtensions::GetSnapToPositionToBringChildIntoView(
    const Engine::ScrollRect& instance, const Engine::RectTransform& child) {
    Engine::Canvas::ForceUpdateCanvases();
    Engine::Vector2 viewport{};
    if (const Engine::RectTransform* v = instance.Viewport())
        if (const auto* o = v->GetSceneObject()) viewport = Engine::Vector2(o->LocalPosition());
    Engine::Vector2 at{};
    if (const auto* o = child.GetSceneObject()) at = Engine::Vector2(o->LocalPosition());
    return {0 - (viewport.x + at.x), 0 - (viewport.y + at.y)};
}

}  // namespace Qvn
