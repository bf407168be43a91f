#pragma once
// Tells single from double clicks: a click waits durationThreshold seconds (game time) for a
// second one; two within the threshold give one double click, else one single click arrives
// on the first frame past the threshold. Clicks are ignored while the object's pointer hub
// reports a long press.

#include <limits>

#include "engine/Component.hpp"
#include "engine/UI/EventSystem.hpp"
#include "engine/UI/Selectable.hpp"

namespace UI {

class DoubleClickEventTrigger : public Engine::Component,
                                public Engine::IPointerDownHandler,
                                public Engine::IPointerUpHandler,
                                public Engine::IPointerClickHandler {
public:
    // "No time".
    static constexpr float kNoTime = std::numeric_limits<float>::denorm_min();

    DoubleClickEventTrigger() = default;
    DoubleClickEventTrigger(const DoubleClickEventTrigger& other)
        : Component(other),
          Engine::IPointerDownHandler(),
          Engine::IPointerUpHandler(),
          Engine::IPointerClickHandler(),
          durationThreshold(other.durationThreshold) {}

    float durationThreshold = 0.2f;
    Engine::UnityEvent<> onDoubleClick;
    Engine::UnityEvent<> onClick;
    // Both start as "no time", so nothing fires before the first click.
    float lastClickTime = kNoTime;
    float lastDownTime = kNoTime;

    void OnPointerDown(Engine::PointerEventData& e) override;
    void OnPointerUp(Engine::PointerEventData& e) override;
    void OnPointerClick(Engine::PointerEventData& e) override;

protected:
    void Update() override;

private:
    bool LongPressed() const;
};

}  // namespace UI
