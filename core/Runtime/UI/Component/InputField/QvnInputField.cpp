/*
 * Wraps the engine's input field, mostly by running the base step and then adding its own.
 * Selection merely records a request, which LateUpdate carries out because the keyboard object is
 * looked up there. Pointer and drag events pass through to the base, and drags also reach the
 * scroll view when one is set.
 */
#include "core/Runtime/UI/Component/InputField/QvnInputField.hpp"

#include "core/Runtime/UI/Component/RTL/RTLSupport.hpp"
#include "core/Runtime/UI/Component/Text/QvnText.hpp"
#include "engine/Text/Utf16.hpp"
#include "engine/UI/Keyboard.hpp"

namespace Qvn::UI {

void QvnInputField::SetOnValidateInput(ValidateCallback callback) {
    if (!callback) {
        // An empty callback installs a filter that accepts every character, which also replaces
        // any filter set earlier.
        Engine::InputField::SetOnValidateInput([](const std::string&, int, char32_t c) { return c; });
        return;
    }
    // The engine filters by code point while the callback works on UTF-8 texts, so the character
    // is encoded, passed on and decoded again. An answer of "xy" inserts x alone, since a single
    // code point is read back.
    Engine::InputField::SetOnValidateInput(
        [cb = std::move(callback)](const std::string& text, int index, char32_t c) -> char32_t {
            std::string added;
            Engine::Utf16::AppendUtf8(added, c);
            const std::string answer = cb(text, index, added);
            if (answer.empty()) return U'\0';
            std::size_t pos = 0;
            return Engine::Utf16::DecodeNext(answer, pos);
        });
}

// Keeps code points up to U+FFFF, which need no surrogate pair in UTF-16: U+1F600 is dropped while
// U+2764 stays.
void QvnInputField::CheckKeyboardTextValid() {
    Engine::TouchScreenKeyboard* keyboard = GetTouchScreenKeyboard();
    if (!keyboard || keyboard->Text().empty()) return;
    std::string kept;
    for (char32_t cp : Engine::Utf16::CodePoints(keyboard->Text()))
        if (cp <= 0xFFFF) Engine::Utf16::AppendUtf8(kept, cp);
    keyboard->SetText(kept);
}

void QvnInputField::OnSelect(Engine::BaseEventData&) {
    if (SelectAllFlag) m_ShouldSelectAll = true;
    if (!OnKeyboardPopup.Empty()) OnKeyboardPopup.Raise();
}

void QvnInputField::OnPointerDown(Engine::PointerEventData& e) {
    if (!e.dragging) Engine::InputField::OnPointerDown(e);
}

void QvnInputField::OnPointerClick(Engine::PointerEventData& e) {
    if (!e.dragging) Engine::InputField::OnPointerClick(e);
}

// The scroll view gets the begin, drag and end steps alike, so a drag that starts on the field can
// scroll the view around it.
void QvnInputField::OnBeginDrag(Engine::PointerEventData& e) {
    Engine::InputField::OnBeginDrag(e);
    if (Engine::ScrollRect* scroll = scrollRect.Get()) scroll->OnBeginDrag(e);
}

void QvnInputField::OnDrag(Engine::PointerEventData& e) {
    Engine::InputField::OnDrag(e);
    if (Engine::ScrollRect* scroll = scrollRect.Get()) scroll->OnDrag(e);
}

void QvnInputField::OnEndDrag(Engine::PointerEventData& e) {
    Engine::InputField::OnEndDrag(e);
    if (Engine::ScrollRect* scroll = scrollRect.Get()) scroll->OnEndDrag(e);
}

void QvnInputField::Awake() {
    Engine::InputField::Awake();
    const bool rtl = RTLSupport::IsActive();
    for (Engine::Graphic* g : {static_cast<Engine::Graphic*>(TextComponent()), Placeholder()}) {
        // The cast gives null for a missing placeholder or a text of another class, and both are
        // skipped.
        if (auto* text = dynamic_cast<QvnText*>(g)) {
            text->SetSupportRTL(rtl);
            if (rtl) text->ApplyRtlTextAlignment();
        }
    }
}

void QvnInputField::LateUpdate() {
    Engine::InputField::LateUpdate();
    Engine::TouchScreenKeyboard* keyboard = GetTouchScreenKeyboard();
    if (m_ShouldSelectAll && keyboard)
        keyboard->SetSelection({0, static_cast<int>(Engine::Utf16::Length(GetText()))});
    // Cleared even when no keyboard was found, so a request lasts for a single LateUpdate.
    m_ShouldSelectAll = false;
    // Nothing records that the callback has run, so it repeats in each LateUpdate while the status
    // stays Done.
    if (keyboard && keyboard->GetStatus() == Engine::TouchScreenKeyboard::Status::Done && OnKeyboardDone)
        OnKeyboardDone();
}

}  // namespace Qvn::UI
