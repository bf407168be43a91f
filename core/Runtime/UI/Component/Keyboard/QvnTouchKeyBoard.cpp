/*
 * Runs a small two-state cycle around m_CurrentKeyboardHeightRatio, where -1 means the panel is at
 * rest and a positive value means the keyboard has been handled. Start records the panel's resting
 * place, LateUpdate moves between the states, and Restore writes the recorded values back. Since
 * moves start from the recorded values, openings do not add up.
 */
#include "core/Runtime/UI/Component/Keyboard/QvnTouchKeyBoard.hpp"

#include "engine/Java/JavaBridge.hpp"
#include "engine/Routine.hpp"
#include "engine/SystemInfo.hpp"
#include "engine/UI/Keyboard.hpp"
#include "engine/UI/Screen.hpp"

namespace Qvn::UI {

float QvnTouchKeyBoard::GetKeyboardHeightRatio() {
    // The editors (macOS 0, Windows 7) have no keyboard to measure.
    if (const int platform = Engine::SystemInfo::Platform(); platform == 0 || platform == 7) return 0.4f;
    try {
        Engine::JavaClass player(Engine::JavaBridge::PlayerClassName);
        auto activity = player.GetStatic<Engine::JavaObject>(Engine::JavaBridge::CurrentActivityField);
        auto engine = activity.Get<Engine::JavaObject>("mPlayer");
        auto view = engine.Call<Engine::JavaObject>("getView");
        auto rect = Engine::JavaObject::New("android.graphics.Rect");
        view.Call("getWindowVisibleDisplayFrame", rect);
        const int32_t visible = rect.Call<int32_t>("height");
        const auto screen = static_cast<float>(Engine::Screen::Height());
        // A screen of 2000 with 1200 visible gives 800 / 2000 = 0.4. The check on the screen
        // height avoids dividing by zero.
        return screen > 0 ? (screen - static_cast<float>(visible)) / screen : 0.0f;
    } catch (const std::exception&) {
        // A bridge failure becomes 0, which LateUpdate treats as not measured yet and tries again
        // in the next frame.
        return 0;
    }
}

void QvnTouchKeyBoard::Start() {
    m_InputField = GetSceneObject()->GetComponent<Engine::InputField>();
    if (Engine::SceneObject* panel = m_MovePanel.Get())
        m_PanelRectTrans = panel->GetComponent<Engine::RectTransform>();
    // Has to run before the first lift, since these values are both the base for lifting and the
    // target for restoring.
    if (Engine::RectTransform* rt = m_PanelRectTrans.Get()) {
        m_PanelOffsetMinOriginal = rt->OffsetMin();
        m_PanelPositionMinOriginal = rt->AnchoredPosition();
    }
}

void QvnTouchKeyBoard::LateUpdate() {
    Engine::InputField* field = m_InputField.Get();
    Engine::TouchScreenKeyboard* keyboard = field ? field->GetTouchScreenKeyboard() : nullptr;
    Engine::RectTransform* panel = m_PanelRectTrans.Get();
    if (field && field->IsFocused() && keyboard && keyboard->Active()) {
        const float ratio = GetKeyboardHeightRatio();
        // A kept ratio ends the step here, so a keyboard that changes height while open does not
        // move the panel again.
        if (m_CurrentKeyboardHeightRatio >= 0) return;
        // A ratio of 0 (the keyboard's frame not laid out yet, or no bridge) is neither
        // applied nor kept, so a later measurement still applies.
        if (ratio <= 0) return;
        m_CurrentKeyboardHeightRatio = ratio;
        // The ratio is stored before this test, so CurrentKeyboardHeightRatio reports it even
        // without a panel.
        if (!panel) return;
        if (m_ChangRectSize)
            panel->SetOffsetMin({m_PanelOffsetMinOriginal.x, ratio * m_PanelOffsetMinOriginal.y});
        else
            panel->SetAnchoredPosition(
                m_PanelPositionMinOriginal +
                Engine::Vector2{0, ratio * static_cast<float>(Engine::Screen::Height())});
    } else if (m_CurrentKeyboardHeightRatio > 0) {
        // Restore does not read the ratio, so resetting it right after the start is fine. The
        // reset also keeps later frames from starting another restore.
        StartRoutine(Restore());
        m_CurrentKeyboardHeightRatio = -1;
    }
}

Engine::Routine QvnTouchKeyBoard::Restore() {
    co_yield Engine::WaitForEndOfFrame{};
    // The panel is looked up again after the wait because it may have been destroyed in the
    // meantime.
    Engine::RectTransform* panel = m_PanelRectTrans.Get();
    if (!panel) co_return;
    if (m_ChangRectSize)
        panel->SetOffsetMin(m_PanelOffsetMinOriginal);
    else
        panel->SetAnchoredPosition(m_PanelPositionMinOriginal);
}

}  // namespace Qvn::UI
