/*
 * Lets callbacks be attached to an object's pointer and selection events without a handler class
 * of their own. ExecuteEvents finds the component through the interfaces it implements, and each
 * override passes its event kind to one shared dispatcher that runs the matching entries.
 */
#pragma once
// A component that hands each pointer and selection event it receives to the callbacks of
// its entries for that event kind, in entry order.

#include <deque>

#include "engine/UI/EventSystem.hpp"
#include "engine/UI/Selectable.hpp"

namespace Engine {

enum class EventTriggerType {
    PointerEnter = 0,
    PointerExit = 1,
    PointerDown = 2,
    PointerUp = 3,
    PointerClick = 4,
    Drag = 5,
    Drop = 6,
    Scroll = 7,
    UpdateSelected = 8,
    Select = 9,
    Deselect = 10,
    Move = 11,
    InitializePotentialDrag = 12,
    BeginDrag = 13,
    EndDrag = 14,
    Submit = 15,
    Cancel = 16,
};

// Implements these interfaces whether or not an entry exists, so while active and enabled it ends
// the upward walk of GetEventHandler. With just a PointerClick entry, it is still found as the
// drag handler for a child that has none, ahead of any parent.
class EventTrigger : public Component,
                     public IPointerEnterHandler,
                     public IPointerExitHandler,
                     public IPointerDownHandler,
                     public IPointerUpHandler,
                     public IPointerClickHandler,
                     public IInitializePotentialDragHandler,
                     public IBeginDragHandler,
                     public IDragHandler,
                     public IEndDragHandler,
                     public IDropHandler,
                     public IScrollHandler,
                     public ISelectHandler,
                     public IDeselectHandler {
public:
    struct Entry {
        EventTriggerType eventID = EventTriggerType::PointerClick;
        // For the pointer kinds the argument is really a PointerEventData; a callback must cast
        // down to read its position or button.
        UnityEvent<BaseEventData&> callback;
    };

    EventTrigger() = default;
    // The copy starts with no entries; callbacks have to be added to it again.
    EventTrigger(const EventTrigger& other) : Component(other) {}
    std::deque<Entry>& Triggers() { return m_triggers; }
    // The callback starts empty for the caller to fill. The returned reference survives later Add
    // calls, but not erasing that entry through Triggers().
    Entry& Add(EventTriggerType type) {
        Entry& e = m_triggers.emplace_back();
        e.eventID = type;
        return e;
    }

    void OnPointerEnter(PointerEventData& e) override { Fire(EventTriggerType::PointerEnter, e); }
    void OnPointerExit(PointerEventData& e) override { Fire(EventTriggerType::PointerExit, e); }
    void OnPointerDown(PointerEventData& e) override { Fire(EventTriggerType::PointerDown, e); }
    void OnPointerUp(PointerEventData& e) override { Fire(EventTriggerType::PointerUp, e); }
    void OnPointerClick(PointerEventData& e) override { Fire(EventTriggerType::PointerClick, e); }
    void OnInitializePotentialDrag(PointerEventData& e) override {
        Fire(EventTriggerType::InitializePotentialDrag, e);
    }
    void OnBeginDrag(PointerEventData& e) override { Fire(EventTriggerType::BeginDrag, e); }
    void OnDrag(PointerEventData& e) override { Fire(EventTriggerType::Drag, e); }
    void OnEndDrag(PointerEventData& e) override { Fire(EventTriggerType::EndDrag, e); }
    void OnDrop(PointerEventData& e) override { Fire(EventTriggerType::Drop, e); }
    void OnScroll(PointerEventData& e) override { Fire(EventTriggerType::Scroll, e); }
    void OnSelect(BaseEventData& e) override { Fire(EventTriggerType::Select, e); }
    void OnDeselect(BaseEventData& e) override { Fire(EventTriggerType::Deselect, e); }

private:
    // The size is read again on each pass, so an entry of the same kind appended by a callback
    // still runs within the current event.
    void Fire(EventTriggerType type, BaseEventData& e) {
        // By index: a callback may add entries.
        for (std::size_t i = 0; i < m_triggers.size(); ++i)
            if (m_triggers[i].eventID == type) m_triggers[i].callback.Invoke(e);
    }

    std::deque<Entry> m_triggers;  // entries stay in place as others are added
};

}  // namespace Engine
