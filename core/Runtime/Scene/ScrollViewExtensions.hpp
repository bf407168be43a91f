#pragma once
// The content position that brings a child of a scroll view's content into view. Main
// thread only.

#include "engine/Math.hpp"

namespace Engine {
class RectTransform;
class ScrollRect;
}  // namespace Engine

namespace Qvn {

class ScrollViewExtensions {
public:
    // Finishes pending UI layout, then answers minus the sum of the viewport's and the
    // child's local positions; the caller puts it into the content's local position. A
    // missing viewport counts as at the origin.
    static Engine::Vector2 GetSnapToPositionToBringChildIntoView(const Engine::ScrollRect& instance,
                                                                 const Engine::RectTransform& child);
};

}  // namespace Qvn
