#pragma once
// Measures the on-screen keyboard's height every frame while its input field takes input (the
// player's root view through the Java bridge: the screen height less the visible frame, plus
// the soft input dialog above the keyboard) and tells its listener once per change. Bridge
// failures are not caught: the engine logs an exception that escapes a component step.

#include <functional>

#include "engine/Component.hpp"
#include "engine/Java/JavaBridge.hpp"
#include "engine/Object.hpp"
#include "engine/UI/InputField.hpp"
#include "engine/UI/Text.hpp"

namespace Qvn::UI {

class ChatViewAdaptMobileKeyBoard : public Engine::Component {
public:
    ChatViewAdaptMobileKeyBoard() = default;
    ChatViewAdaptMobileKeyBoard(const ChatViewAdaptMobileKeyBoard& other)
        : Engine::Component(other), inputField(other.inputField) {}

    Engine::Ref<Engine::InputField> inputField;
    std::function<void(float)> OnKeyboardHeightChanged;

    float GetKeyboardHeight() { return static_cast<float>(GetKeyboardHeightAndroid(true)); }
    int GetKeyboardHeightAndroid(bool includeInput);
    static float GetKeyboardHeightIOS();
    float KeyboardHeight() const { return m_KeyboardHeight; }

protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    float m_KeyboardHeight = 0;
    Engine::JavaObject m_PlayerView;
    Engine::JavaObject m_AndroidGraphicsRect;
};

}  // namespace Qvn::UI
