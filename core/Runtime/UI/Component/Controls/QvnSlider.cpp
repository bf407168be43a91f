/*
 * Lets the base slider handle each pointer or selection event before raising the matching
 * notification, so listeners see its result.
 */
#include "core/Runtime/UI/Component/Controls/QvnSlider.hpp"

#include <cmath>

#include "engine/UI/Tween.hpp"

namespace Qvn::UI {

float QvnSlider::value() const {
    const float v = Slider::Value();
    return WholeNumbers() ? std::nearbyint(v) : v;
}

void QvnSlider::SetValue(float v) {
    if (!Tween) {
        Slider::SetValue(v);
        return;
    }
    // Otherwise two tweens would write the value in turn.
    if (TweenHandler != 0) Engine::Tween::Cancel(TweenHandler);
    // Starts from the current value, so a change in mid-tween goes on without a jump. The step
    // calls the base setter, since this override would start another tween.
    TweenHandler = Engine::Tween::Value(this, Slider::Value(), v, TweenTime,
                                        [this](float step) { Slider::SetValue(step); });
}

void QvnSlider::OnDrag(Engine::PointerEventData& e) {
    Slider::OnDrag(e);
    onDrag.Invoke();
}

void QvnSlider::OnSelect(Engine::BaseEventData& e) {
    Slider::OnSelect(e);
    onSelect.Invoke();
}

void QvnSlider::OnPointerDown(Engine::PointerEventData& e) {
    Slider::OnPointerDown(e);
    onPointerDown.Invoke();
}

void QvnSlider::OnPointerUp(Engine::PointerEventData& e) {
    Slider::OnPointerUp(e);
    onPointerUp.Invoke();
}

}  // namespace Qvn::UI
