/*
 * Computes the content position that brings a child of a scroll view into view.
 */
#include "core/Runtime/Scene/ScrollViewExtensions.hpp"

#include "engine/SceneObject.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/ScrollRect.hpp"

namespace Qvn {

Engine::Vector2 ScrollViewExtensions::GetSnapToPositionToBringChildIntoView(
    const Engine::ScrollRect& instance, const Engine::RectTransform& child) {
    // Pending layout must be finished first, or the positions read below could be stale.
    Engine::Canvas::ForceUpdateCanvases();
    const Engine::RectTransform* viewport = instance.ViewRect();
    const Engine::Vector3 v = viewport ? viewport->GetSceneObject()->LocalPosition() : Engine::Vector3{};
    const Engine::Vector3 c = child.GetSceneObject()->LocalPosition();
    // Viewport (5, -10) and child (20, -300) give (-25, 310).
    return {0 - (v.x + c.x), 0 - (v.y + c.y)};
}

}  // namespace Qvn
