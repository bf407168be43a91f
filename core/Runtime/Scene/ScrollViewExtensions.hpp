#pragma once
// The content position of a scroll view that brings one of its content's children into view.
// Main thread only.

#include "engine/Math.hpp"

namespace Engine {
class RectTransform;
class ScrollRect;
}  // namespace Engine

namespace Qvn {

class ScrollViewExtensions {
public:
    // Finishes pending UI layout, then answers -(viewport local position + child local
    // position) (x and y); the caller puts it into the content's local position. The
    // scroll view's own rect stands in for a missing viewport.
    static Engine::Vector2 GetSnapToPositionToBringChildIntoView(const Engine::ScrollRect& instance,
                                                                 const Engine::RectTransform& child);
};

}  // namespace Qvn
