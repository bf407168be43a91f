#pragma once
// The trigger types of the pointer event hub and its two event kinds.

#include <functional>
#include <string>

#include "engine/UI/EventSystem.hpp"
#include "engine/UI/Selectable.hpp"

namespace Qvn {

enum class EventTriggerType {
    Up = 0,
    Down = 1,
    Click = 2,
    BeginDrag = 3,
    Drag = 4,
    EndDrag = 5,
    Select = 6,
    Deselect = 7,
    LongPressBegin = 8,
    LongPressInProgress = 9,
    LongPressInterrupt = 10,
    LongPressEnd = 11,
    NumEventTrigger = 12,
};

// The type's name; a number outside the enumeration as its decimal text.
std::string ToString(EventTriggerType type);

enum class LongPressEventState { Invalid = 0, Ready = 1, InProgress = 2, Interrupt = 3, End = 4 };

// Handlers take the object that carries the hub and the event data.
class UIEvent : public Engine::UnityEvent<Engine::SceneObject*, Engine::PointerEventData&> {};
class BaseEvent : public Engine::UnityEvent<Engine::SceneObject*, Engine::BaseEventData&> {};

using UIEventHandler = std::function<void(Engine::SceneObject*, Engine::PointerEventData&)>;

}  // namespace Qvn
