/*
 * Derives both notifications from the previous event: a click after a deselect counts as showing,
 * a select after a click as hiding.
 */
#include "core/Runtime/UI/Component/Controls/QvnDropdown.hpp"

namespace Qvn::UI {

void QvnDropdown::OnPointerClick(Engine::PointerEventData& e) {
    // The base runs first, so a deselect delivered during this call already counts in the test
    // below.
    Dropdown::OnPointerClick(e);
    if (LastEvent == EventType::Deselect && OnShowEvent.Count() > 0) OnShowEvent.Invoke();
    LastEvent = EventType::Point;
}

void QvnDropdown::OnSelect(Engine::BaseEventData& e) {
    Dropdown::OnSelect(e);
    if (LastEvent == EventType::Point && OnHideEvent.Count() > 0) OnHideEvent.Invoke();
    LastEvent = EventType::Select;
}

void QvnDropdown::OnDeselect(Engine::BaseEventData& e) {
    Dropdown::OnDeselect(e);
    LastEvent = EventType::Deselect;
}

void QvnDropdownTemple::SetButtonState(bool isShow) {
    if (auto* o = OnShowButton.Get()) o->SetActive(isShow);
    if (auto* o = OnHideButton.Get()) o->SetActive(!isShow);
}

}  // namespace Qvn::UI
