#pragma once
// The engine's slider with plain events after each drag step, selection, press and release,
// and an optional tween of value changes made through SetValue.

#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Selectable.hpp"
#include "engine/UI/Slider.hpp"

namespace Qvn::UI {

class QvnSlider : public Engine::Slider {
public:
    QvnSlider() = default;
    QvnSlider(const QvnSlider& other) : Slider(other), Tween(other.Tween), TweenTime(other.TweenTime) {}

    Engine::UnityEvent<> onDrag;
    Engine::UnityEvent<> onSelect;
    Engine::UnityEvent<> onPointerDown;
    Engine::UnityEvent<> onPointerUp;
    bool Tween = false;
    float TweenTime = 0.3f;  // seconds, edited within [0, 1]
    int TweenHandler = 0;    // id of the last value tween started, 0 for none

    // The stored value, rounded half to even for a whole-number slider.
    float value() const;
    // Without Tween: set and notify at once. With Tween: the last running value tween is
    // cancelled and a new one moves the value there over TweenTime, notifying every frame.
    void SetValue(float v) override;

    void OnDrag(Engine::PointerEventData& e) override;
    void OnSelect(Engine::BaseEventData& e) override;
    void OnPointerDown(Engine::PointerEventData& e) override;
    void OnPointerUp(Engine::PointerEventData& e) override;
};

}  // namespace Qvn::UI
