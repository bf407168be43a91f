#pragma once
// Selectable controls: interactable (and-ed with the canvas groups above), a target graphic
// tinted at once by state (normal, highlighted, pressed, selected, disabled), and state
// steps that derived controls override. Buttons raise their click; toggles switch on a
// click, optionally within a group.
//
// Change events are holder members that can be replaced (to silence a control while its
// value is set); a control's own listeners are kept apart and survive a swap.

#include <functional>
#include <memory>
#include <vector>

#include "engine/Event.hpp"
#include "engine/UI/EventSystem.hpp"
#include "engine/UI/Graphic.hpp"

namespace Engine {

// A replaceable list of listeners.
template <class... Args>
class UnityEvent {
public:
    EventHandle AddListener(std::function<void(Args...)> fn) { return m_event.Add(std::move(fn)); }
    void RemoveListener(EventHandle h) { m_event.Remove(h); }
    void RemoveAllListeners() { m_event.Clear(); }
    void Invoke(Args... args) const { m_event.RaiseGuarded(args...); }
    std::size_t Count() const { return m_event.Count(); }

private:
    Event<Args...> m_event;
};

struct ColorBlock {
    Color normalColor{1, 1, 1, 1};
    Color highlightedColor{0.9607843f, 0.9607843f, 0.9607843f, 1};
    Color pressedColor{0.7843137f, 0.7843137f, 0.7843137f, 1};
    Color selectedColor{0.9607843f, 0.9607843f, 0.9607843f, 1};
    Color disabledColor{0.7843137f, 0.7843137f, 0.7843137f, 0.5019608f};
    float colorMultiplier = 1;
};

class Selectable : public Component,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public ISelectHandler,
                   public IDeselectHandler {
public:
    enum class SelectionState { Normal, Highlighted, Pressed, Selected, Disabled };
    enum class Transition { None, ColorTint };

    Selectable() = default;
    Selectable(const Selectable& other);

    bool Interactable() const { return m_interactable; }
    void SetInteractable(bool v);
    // Interactable, and every canvas group above allows interaction.
    virtual bool IsInteractable() const;
    Graphic* TargetGraphic() const { return m_targetGraphic.Get(); }
    void SetTargetGraphic(Graphic* g);
    const ColorBlock& Colors() const { return m_colors; }
    void SetColors(const ColorBlock& c);
    Transition GetTransition() const { return m_transition; }
    void SetTransition(Transition t) { m_transition = t; }
    SelectionState CurrentSelectionState() const;

    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;
    void OnPointerEnter(PointerEventData& e) override;
    void OnPointerExit(PointerEventData& e) override;
    void OnSelect(BaseEventData& e) override;
    void OnDeselect(BaseEventData& e) override;
    virtual void Select();

    static const std::vector<Selectable*>& AllSelectables();

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnCanvasGroupChanged() override { EvaluateAndTransition(true); }
    virtual void DoStateTransition(SelectionState state, bool instant);
    void EvaluateAndTransition(bool instant);
    bool IsPressed() const { return m_pointerDown && m_pointerInside && IsInteractable(); }

private:
    bool m_interactable = true;
    Ref<Graphic> m_targetGraphic;
    ColorBlock m_colors;
    Transition m_transition = Transition::ColorTint;
    bool m_pointerDown = false;
    bool m_pointerInside = false;
    bool m_hasSelection = false;
};

class Button : public Selectable, public IPointerClickHandler {
public:
    using ButtonClickedEvent = UnityEvent<>;
    Button() = default;
    Button(const Button& other) : Selectable(other) {}

    ButtonClickedEvent& OnClick() { return *m_onClick; }
    void SetOnClick(std::shared_ptr<ButtonClickedEvent> e) {
        m_onClick = e ? std::move(e) : std::make_shared<ButtonClickedEvent>();
    }
    std::shared_ptr<ButtonClickedEvent> OnClickHolder() const { return m_onClick; }
    void OnPointerClick(PointerEventData& e) override;

protected:
    virtual void Press();

private:
    std::shared_ptr<ButtonClickedEvent> m_onClick = std::make_shared<ButtonClickedEvent>();
};

class ToggleGroup;

class Toggle : public Selectable, public IPointerClickHandler {
public:
    using ToggleEvent = UnityEvent<bool>;
    Toggle() = default;
    Toggle(const Toggle& other);
    ~Toggle() override;

    bool IsOn() const { return m_isOn; }
    // Sets the value and tells the listeners (and the group) when it changed.
    virtual void SetIsOn(bool v) { Set(v, true); }
    void SetIsOnWithoutNotify(bool v) { Set(v, false); }
    ToggleGroup* Group() const { return m_group.Get(); }
    void SetGroup(ToggleGroup* g);
    Graphic* Checkmark() const { return m_graphic.Get(); }
    void SetCheckmark(Graphic* g) {
        m_graphic = g;
        PlayEffect();
    }
    ToggleEvent& OnValueChanged() { return *m_onValueChanged; }
    void SetOnValueChanged(std::shared_ptr<ToggleEvent> e) {
        m_onValueChanged = e ? std::move(e) : std::make_shared<ToggleEvent>();
    }
    std::shared_ptr<ToggleEvent> OnValueChangedHolder() const { return m_onValueChanged; }
    void OnPointerClick(PointerEventData& e) override;

protected:
    virtual void InternalToggle();
    void OnEnable() override;
    void OnDisable() override;
    void PlayEffect();

private:
    friend class ToggleGroup;
    void Set(bool value, bool notify);

    bool m_isOn = false;
    Ref<ToggleGroup> m_group;
    Ref<Graphic> m_graphic;
    std::shared_ptr<ToggleEvent> m_onValueChanged = std::make_shared<ToggleEvent>();
};

class ToggleGroup : public Component {
public:
    ToggleGroup() = default;
    ToggleGroup(const ToggleGroup& other) : Component(other), m_allowSwitchOff(other.m_allowSwitchOff) {}
    bool AllowSwitchOff() const { return m_allowSwitchOff; }
    void SetAllowSwitchOff(bool v) { m_allowSwitchOff = v; }
    void RegisterToggle(Toggle* t);
    void UnregisterToggle(Toggle* t);
    // Turns the other toggles off (with or without their callbacks).
    void NotifyToggleOn(Toggle* t, bool sendCallback = true);
    bool AnyTogglesOn() const;
    std::vector<Toggle*> ActiveToggles() const;
    void SetAllTogglesOff(bool sendCallback = true);
    // Without switch-off, the first toggle on (or the first one) stays on.
    void EnsureValidState();
    std::size_t Count() const { return m_toggles.size(); }
    bool IsRegistered(const Toggle* t) const {
        for (const auto& r : m_toggles)
            if (t && r.Get() == t) return true;
        return false;
    }

protected:
    void Start() override { EnsureValidState(); }

private:
    bool m_allowSwitchOff = false;
    std::vector<Ref<Toggle>> m_toggles;
};

}  // namespace Engine
