/*
 * Turns pointer, press and selection events into one visual state per control and tints the target
 * graphic to match; buttons, toggles and toggle groups build on this. A handler changes its flag
 * and calls EvaluateAndTransition, which works the state out again from all the flags. Enabled
 * controls stand in one static list that OnEnable and OnDisable maintain. A toggle stores its new
 * value before it tells its group, because the group then switches the others off and they check
 * whether some toggle is still on.
 */
#include "engine/UI/Selectable.hpp"

#include <algorithm>

#include "engine/UI/Canvas.hpp"

namespace Engine {

namespace {
// Created on first use, so it does not depend on the order in which static objects are set up. It
// holds plain pointers in the order of enabling; OnDisable takes them out.
std::vector<Selectable*>& Selectables() {
    static std::vector<Selectable*> s;
    return s;
}
}  // namespace

// The pointer, press and selection flags are not copied, as they describe input that went to the
// source.
Selectable::Selectable(const Selectable& other)
    : Component(other),
      m_interactable(other.m_interactable),
      m_targetGraphic(other.m_targetGraphic),
      m_colors(other.m_colors),
      m_transition(other.m_transition) {}

const std::vector<Selectable*>& Selectable::AllSelectables() { return Selectables(); }

void Selectable::SetInteractable(bool v) {
    if (v == m_interactable) return;
    m_interactable = v;
    // A control that can no longer be used gives up the selection. m_interactable is already false
    // here, so a state evaluated during the deselection comes out as Disabled.
    if (!v && EventSystem::Current() &&
        EventSystem::Current()->CurrentSelectedGameObject() == GetSceneObject())
        EventSystem::Current()->SetSelectedGameObject(nullptr);
    EvaluateAndTransition(true);
}

// The control's own flag and its canvas groups must both agree; without a scene object the flag
// decides alone.
bool Selectable::IsInteractable() const {
    const SceneObject* o = GetSceneObject();
    return m_interactable && (!o || CanvasGroup::GroupInteractable(*o));
}

void Selectable::SetTargetGraphic(Graphic* g) {
    m_targetGraphic = g;
    EvaluateAndTransition(true);
}

void Selectable::SetColors(const ColorBlock& c) {
    m_colors = c;
    EvaluateAndTransition(true);
}

// The order of the tests is the priority. A selected control under the pointer is Selected, not
// Highlighted, and a press whose pointer has left the control no longer counts as Pressed.
Selectable::SelectionState Selectable::CurrentSelectionState() const {
    if (!IsInteractable()) return SelectionState::Disabled;
    if (m_pointerDown && m_pointerInside) return SelectionState::Pressed;
    if (m_hasSelection) return SelectionState::Selected;
    if (m_pointerInside) return SelectionState::Highlighted;
    return SelectionState::Normal;
}

void Selectable::DoStateTransition(SelectionState state, bool) {
    if (m_transition != Transition::ColorTint) return;
    Graphic* g = m_targetGraphic.Get();
    if (!g) return;
    Color c = m_colors.normalColor;
    switch (state) {
        case SelectionState::Normal:
            c = m_colors.normalColor;
            break;
        case SelectionState::Highlighted:
            c = m_colors.highlightedColor;
            break;
        case SelectionState::Pressed:
            c = m_colors.pressedColor;
            break;
        case SelectionState::Selected:
            c = m_colors.selectedColor;
            break;
        case SelectionState::Disabled:
            c = m_colors.disabledColor;
            break;
    }
    // The tint multiplies the graphic's own colour, through its canvas renderer.
    if (CanvasRenderer* cr = g->GetCanvasRenderer()) cr->SetColor(c * m_colors.colorMultiplier);
}

void Selectable::EvaluateAndTransition(bool instant) {
    // An inactive control keeps the normal tint that OnDisable gave it.
    if (!IsActiveAndEnabled()) return;
    DoStateTransition(CurrentSelectionState(), instant);
}

void Selectable::Awake() {
    // A graphic that was assigned beforehand is kept.
    if (!m_targetGraphic.Get()) m_targetGraphic = GetComponent<Graphic>();
}

void Selectable::OnEnable() {
    Selectables().push_back(this);
    EventSystem* es = EventSystem::Current();
    // Read afresh from the event system, because OnDisable cleared the flag and the selection may
    // have changed since.
    m_hasSelection = es && es->CurrentSelectedGameObject() == GetSceneObject();
    EvaluateAndTransition(true);
}

void Selectable::OnDisable() {
    std::erase(Selectables(), this);
    m_pointerDown = m_pointerInside = m_hasSelection = false;
    // Called directly, past the active check of EvaluateAndTransition, and with Normal even for a
    // control that is not interactable.
    DoStateTransition(SelectionState::Normal, true);
}

void Selectable::OnPointerDown(PointerEventData& e) {
    if (e.button != PointerEventData::InputButton::Left) return;
    if (IsInteractable() && e.GetEventSystem())
        e.GetEventSystem()->SetSelectedGameObject(GetSceneObject(), &e);
    // Recorded for a non-interactable control as well. It shows Disabled for now and becomes
    // Pressed if it turns interactable while the button is held inside.
    m_pointerDown = true;
    EvaluateAndTransition(false);
}

void Selectable::OnPointerUp(PointerEventData& e) {
    if (e.button != PointerEventData::InputButton::Left) return;
    m_pointerDown = false;
    EvaluateAndTransition(false);
}

void Selectable::OnPointerEnter(PointerEventData&) {
    m_pointerInside = true;
    EvaluateAndTransition(false);
}

void Selectable::OnPointerExit(PointerEventData&) {
    m_pointerInside = false;
    EvaluateAndTransition(false);
}

void Selectable::OnSelect(BaseEventData&) {
    m_hasSelection = true;
    EvaluateAndTransition(false);
}

void Selectable::OnDeselect(BaseEventData&) {
    m_hasSelection = false;
    EvaluateAndTransition(false);
}

void Selectable::Select() {
    EventSystem* es = EventSystem::Current();
    // Does nothing while a selection change is in progress, so a select or deselect handler cannot
    // start another one inside it.
    if (!es || es->AlreadySelecting()) return;
    es->SetSelectedGameObject(GetSceneObject());
}

// ---- button --------------------------------------------------------------------------------

void Button::Press() {
    if (!IsActiveAndEnabled() || !IsInteractable()) return;
    auto holder = m_onClick;  // a listener may replace the holder
    holder->Invoke();
}

void Button::OnPointerClick(PointerEventData& e) {
    if (e.button != PointerEventData::InputButton::Left) return;
    Press();
}

// ---- toggle --------------------------------------------------------------------------------

Toggle::Toggle(const Toggle& other)
    : Selectable(other), m_isOn(other.m_isOn), m_group(other.m_group), m_graphic(other.m_graphic) {}

Toggle::~Toggle() {
    // Taking the toggle out also clears references to toggles that no longer exist.
    if (ToggleGroup* g = m_group.Get()) g->UnregisterToggle(this);
}

void Toggle::Set(bool value, bool notify) {
    if (m_isOn == value) return;
    m_isOn = value;
    ToggleGroup* g = m_group.Get();
    if (g && g->IsActiveAndEnabled() && IsActiveAndEnabled()) {
        // In a group that does not allow switching off, turning off the last toggle finds none on
        // and sets it back to true; listeners are then called with true. If another toggle is on,
        // the value stays false and the group is not told.
        if (m_isOn || (!g->AnyTogglesOn() && !g->AllowSwitchOff())) {
            m_isOn = true;
            g->NotifyToggleOn(this, notify);
        }
    }
    PlayEffect();
    if (notify) {
        auto holder = m_onValueChanged;
        holder->Invoke(m_isOn);
    }
}

// A disabled toggle just remembers the group and registers in OnEnable. A toggle that is on when
// it joins wins: the others are switched off.
void Toggle::SetGroup(ToggleGroup* g) {
    if (ToggleGroup* old = m_group.Get()) old->UnregisterToggle(this);
    m_group = g;
    if (g && IsActiveAndEnabled()) {
        g->RegisterToggle(this);
        if (m_isOn) g->NotifyToggleOn(this);
    }
}

void Toggle::PlayEffect() {
    // The mark is hidden by its alpha, so its object stays active.
    if (Graphic* g = m_graphic.Get())
        if (CanvasRenderer* cr = g->GetCanvasRenderer()) cr->SetAlpha(m_isOn ? 1.0f : 0.0f);
}

void Toggle::InternalToggle() {
    if (!IsActiveAndEnabled() || !IsInteractable()) return;
    SetIsOn(!m_isOn);
}

void Toggle::OnPointerClick(PointerEventData& e) {
    if (e.button != PointerEventData::InputButton::Left) return;
    InternalToggle();
}

void Toggle::OnEnable() {
    Selectable::OnEnable();
    // Joining here does not switch other toggles off, unlike SetGroup, so several may be on until
    // EnsureValidState runs.
    if (ToggleGroup* g = m_group.Get()) g->RegisterToggle(this);
    PlayEffect();
}

void Toggle::OnDisable() {
    // Leaving the group first means a disabled toggle no longer counts in AnyTogglesOn.
    if (ToggleGroup* g = m_group.Get()) g->UnregisterToggle(this);
    Selectable::OnDisable();
}

// ---- toggle group --------------------------------------------------------------------------

void ToggleGroup::RegisterToggle(Toggle* t) {
    if (!t) return;
    for (const auto& r : m_toggles)
        if (r.Get() == t) return;
    m_toggles.emplace_back(t);
}

void ToggleGroup::UnregisterToggle(Toggle* t) {
    std::erase_if(m_toggles, [t](const Ref<Toggle>& r) { return r.Get() == t || !r.Get(); });
}

void ToggleGroup::NotifyToggleOn(Toggle* t, bool sendCallback) {
    // Iterates over a copy, because listeners called by SetIsOn may register or unregister toggles
    // and so change m_toggles. Each reference is checked again when its turn comes.
    auto toggles = m_toggles;
    for (const auto& r : toggles) {
        Toggle* other = r.Get();
        if (!other || other == t) continue;
        if (sendCallback) {
            other->SetIsOn(false);
        } else {
            other->SetIsOnWithoutNotify(false);
        }
    }
}

bool ToggleGroup::AnyTogglesOn() const {
    for (const auto& r : m_toggles)
        if (r.Get() && r.Get()->IsOn()) return true;
    return false;
}

// Keeps the order of registration, on which EnsureValidState relies to pick the toggle that stays
// on.
std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
    std::vector<Toggle*> out;
    for (const auto& r : m_toggles)
        if (r.Get() && r.Get()->IsOn()) out.push_back(r.Get());
    return out;
}

