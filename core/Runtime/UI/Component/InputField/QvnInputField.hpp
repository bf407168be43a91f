#pragma once
// The framework's input field: select-all in the on-screen keyboard when selected, an event
// when the keyboard pops up and a callback while it reports done, a per-character filter
// that works on texts, drags handed to an enclosing scroll view, and right-to-left set-up of
// its texts when it wakes under an Arabic interface.

#include <functional>
#include <string>

#include "engine/Event.hpp"
#include "engine/Object.hpp"
#include "engine/UI/InputField.hpp"
#include "engine/UI/ScrollRect.hpp"
#include "engine/UI/Slider.hpp"

namespace Qvn::UI {

class QvnInputField : public Engine::InputField {
public:
    // (current text, insertion index, the added character as a text) -> a text whose first
    // character is inserted; an empty answer rejects the character.
    using ValidateCallback = std::function<std::string(const std::string&, int, const std::string&)>;

    QvnInputField() = default;
    QvnInputField(const QvnInputField& other)
        : Engine::InputField(other), SelectAllFlag(other.SelectAllFlag), scrollRect(other.scrollRect) {}

    Engine::Event<> OnKeyboardPopup;
    bool SelectAllFlag = false;
    Engine::Ref<Engine::ScrollRect> scrollRect;
    std::function<void()> OnKeyboardDone;

    void SetOnValidateInput(ValidateCallback callback);
    // Removes every surrogate unit (emoji) from the open keyboard's text.
    void CheckKeyboardTextValid();

    void OnSelect(Engine::BaseEventData& e) override;
    void OnPointerDown(Engine::PointerEventData& e) override;
    void OnPointerClick(Engine::PointerEventData& e) override;
    void OnBeginDrag(Engine::PointerEventData& e) override;
    void OnDrag(Engine::PointerEventData& e) override;
    void OnEndDrag(Engine::PointerEventData& e) override;

protected:
    void Awake() override;
    void LateUpdate() override;

private:
    bool m_ShouldSelectAll = false;
};

}  // namespace Qvn::UI
