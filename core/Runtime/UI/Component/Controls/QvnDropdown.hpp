#pragma once
// The engine's dropdown with show and hide notifications, which follow the order in which
// the event system delivers click, select and deselect (tracked in LastEvent); and the
// companion on the list template that switches a pair of indicator objects while the list
// built from it exists.

#include "engine/Component.hpp"
#include "engine/UI/Dropdown.hpp"

namespace Qvn::UI {

class QvnDropdown : public Engine::Dropdown {
public:
    enum class EventType { Null = 0, Point = 1, Select = 2, Deselect = 3 };
    using ShowDelegate = Engine::UnityEvent<>;
    using HideDelegate = Engine::UnityEvent<>;

    QvnDropdown() = default;
    QvnDropdown(const QvnDropdown& other) : Dropdown(other) {}

    ShowDelegate OnShowEvent;
    HideDelegate OnHideEvent;
    EventType LastEvent = EventType::Null;

    void OnPointerClick(Engine::PointerEventData& e) override;
    void OnSelect(Engine::BaseEventData& e) override;
    void OnDeselect(Engine::BaseEventData& e) override;
};

class QvnDropdownTemple : public Engine::Component {
public:
    QvnDropdownTemple() = default;
    QvnDropdownTemple(const QvnDropdownTemple& other)
        : Component(other), OnShowButton(other.OnShowButton), OnHideButton(other.OnHideButton) {}

    Engine::Ref<Engine::SceneObject> OnShowButton;
    Engine::Ref<Engine::SceneObject> OnHideButton;

    void SetButtonState(bool isShow);

protected:
    void Start() override { SetButtonState(true); }
    void OnDestroy() override { SetButtonState(false); }
};

}  // namespace Qvn::UI
