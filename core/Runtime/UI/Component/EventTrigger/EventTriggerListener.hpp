#pragma once
// The pointer event hub: one event per trigger type for the object it sits on, long-press
// detection with a progress value (a press that became a long press gives no click), drags
// handed to an enclosing scroller through a ScrollRectFilter, and an optional pass of each
// click to the object underneath. Events are created on first use.

#include <cstdint>
#include <memory>
#include <optional>

#include "core/Runtime/UI/Component/EventTrigger/EventTriggerTypes.hpp"
#include "core/Runtime/UI/Component/EventTrigger/ScrollRectFilter.hpp"
#include "engine/Component.hpp"
#include "engine/UI/Selectable.hpp"

namespace Qvn {

class EventTriggerListener : public Engine::Component,
                             public Engine::IPointerUpHandler,
                             public Engine::IPointerDownHandler,
                             public Engine::IPointerClickHandler,
                             public Engine::IBeginDragHandler,
                             public Engine::IDragHandler,
                             public Engine::IEndDragHandler,
                             public Engine::IDropHandler,
                             public Engine::IPointerExitHandler,
                             public Engine::ISelectHandler,
                             public Engine::IDeselectHandler {
public:
    EventTriggerListener() = default;
    // Settings only; handlers and state stay with the original.
    EventTriggerListener(const EventTriggerListener& other);

    float LongPressBeginTime = 0.3f;
    float LongPressEndTime = 1.0f;
    bool clickThrough = false;
    Engine::Ref<ScrollRectFilter> SRFilter;
    bool enableScrollRectFilter = true;
    bool checkInteractable = true;
    bool continueFireDownEventWhenSRFilter = false;

    float LongPressProgress() const { return m_LongPressProgress; }

    // The handle removes the handler again; 0 (with an error line) for a type without event.
    Engine::EventHandle AddListener(EventTriggerType eventType, UIEventHandler handler);
    // A handle of 0 removes every handler of that type.
    void RemoveListener(EventTriggerType type, Engine::EventHandle handler);
    // Every created event of the types Up to LongPressEnd; Select, Deselect and Drop keep theirs.
    void RemoveAllListener();
    bool IsPressed() const { return m_IsPointerDown; }
    bool IsLongPressTriggered() const { return m_LongPressTriggered; }
    LongPressEventState CurLongPressState() const { return m_CurLongPressState; }

    UIEvent& onUp() { return Make(m_EventOnUp); }
    UIEvent& onDown() { return Make(m_EventOnDown); }
    UIEvent& onClick() { return Make(m_EventOnClick); }
    UIEvent& onBeginDrag() { return Make(m_EventOnBeginDrag); }
    UIEvent& onDrag() { return Make(m_EventOnDrag); }
    UIEvent& onEndDrag() { return Make(m_EventOnEndDrag); }
    UIEvent& onDrop() { return Make(m_EventOnDrop); }
    BaseEvent& onSelect() { return Make(m_EventOnSelect); }
    BaseEvent& onDeselect() { return Make(m_EventOnDeselect); }
    UIEvent& onLongPressBegin() { return Make(m_EventOnLongPressBegin); }
    UIEvent& onLongPressInProgress() { return Make(m_EventOnLongPressInProgress); }
    UIEvent& OnLongPressInterrupt() { return Make(m_EventOnLongPressInterrupt); }
    UIEvent& onLongPressEnd() { return Make(m_EventOnLongPressEnd); }

    bool CheckInteractable() const;

    void OnPointerUp(Engine::PointerEventData& eventData) override;
    void OnPointerDown(Engine::PointerEventData& eventData) override;
    void OnPointerClick(Engine::PointerEventData& eventData) override;
    void OnBeginDrag(Engine::PointerEventData& eventData) override;
    void OnDrag(Engine::PointerEventData& eventData) override;
    void OnEndDrag(Engine::PointerEventData& eventData) override;
    void OnDrop(Engine::PointerEventData& eventData) override;
    void OnPointerExit(Engine::PointerEventData& eventData) override;
    void OnSelect(Engine::BaseEventData& eventData) override;
    void OnDeselect(Engine::BaseEventData& eventData) override;

protected:
    void Awake() override;
    void Update() override;

private:
    template <class E>
    static E& Make(std::unique_ptr<E>& e) {
        if (!e) e = std::make_unique<E>();
        return *e;
    }
    UIEvent* GetUIEventByType(EventTriggerType t, bool createIfNotExist);
    void TriggerEvent(UIEvent* e, Engine::PointerEventData& data);
    void TriggerEvent(BaseEvent* e, Engine::BaseEventData& data);
    void InterruptLongPress();
    // The long-press step, at most once a frame: run by Update, or first thing by a pointer
    // event that changes the long-press state (see Update).
    void StepLongPressOnce();
    void StepLongPress();
    bool HasLongPressEvent() const;
    Engine::Routine DeferredClick(Engine::PointerEventData data);

    float m_LongPressProgress = 0;
    std::unique_ptr<UIEvent> m_EventOnUp, m_EventOnDown, m_EventOnClick, m_EventOnBeginDrag, m_EventOnDrag,
        m_EventOnEndDrag, m_EventOnDrop;
    std::unique_ptr<BaseEvent> m_EventOnSelect, m_EventOnDeselect;
    std::unique_ptr<UIEvent> m_EventOnLongPressBegin, m_EventOnLongPressInProgress, m_EventOnLongPressEnd,
        m_EventOnLongPressInterrupt;
    LongPressEventState m_CurLongPressState = LongPressEventState::Invalid;
    bool m_LongPressTriggered = false;
    float m_TimePressStarted = 0;
    std::optional<Engine::PointerEventData> m_LongPressEventData;
    bool m_IsPointerDown = false;
    std::int64_t m_steppedFrame = -1;
    Engine::Ref<Engine::Selectable> m_Selectable;
};

}  // namespace Qvn
