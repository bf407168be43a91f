/*
 * Drives small UI components from engine callbacks. A StatefulText finds the nearest ButtonScale
 * above it, takes over its grey look in Start and listens to its event from OnEnable to OnDisable;
 * each grey change ends in currentState, which picks the colour. The other components work alone:
 * one writes the game time into a material on each Update, one switches two object lists, and one
 * holds a canvas's sorting override from enabling to the next Update.
 */
#include "core/Runtime/UI/Component/Stateful/StatefulWidgets.hpp"

#include "core/Runtime/UI/Component/ButtonScale/ButtonScale.hpp"
#include "engine/Time.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/UIParticles.hpp"

namespace UI {

void StatefulText::normalColor(Engine::Color c) {
    m_NormalColor = c;
    // Stored in either state but shown in its own: a normal colour set while disabled appears at
    // the next switch back.
    if (m_CurrentState == TextState::Normal) SetColor(c);
}

void StatefulText::disableColor(Engine::Color c) {
    m_DisableColor = c;
    if (m_CurrentState == TextState::Disabled) SetColor(c);
}

void StatefulText::currentState(TextState s) {
    if (s == m_CurrentState) return;
    m_CurrentState = s;
    SetColor(s != TextState::Normal ? m_DisableColor : m_NormalColor);
}

void StatefulText::OnAncestorButtonFacadeChanged(bool isGrey) {
    currentState(isGrey ? TextState::Disabled : TextState::Normal);
}

Qvn::UI::ButtonScale* StatefulText::FindButton() const {
    // The walk starts at the parent, so a ButtonScale on the text's own object is not found.
    for (Engine::SceneObject* o = GetSceneObject() ? GetSceneObject()->Parent() : nullptr; o; o = o->Parent())
        if (auto* b = o->GetComponent<Qvn::UI::ButtonScale>()) return b;
    return nullptr;
}

void StatefulText::Start() {
    QvnText::Start();
    if (auto* b = FindButton()) OnAncestorButtonFacadeChanged(b->IsGrey());
}

void StatefulText::OnEnable() {
    QvnText::OnEnable();
    if (auto* b = FindButton()) {
        m_facadeHandle =
            b->buttonFacadedChanged.Add([this](bool grey) { OnAncestorButtonFacadeChanged(grey); });
        if (b->interactable() && b->IsGrey()) OnAncestorButtonFacadeChanged(true);
    }
}

void StatefulText::OnDisable() {
    QvnText::OnDisable();
    // Looked up again: a text moved under another button stays subscribed to the first.
    if (auto* b = FindButton()) b->buttonFacadedChanged.Remove(m_facadeHandle);
}

void ParticleSystemTimePass::Start() {
    if (auto* system = GetComponent<Engine::UIParticleSystem>())
        mat = system->GetMaterial();
    else if (auto* particle = GetComponent<Engine::UIParticle>())
        mat = particle->GetMaterial();
}

void ParticleSystemTimePass::Update() {
    if (mat) mat->SetFloat("_CurrTime", static_cast<float>(Engine::Time::ScaledTime()));
}

}  // namespace UI

namespace Qvn::UI {

void QvnToggleExpand::RefreshChildrenActiveState(bool isOn) {
    // Comparing with ActiveSelf first spares objects already in the wanted state a SetActive call.
    for (const auto& r : ControlChildsOn)
        if (auto* rt = r.Get(); rt && rt->GetSceneObject()->ActiveSelf() != isOn)
            rt->GetSceneObject()->SetActive(isOn);
    for (const auto& r : ControlChildsOff)
        if (auto* rt = r.Get(); rt && rt->GetSceneObject()->ActiveSelf() == isOn)
            rt->GetSceneObject()->SetActive(!isOn);
}

void UIFixOldPrefabNestedCanvas::OnEnable() {
    _needUpdate = true;
    if (auto* canvas = GetComponent<Engine::Canvas>()) canvas->SetOverrideSorting(true);
}

void UIFixOldPrefabNestedCanvas::Update() {
    if (!_needUpdate) return;
    // Cleared at once, so later Updates leave the canvas alone until the component is enabled
    // again.
    _needUpdate = false;
    if (auto* canvas = GetComponent<Engine::Canvas>()) canvas->SetOverrideSorting(false);
}

}  // namespace Qvn::UI
