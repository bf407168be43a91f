/*
 * Fires the object's events straight from the engine's calls, each after a check of Enable(). The
 * events are plain members, so they exist from the start and need no null test. AddListener and
 * RemoveListener reach three of them by type, while drop, select and deselect are reached through
 * their accessors. A click outside a drag is put off to the end of the frame by DeferredClick.
 */
#include "core/Runtime/UI/Component/EventTrigger/EventTriggerListenerWithoutDrag.hpp"

#include "common/Runtime/Debug/D.hpp"
#include "engine/Text/Format.hpp"

namespace Qvn {

namespace {

constexpr std::string_view kNoSuchEvent = "GameObject '{0}' 添加事件 '{1}' 监听失败: 该事件类型不存在";
constexpr std::string_view kNoHandler = "GameObject '{0}' 添加事件 '{1}' 监听失败: 事件响应为空";

// D::I() can be null, in which case the message is dropped; {0} takes the object's name and {1}
// the type's name.
void Warn(std::string_view format, const std::string& objectName, EventTriggerType type, const char* member) {
    if (auto* d = D::I()) d->Warning(Engine::Format(format, objectName, ToString(type)), member);
}

}  // namespace

// Nothing but the component base is copied: the new hub starts without handlers, and its Awake
// looks up its own control.
EventTriggerListenerWithoutDrag::EventTriggerListenerWithoutDrag(const EventTriggerListenerWithoutDrag& other)
    : Component(other),
      Engine::IPointerUpHandler(),
      Engine::IPointerDownHandler(),
      Engine::IPointerClickHandler(),
      Engine::IDropHandler(),
      Engine::ISelectHandler(),
      Engine::IDeselectHandler() {}

void EventTriggerListenerWithoutDrag::Awake() {
    if (!m_Selectable) m_Selectable = GetComponent<Engine::Selectable>();
}

bool EventTriggerListenerWithoutDrag::Enable() const {
    Engine::Selectable* s = m_Selectable.Get();
    return !s || (s->Interactable() && s->IsActiveAndEnabled());
}

UIEvent* EventTriggerListenerWithoutDrag::GetUIEventByType(EventTriggerType t) {
    switch (t) {
        case EventTriggerType::Up:
            return &m_onUp;
        case EventTriggerType::Down:
            return &m_onDown;
        case EventTriggerType::Click:
            return &m_onClick;
        default:
            return nullptr;
    }
}

Engine::EventHandle EventTriggerListenerWithoutDrag::AddListener(EventTriggerType eventType,
                                                                 UIEventHandler handler) {
    UIEvent* e = GetUIEventByType(eventType);
    if (!e) {
        Warn(kNoSuchEvent, Name(), eventType, "AddListener");
        return 0;
    }
    // An empty std::function would throw std::bad_function_call when invoked, so it is refused
    // before it reaches the event.
    if (!handler) {
        Warn(kNoHandler, Name(), eventType, "AddListener");
        return 0;
    }
    return e->AddListener(std::move(handler));
}

void EventTriggerListenerWithoutDrag::RemoveListener(EventTriggerType eventType, Engine::EventHandle action) {
    UIEvent* e = GetUIEventByType(eventType);
    if (!e) {
        Warn(kNoSuchEvent, Name(), eventType, "RemoveListener");
        return;
    }
    if (action == 0)
        e->RemoveAllListeners();
    else
        e->RemoveListener(action);
}

void EventTriggerListenerWithoutDrag::OnPointerUp(Engine::PointerEventData& e) {
    if (Enable()) m_onUp.Invoke(GetSceneObject(), e);
}

void EventTriggerListenerWithoutDrag::OnPointerDown(Engine::PointerEventData& e) {
    if (Enable()) m_onDown.Invoke(GetSceneObject(), e);
}

void EventTriggerListenerWithoutDrag::OnPointerClick(Engine::PointerEventData& e) {
    if (e.dragging) {
        if (Enable()) m_onClick.Invoke(GetSceneObject(), e);
        return;
    }
    // Enable() is asked at the time of the click. DeferredClick does not ask again, so a control
    // disabled later in the frame still gets the click it accepted.
    if (Enable()) StartRoutine(DeferredClick(e));
}

// Takes the data by value because the coroutine goes on after OnPointerClick has returned, when a
// reference to the caller's data may no longer hold.
Engine::Routine EventTriggerListenerWithoutDrag::DeferredClick(Engine::PointerEventData data) {
    co_yield Engine::WaitForEndOfFrame{};
    m_onClick.Invoke(GetSceneObject(), data);
}

void EventTriggerListenerWithoutDrag::OnDrop(Engine::PointerEventData& e) {
    if (Enable()) m_onDrop.Invoke(GetSceneObject(), e);
}

void EventTriggerListenerWithoutDrag::OnSelect(Engine::BaseEventData& e) {
    if (Enable()) m_onSelect.Invoke(GetSceneObject(), e);
}

void EventTriggerListenerWithoutDrag::OnDeselect(Engine::BaseEventData& e) {
    if (Enable()) m_onDeselect.Invoke(GetSceneObject(), e);
}

}  // namespace Qvn
