#pragma once
// Keeps a panel above the on-screen keyboard while the input field on its object takes
// input: lifts the panel (or raises its lower edge) by the keyboard's share of the screen
// height, once per opening, and puts it back at the end of the frame after the keyboard
// closed. The share comes from the player's root view through the Java bridge.

#include "engine/Component.hpp"
#include "engine/Math.hpp"
#include "engine/Object.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/InputField.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Text.hpp"

namespace Qvn::UI {

class QvnTouchKeyBoard : public Engine::Component {
public:
    QvnTouchKeyBoard() = default;
    QvnTouchKeyBoard(const QvnTouchKeyBoard& other)
        : Engine::Component(other), m_MovePanel(other.m_MovePanel), m_ChangRectSize(other.m_ChangRectSize) {}

    Engine::Ref<Engine::SceneObject> m_MovePanel;
    bool m_ChangRectSize = false;

    // The keyboard's share of the screen height; 0 when it cannot be measured.
    static float GetKeyboardHeightRatio();
    float CurrentKeyboardHeightRatio() const { return m_CurrentKeyboardHeightRatio; }

protected:
    void Start() override;
    void LateUpdate() override;

private:
    Engine::Routine Restore();

    Engine::Ref<Engine::InputField> m_InputField;
    Engine::Ref<Engine::RectTransform> m_PanelRectTrans;
    Engine::Vector2 m_PanelOffsetMinOriginal{};
    Engine::Vector2 m_PanelPositionMinOriginal{};
    float m_CurrentKeyboardHeightRatio = -1;
};

}  // namespace Qvn::UI
