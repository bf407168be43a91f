/*
 * Polls the keyboard height through Java objects that are fetched once and reused. Start stores
 * the player's view and an empty Android Rect, Update measures with them while the field has
 * focus, and OnDestroy releases both. The last height seen is kept between frames and decides
 * whether the callback runs.
 */
#include "core/Runtime/UI/Component/InputField/ChatViewAdaptMobileKeyBoard.hpp"

#include <cmath>
#include <limits>

#include "common/Runtime/Debug/D.hpp"
#include "engine/UI/Keyboard.hpp"
#include "engine/UI/Screen.hpp"

namespace Qvn::UI {

void ChatViewAdaptMobileKeyBoard::Start() {
    Engine::JavaClass player(Engine::JavaBridge::PlayerClassName);
    auto activity = player.GetStatic<Engine::JavaObject>(Engine::JavaBridge::CurrentActivityField);
    auto engine = activity.Get<Engine::JavaObject>("mPlayer");
    m_PlayerView = engine.Call<Engine::JavaObject>("getView");
    m_AndroidGraphicsRect = Engine::JavaObject::New("android.graphics.Rect");
}

void ChatViewAdaptMobileKeyBoard::Update() {
    Engine::InputField* field = inputField.Get();
    if (!field || !field->IsFocused()) {
        // Losing focus clears the height without running the callback, so the next focus reports
        // its first non-zero height even if it equals the earlier one.
        m_KeyboardHeight = 0;
        return;
    }
    const float h = GetKeyboardHeight();
    // A negative height, from a visible frame taller than the screen, is ignored. Going from 0 to
    // 900 runs the callback; another 900 in the next frame does not.
    if (h >= 0 && std::fabs(h - m_KeyboardHeight) > std::numeric_limits<float>::denorm_min()) {
        m_KeyboardHeight = h;
        if (OnKeyboardHeightChanged) OnKeyboardHeightChanged(h);
    }
    if (D::IsEnabled())
        D::Log(std::string_view("Keyboard focused, Keyboard Height: {0}, Screen Height：{1}"), h,
               Engine::Screen::Height());
}

int ChatViewAdaptMobileKeyBoard::GetKeyboardHeightAndroid(bool includeInput) {
    if (m_PlayerView.IsNull()) {
        D::Error("[ChatViewAdaptMobileKeyBoard] the engine player's view was not found");
        return 0;
    }
    // Android fills the passed Rect in place. A screen of 2400 with a visible frame of 1500 gives
    // 900, and an input dialog 150 high raises that to 1050.
    m_PlayerView.Call("getWindowVisibleDisplayFrame", m_AndroidGraphicsRect);
    const int h = Engine::Screen::Height() - m_AndroidGraphicsRect.Call<int32_t>("height");
    if (!includeInput) return h;
    auto dialog = m_PlayerView.Get<Engine::JavaObject>("mSoftInputDialog");
    if (dialog.IsNull()) {
        D::Error("Soft input dialog not found");
        return h;
    }
    auto window = dialog.Call<Engine::JavaObject>("getWindow");
    if (window.IsNull()) {
        D::Error("Window not found");
        return h;
    }
    auto decor = window.Call<Engine::JavaObject>("getDecorView");
    if (decor.IsNull()) return h;
    return h + decor.Call<int32_t>("getHeight");
}

float ChatViewAdaptMobileKeyBoard::GetKeyboardHeightIOS() {
    const float h = std::nearbyint(Engine::TouchScreenKeyboard::Area().height);
    // A height equal to the screen or larger counts as 0: on a screen of 2000, 812.4 becomes 812
    // but 2000 becomes 0.
    return h < static_cast<float>(Engine::Screen::Height()) ? h : 0;
}

void ChatViewAdaptMobileKeyBoard::OnDestroy() {
    m_PlayerView.Dispose();
    m_AndroidGraphicsRect.Dispose();
}

}  // namespace Qvn::UI
