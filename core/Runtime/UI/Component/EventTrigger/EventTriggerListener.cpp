/*
 * Turns the engine's pointer, drag and select calls into the object's own events; a
 * ScrollRectFilter, when set, is handed presses and clicks, and drags if enabled. TriggerEvent
 * drops an event that was never created or whose control is not interactable. A long press is a
 * small state machine: OnPointerDown readies it, StepLongPress moves it on by elapsed time, and a
 * release, an exit or the start of a drag breaks it off through InterruptLongPress.
 * m_LongPressTriggered outlives the release so that the click that follows can be dropped.
 */
#include "core/Runtime/UI/Component/EventTrigger/EventTriggerListener.hpp"

#include "common/Runtime/Debug/D.hpp"
#include "core/Runtime/Scene/Common.hpp"
#include "engine/Time.hpp"

namespace Qvn {

// The enum values index the table, so a new type needs its name at the same place. NumEventTrigger
// has a name too: 12 gives "NumEventTrigger", 13 gives "13".
std::string ToString(EventTriggerType type) {
    static const char* const names[] = {"Up",
                                        "Down",
                                        "Click",
                                        "BeginDrag",
                                        "Drag",
                                        "EndDrag",
                                        "Select",
                                        "Deselect",
                                        "LongPressBegin",
                                        "LongPressInProgress",
                                        "LongPressInterrupt",
                                        "LongPressEnd",
                                        "NumEventTrigger"};
    const int value = static_cast<int>(type);
    if (value >= 0 && value <= static_cast<int>(EventTriggerType::NumEventTrigger)) return names[value];
    return std::to_string(value);
}

EventTriggerListener::EventTriggerListener(const EventTriggerListener& other)
    : Component(other),
      Engine::IPointerUpHandler(),
      Engine::IPointerDownHandler(),
      Engine::IPointerClickHandler(),
      Engine::IBeginDragHandler(),
      Engine::IDragHandler(),
      Engine::IEndDragHandler(),
      Engine::IDropHandler(),
      Engine::IPointerExitHandler(),
      Engine::ISelectHandler(),
      Engine::IDeselectHandler(),
      LongPressBeginTime(other.LongPressBeginTime),
      LongPressEndTime(other.LongPressEndTime),
      clickThrough(other.clickThrough),
      SRFilter(other.SRFilter),
      enableScrollRectFilter(other.enableScrollRectFilter),
      checkInteractable(other.checkInteractable),
      continueFireDownEventWhenSRFilter(other.continueFireDownEventWhenSRFilter) {}

void EventTriggerListener::Awake() {
    if (checkInteractable && !m_Selectable) m_Selectable = GetComponent<Engine::Selectable>();
}

// Null means either that the event was not created yet and createIfNotExist is false, or that the
// type has no UIEvent: Select and Deselect use BaseEvent, with another handler signature.
UIEvent* EventTriggerListener::GetUIEventByType(EventTriggerType t, bool createIfNotExist) {
    auto pick = [createIfNotExist](std::unique_ptr<UIEvent>& e) -> UIEvent* {
        return createIfNotExist ? &Make(e) : e.get();
    };
    switch (t) {
        case EventTriggerType::Up:
            return pick(m_EventOnUp);
        case EventTriggerType::Down:
            return pick(m_EventOnDown);
        case EventTriggerType::Click:
            return pick(m_EventOnClick);
        case EventTriggerType::BeginDrag:
            return pick(m_EventOnBeginDrag);
        case EventTriggerType::Drag:
            return pick(m_EventOnDrag);
        case EventTriggerType::EndDrag:
            return pick(m_EventOnEndDrag);
        case EventTriggerType::LongPressBegin:
            return pick(m_EventOnLongPressBegin);
        case EventTriggerType::LongPressInProgress:
            return pick(m_EventOnLongPressInProgress);
        case EventTriggerType::LongPressInterrupt:
            return pick(m_EventOnLongPressInterrupt);
        case EventTriggerType::LongPressEnd:
            return pick(m_EventOnLongPressEnd);
        default:
            return nullptr;
    }
}

Engine::EventHandle EventTriggerListener::AddListener(EventTriggerType eventType, UIEventHandler handler) {
    UIEvent* e = GetUIEventByType(eventType, true);
    if (!e) {
        D::Error("Event trigger type {0} not support", ToString(eventType));
        return 0;
    }
    return e->AddListener(std::move(handler));
}

void EventTriggerListener::RemoveListener(EventTriggerType type, Engine::EventHandle handler) {
    UIEvent* e = GetUIEventByType(type, false);
    if (!e) return;
    if (handler == 0)
        e->RemoveAllListeners();
    else
        e->RemoveListener(handler);
}

// The event objects stay, only their handlers go. A hub that once had a long-press event therefore
// goes on tracking long presses and dropping their clicks.
void EventTriggerListener::RemoveAllListener() {
    for (int t = 0; t < static_cast<int>(EventTriggerType::NumEventTrigger); ++t)
        if (UIEvent* e = GetUIEventByType(static_cast<EventTriggerType>(t), false)) e->RemoveAllListeners();
}

bool EventTriggerListener::CheckInteractable() const {
    if (!checkInteractable) return true;
    Engine::Selectable* s = m_Selectable.Get();
    if (!s) return true;
    return s->Interactable() && s->IsActiveAndEnabled();
}

void EventTriggerListener::TriggerEvent(UIEvent* e, Engine::PointerEventData& data) {
    if (e && CheckInteractable()) e->Invoke(GetSceneObject(), data);
}

void EventTriggerListener::TriggerEvent(BaseEvent* e, Engine::BaseEventData& data) {
    if (e && CheckInteractable()) e->Invoke(GetSceneObject(), data);
}

// Tests whether the events exist, not whether they have handlers; calling an accessor such as
// onLongPressBegin is enough to switch detection on from the next press.
bool EventTriggerListener::HasLongPressEvent() const {
    return m_EventOnLongPressBegin || m_EventOnLongPressInProgress || m_EventOnLongPressEnd ||
           m_EventOnLongPressInterrupt;
}

void EventTriggerListener::OnPointerDown(Engine::PointerEventData& eventData) {
    // If this frame has not stepped yet, an interrupt or end left from the previous press is
    // delivered here with that press's data, before the fields below are overwritten.
    StepLongPressOnce();
    // The filter sees every press, whatever enableScrollRectFilter says.
    if (ScrollRectFilter* filter = SRFilter.Get()) {
        filter->FilterEvent(EventTriggerType::Down, this, eventData, true);
        if (continueFireDownEventWhenSRFilter) TriggerEvent(m_EventOnDown.get(), eventData);
    } else {
        TriggerEvent(m_EventOnDown.get(), eventData);
    }
    if (HasLongPressEvent()) {
        m_TimePressStarted = static_cast<float>(Engine::Time::ScaledTime());
        m_LongPressEventData = eventData;
        m_LongPressTriggered = false;
        m_CurLongPressState = LongPressEventState::Ready;
        m_LongPressProgress = 0;
    }
    m_IsPointerDown = true;
}

// Up fires first, so its handlers still see IsPressed as true. A long press let go at 0.8 s with
// the default times becomes Interrupt here, and its event follows in a later frame, as this
// frame's step is used up.
void EventTriggerListener::OnPointerUp(Engine::PointerEventData& eventData) {
    StepLongPressOnce();
    TriggerEvent(m_EventOnUp.get(), eventData);
    InterruptLongPress();
    m_IsPointerDown = false;
}

void EventTriggerListener::OnPointerClick(Engine::PointerEventData& eventData) {
    // The flag is cleared by the next press and not by the release, so it still holds when the
    // click of a long press arrives.
    if (m_LongPressTriggered) return;
    // With a filter set, neither the deferred click nor the click-through below runs; the
    // interactable check is passed on as a flag instead of stopping the call.
    if (ScrollRectFilter* filter = SRFilter.Get()) {
        filter->FilterEvent(EventTriggerType::Click, this, eventData, CheckInteractable());
        return;
    }
    if (eventData.dragging) {
        TriggerEvent(m_EventOnClick.get(), eventData);
        return;
    }
    // Interactable is tested at the click, not at the end of the frame, so a handler that disables
    // the control in between does not cancel the click.
    if (CheckInteractable()) StartRoutine(DeferredClick(eventData));
}

// The click after the frame's other UI events; the copy keeps the data of the click itself.
Engine::Routine EventTriggerListener::DeferredClick(Engine::PointerEventData data) {
    co_yield Engine::WaitForEndOfFrame{};
    if (m_EventOnClick) m_EventOnClick->Invoke(GetSceneObject(), data);
    if (clickThrough)
        Common::PassUIEvent<Engine::IPointerClickHandler>(data, &Engine::IPointerClickHandler::OnPointerClick,
                                                          "");
}

void EventTriggerListener::OnBeginDrag(Engine::PointerEventData& eventData) {
    StepLongPressOnce();
    // Unlike Down and Click, the drag calls go to the filter only while enableScrollRectFilter is
    // on; either the filter or the hub's own event gets each call.
    if (enableScrollRectFilter && SRFilter)
        SRFilter->FilterEvent(EventTriggerType::BeginDrag, this, eventData, true);
    else
        TriggerEvent(m_EventOnBeginDrag.get(), eventData);
    InterruptLongPress();
}

void EventTriggerListener::OnDrag(Engine::PointerEventData& eventData) {
    if (enableScrollRectFilter && SRFilter)
        SRFilter->FilterEvent(EventTriggerType::Drag, this, eventData, true);
    else
        TriggerEvent(m_EventOnDrag.get(), eventData);
}

void EventTriggerListener::OnEndDrag(Engine::PointerEventData& eventData) {
    if (enableScrollRectFilter && SRFilter)
        SRFilter->FilterEvent(EventTriggerType::EndDrag, this, eventData, true);
    else
        TriggerEvent(m_EventOnEndDrag.get(), eventData);
}

// Leaving the object breaks off a long press but not the press itself: IsPressed stays true until
// OnPointerUp.
void EventTriggerListener::OnPointerExit(Engine::PointerEventData&) {
    StepLongPressOnce();
    InterruptLongPress();
}

void EventTriggerListener::OnDrop(Engine::PointerEventData& eventData) {
    TriggerEvent(m_EventOnDrop.get(), eventData);
}

void EventTriggerListener::OnSelect(Engine::BaseEventData& eventData) {
    TriggerEvent(m_EventOnSelect.get(), eventData);
}

void EventTriggerListener::OnDeselect(Engine::BaseEventData& eventData) {
    TriggerEvent(m_EventOnDeselect.get(), eventData);
}

// Only a press that has begun reports an interrupt; one still in Ready goes to Invalid without an
// event. End and Interrupt are kept, so a release right after the end time does not swallow the
// end event, and an exit after a release does not undo the interrupt.
void EventTriggerListener::InterruptLongPress() {
    switch (m_CurLongPressState) {
        case LongPressEventState::InProgress:
            m_CurLongPressState = LongPressEventState::Interrupt;
            break;
        case LongPressEventState::Invalid:
        case LongPressEventState::Ready:
            m_CurLongPressState = LongPressEventState::Invalid;
            break;
        default:
            break;
    }
}

// The engine delivers a frame's pointer events before the components' Update; the hub's
// step belongs before them (a press readied or broken off this frame is stepped from the
// next one), so the first pointer event of a frame that changes the state steps first.
void EventTriggerListener::Update() { StepLongPressOnce(); }

void EventTriggerListener::StepLongPressOnce() {
    const std::int64_t frame = Engine::Time::FrameCount();
    if (m_steppedFrame == frame) return;
    m_steppedFrame = frame;
    StepLongPress();
}

// Makes at most one state change per call, even if TriggerEvent holds the event back. With the
// default times, if a slow frame moves elapsed from 0.1 to 1.2, this step fires the begin event,
// the next only sets End, and the one after fires the end event, with no progress event between.
void EventTriggerListener::StepLongPress() {
    if (m_CurLongPressState == LongPressEventState::Invalid || !m_LongPressEventData) return;
    Engine::PointerEventData& data = *m_LongPressEventData;
    const float elapsed = static_cast<float>(Engine::Time::ScaledTime()) - m_TimePressStarted;
    switch (m_CurLongPressState) {
        case LongPressEventState::Interrupt:
            m_CurLongPressState = LongPressEventState::Invalid;
            TriggerEvent(m_EventOnLongPressInterrupt.get(), data);
            break;
        case LongPressEventState::End:
            m_LongPressProgress = 1;
            TriggerEvent(m_EventOnLongPressEnd.get(), data);
            m_CurLongPressState = LongPressEventState::Invalid;
            break;
        case LongPressEventState::Ready:
            if (elapsed >= LongPressBeginTime) {
                TriggerEvent(m_EventOnLongPressBegin.get(), data);
                m_CurLongPressState = LongPressEventState::InProgress;
                m_LongPressTriggered = true;
            }
            break;
        case LongPressEventState::InProgress:
            if (elapsed >= LongPressEndTime) {
                m_CurLongPressState = LongPressEventState::End;
            } else {
                // elapsed lies between the two times here: with 0.3 and 1.0, a press of 0.65 s
                // gives 0.35 / 0.7 = 0.5. If both times are equal, the branch above is taken and
                // nothing is divided by zero.
                m_LongPressProgress =
                    (elapsed - LongPressBeginTime) / (LongPressEndTime - LongPressBeginTime);
                TriggerEvent(m_EventOnLongPressInProgress.get(), data);
            }
            break;
        default:
            break;
    }
}

}  // namespace Qvn
