/*
 * Sorts clicks into single and double by keeping the time of the last unpaired click:
 * OnPointerClick pairs it or stores a new one, and Update reports it as single once the threshold
 * has passed with no press held.
 */
#include "core/Runtime/UI/Component/EventTrigger/DoubleClickEventTrigger.hpp"

#include "core/Runtime/UI/Component/EventTrigger/EventTriggerListener.hpp"
#include "engine/Time.hpp"

namespace UI {

namespace {
float Now() { return static_cast<float>(Engine::Time::ScaledTime()); }
}  // namespace

bool DoubleClickEventTrigger::LongPressed() const {
    auto* hub = GetComponent<Qvn::EventTriggerListener>();
    return hub && hub->IsLongPressTriggered();
}

void DoubleClickEventTrigger::OnPointerDown(Engine::PointerEventData&) { lastDownTime = Now(); }

void DoubleClickEventTrigger::OnPointerUp(Engine::PointerEventData&) { lastDownTime = kNoTime; }

void DoubleClickEventTrigger::OnPointerClick(Engine::PointerEventData&) {
    if (LongPressed()) return;
    const float now = Now();
    // A first click is never the second half of a double click, however early it comes.
    if (lastClickTime != kNoTime && now - lastClickTime < durationThreshold) {
        onDoubleClick.Invoke();
        lastClickTime = kNoTime;
    } else {
        lastClickTime = now;
    }
}

void DoubleClickEventTrigger::Update() {
    if (LongPressed()) return;
    // lastDownTime holds a time from press to release, so a pending click is not reported while
    // the pointer is held down.
    if (lastClickTime != kNoTime && lastDownTime == kNoTime && Now() - lastClickTime > durationThreshold) {
        onClick.Invoke();
        lastClickTime = kNoTime;
        lastDownTime = kNoTime;
    }
}

}  // namespace UI
