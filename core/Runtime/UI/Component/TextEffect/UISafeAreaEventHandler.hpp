#pragma once
// The base of components that hear when a safe-area component re-applies the screen's safe
// area: before and after, with the new area (screen pixels). Both hooks do nothing here.

#include "engine/Component.hpp"
#include "engine/Math.hpp"

namespace Qvn::UI {

class UISafeAreaEventHandler : public Engine::Component {
public:
    virtual void BeforeApplySafeArea(Engine::Rect safeArea) {}
    virtual void AfterApplySafeArea(Engine::Rect safeArea) {}
};

}  // namespace Qvn::UI