void ToggleGroup::SetAllTogglesOff(bool sendCallback) {
    const bool old = m_allowSwitchOff;
    // Without this, the last toggle switched off would find none on and turn itself back on in
    // Set. The former setting returns once the loop is done.
    m_allowSwitchOff = true;
    auto toggles = m_toggles;
    for (const auto& r : toggles) {
        if (!r.Get()) continue;
        if (sendCallback) {
            r.Get()->SetIsOn(false);
        } else {
            r.Get()->SetIsOnWithoutNotify(false);
        }
    }
    m_allowSwitchOff = old;
}

void ToggleGroup::EnsureValidState() {
    // Dead references go first, so the front entry used below is a live toggle.
    std::erase_if(m_toggles, [](const Ref<Toggle>& r) { return !r.Get(); });
    if (!m_allowSwitchOff && !AnyTogglesOn() && !m_toggles.empty()) {
        m_toggles.front().Get()->SetIsOn(true);
        // Set tells the group only while toggle and group are both active; this call covers the
        // other case.
        NotifyToggleOn(m_toggles.front().Get());
    }
    const auto on = ActiveToggles();
    if (on.size() > 1) {
        Toggle* first = on.front();
        // The first registered toggle that is on stays on: with the second and third of three on,
        // the third is switched off.
        for (Toggle* t : on)
            if (t != first) t->SetIsOn(false);
    }
}

}  // namespace Engine
