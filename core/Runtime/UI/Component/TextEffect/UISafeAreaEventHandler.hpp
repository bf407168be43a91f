#pragma once
// The base of components that hear when the safe-area component applies a new safe area
// (x, y, width, height in screen pixels): before it is applied and after, in list order.

#include "engine/Component.hpp"
#include "engine/Math.hpp"

namespace Qvn::UI {

class UISafeAreaEventHandler : public Engine::Component {
public:
    virtual void BeforeApplySafeArea(Engine::Rect safeArea) {}
    virtual void AfterApplySafeArea(Engine::Rect safeArea) {}
};

}  // namespace Qvn::UI
