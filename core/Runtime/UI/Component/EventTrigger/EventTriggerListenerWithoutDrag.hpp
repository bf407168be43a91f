#pragma once
// A lighter pointer hub: up, down, click, drop, select and deselect only; no drags, no long
// press, no filter, no click-through. Every event fires only while Enable() holds.

#include "core/Runtime/UI/Component/EventTrigger/EventTriggerTypes.hpp"
#include "engine/Component.hpp"

namespace Qvn {

class EventTriggerListenerWithoutDrag : public Engine::Component,
                                        public Engine::IPointerUpHandler,
                                        public Engine::IPointerDownHandler,
                                        public Engine::IPointerClickHandler,
                                        public Engine::IDropHandler,
                                        public Engine::ISelectHandler,
                                        public Engine::IDeselectHandler {
public:
    EventTriggerListenerWithoutDrag() = default;
    EventTriggerListenerWithoutDrag(const EventTriggerListenerWithoutDrag& other);

    UIEvent& onUp() { return m_onUp; }
    UIEvent& onDown() { return m_onDown; }
    UIEvent& onClick() { return m_onClick; }
    UIEvent& onDrop() { return m_onDrop; }
    BaseEvent& onSelect() { return m_onSelect; }
    BaseEvent& onDeselect() { return m_onDeselect; }

    // True without a selectable control on the object, else the control's interactable
    // flag while it is active and enabled.
    bool Enable() const;
    // Only Up, Down and Click; a warning (while logging is on) for other types and for an
    // empty handler, and 0 returned.
    Engine::EventHandle AddListener(EventTriggerType eventType, UIEventHandler handler);
    // A handle of 0 clears the type's handlers.
    void RemoveListener(EventTriggerType eventType, Engine::EventHandle action);

    void OnPointerUp(Engine::PointerEventData& e) override;
    void OnPointerDown(Engine::PointerEventData& e) override;
    void OnPointerClick(Engine::PointerEventData& e) override;
    void OnDrop(Engine::PointerEventData& e) override;
    void OnSelect(Engine::BaseEventData& e) override;
    void OnDeselect(Engine::BaseEventData& e) override;

protected:
    void Awake() override;

private:
    UIEvent* GetUIEventByType(EventTriggerType t);
    Engine::Routine DeferredClick(Engine::PointerEventData data);

    Engine::Ref<Engine::Selectable> m_Selectable;
    UIEvent m_onUp, m_onDown, m_onClick, m_onDrop;
    BaseEvent m_onSelect, m_onDeselect;
};

}  // namespace Qvn
