/*
 * Declares widgets that keep their settings in plain fields and change their look through a few
 * calls. StatefulImage stores two sprites and shows one when ChangeSprite is called, while
 * StatefulText recolours itself at once and also reacts to engine callbacks. Copies of
 * StatefulText and ParticleSystemTimePass take no state, subscription handle or material from the
 * original; they obtain their own as the callbacks run.
 */
#pragma once
// Small components that templates carry: an image with a normal and a disabled sprite, a
// text whose colour follows the grey look of the nearest pressable button above it, the game
// time fed into a UI particle effect's material, the framework's toggle, a toggle's two
// object lists, and a fix that makes an old template's nested canvas re-sort when enabled.

#include <memory>
#include <vector>

#include "core/Runtime/UI/Component/Image/QvnImage.hpp"
#include "core/Runtime/UI/Component/Text/QvnText.hpp"
#include "engine/Bundle/AssetObjects.hpp"
#include "engine/Component.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Selectable.hpp"

namespace Qvn::UI {
// A forward declaration is enough because the header uses just a pointer to it.
class ButtonScale;
}

namespace UI {

class StatefulImage : public Qvn::UI::QvnImage {
public:
    StatefulImage() = default;
    StatefulImage(const StatefulImage& other)
        : QvnImage(other), m_NormalSprite(other.m_NormalSprite), m_DisableSprite(other.m_DisableSprite) {}

    std::shared_ptr<Engine::Sprite> m_NormalSprite, m_DisableSprite;
    const std::shared_ptr<Engine::Sprite>& normalSprite() const { return m_NormalSprite; }
    // Stores without drawing: a sprite already on screen stays until the next ChangeSprite call.
    void normalSprite(std::shared_ptr<Engine::Sprite> s) { m_NormalSprite = std::move(s); }
    const std::shared_ptr<Engine::Sprite>& disableSprite() const { return m_DisableSprite; }
    void disableSprite(std::shared_ptr<Engine::Sprite> s) { m_DisableSprite = std::move(s); }
    void ChangeSprite(bool useNormal) { SetSprite(useNormal ? m_NormalSprite : m_DisableSprite); }
};

enum class TextState { Normal = 0, Disabled = 1 };

class StatefulText : public Qvn::UI::QvnText {
public:
    StatefulText() = default;
    // The state and the event handle are left out, so a copy begins as Normal and never holds a
    // handle to the original's subscription.
    StatefulText(const StatefulText& other)
        : QvnText(other), m_DisableColor(other.m_DisableColor), m_NormalColor(other.m_NormalColor) {}

    Engine::Color normalColor() const { return m_NormalColor; }
    void normalColor(Engine::Color c);
    Engine::Color disableColor() const { return m_DisableColor; }
    void disableColor(Engine::Color c);
    TextState currentState() const { return m_CurrentState; }
    void currentState(TextState s);

protected:
    // Start, OnEnable and the event subscription all come through here, so an override sees each
    // grey change.
    virtual void OnAncestorButtonFacadeChanged(bool isGrey);
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    // Null when no ancestor carries the component; callers must check.
    Qvn::UI::ButtonScale* FindButton() const;

    TextState m_CurrentState = TextState::Normal;
    Engine::Color m_DisableColor{0.5f, 0.5f, 0.5f, 1};
    Engine::Color m_NormalColor{1, 1, 1, 1};
    // Written by OnEnable and handed back by OnDisable to end the subscription.
    Engine::EventHandle m_facadeHandle = 0;
};

class ParticleSystemTimePass : public Engine::Component {
public:
    ParticleSystemTimePass() = default;
    ParticleSystemTimePass(const ParticleSystemTimePass& other) : Component(other) {}
    // Start replaces this when the object has a particle component with a material to give; with
    // neither component, an assigned value is kept.
    std::shared_ptr<Engine::Material> mat;

protected:
    void Start() override;
    void Update() override;
};

}  // namespace UI

namespace Qvn::UI {

class QvnToggle : public Engine::Toggle {
public:
    QvnToggle() = default;
    QvnToggle(const QvnToggle& other) : Toggle(other) {}
};

class QvnToggleExpand : public Engine::Component {
public:
    QvnToggleExpand() = default;
    QvnToggleExpand(const QvnToggleExpand& other)
        : Component(other),
          ControlChildsOn(other.ControlChildsOn),
          ControlChildsOff(other.ControlChildsOff) {}
    // Active while the toggle is on and while it is off, respectively; references that resolve to
    // null are skipped.
    std::vector<Engine::Ref<Engine::RectTransform>> ControlChildsOn, ControlChildsOff;
    void RefreshChildrenActiveState(bool isOn);
};

class UIFixOldPrefabNestedCanvas : public Engine::Component {
public:
    UIFixOldPrefabNestedCanvas() = default;
    UIFixOldPrefabNestedCanvas(const UIFixOldPrefabNestedCanvas& other)
        : Component(other), _needUpdate(other._needUpdate) {}
    // True from OnEnable until the next Update.
    bool _needUpdate = false;

protected:
    void OnEnable() override;
    void Update() override;
};

}  // namespace Qvn::UI
