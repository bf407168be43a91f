/*
 * Backs both keyboards with process-wide state: a first-in, first-out queue of key events, and one
 * record with the support flag, the screen area and the last opened on-screen keyboard. Typed and
 * pressed keys enter the queue at the back and Pop hands them out from the front. Opening or
 * reactivating an on-screen keyboard takes the record's single slot from the one before. Later
 * text and selection changes end in SetSelection, which keeps the range inside the text, in UTF-16
 * units.
 */
#include "engine/UI/Keyboard.hpp"

#include <algorithm>

#include "engine/MainThread.hpp"
#include "engine/Text/Utf16.hpp"

namespace Engine {

namespace {
std::deque<KeyEvent>& Queue() {
    static std::deque<KeyEvent> queue;
    return queue;
}

struct KeyboardState {
    bool supported = true;
    Rect area{};
    std::shared_ptr<TouchScreenKeyboard> current;
};
KeyboardState& State() {
    static KeyboardState state;
    return state;
}

int Units(const std::string& text) { return static_cast<int>(Utf16::Length(text)); }
}  // namespace

void HardwareKeyboard::Type(std::string_view utf8, int modifiers) {
    for (char32_t cp : Utf16::CodePoints(utf8)) Queue().push_back({KeyStroke::Character, cp, modifiers});
}

void HardwareKeyboard::Press(KeyStroke key, int modifiers) { Queue().push_back({key, 0, modifiers}); }

bool HardwareKeyboard::Pop(KeyEvent& out) {
    if (Queue().empty()) return false;
    out = Queue().front();
    Queue().pop_front();
    return true;
}

bool HardwareKeyboard::Empty() { return Queue().empty(); }
void HardwareKeyboard::Clear() { Queue().clear(); }

// ---- on-screen keyboard ------------------------------------------------------------------

bool TouchScreenKeyboard::IsSupported() { return State().supported; }
void TouchScreenKeyboard::SetSupported(bool supported) { State().supported = supported; }

std::shared_ptr<TouchScreenKeyboard> TouchScreenKeyboard::Open(std::string text, TouchScreenKeyboardType type,
                                                               bool /*autocorrection*/, bool multiline,
                                                               bool secure, bool /*alert*/,
                                                               std::string placeholder) {
    QVN_ASSERT_MAIN_THREAD();
    auto& state = State();
    // A caller may still hold the keyboard being replaced, so it is marked here: its holder then
    // reads LostFocus and inactive.
    if (state.current && state.current->m_active) {
        state.current->m_status = Status::LostFocus;
        state.current->m_active = false;
    }
    auto k = std::make_shared<TouchScreenKeyboard>();
    k->m_type = type;
    k->m_multiline = multiline;
    k->m_secure = secure;
    k->m_placeholder = std::move(placeholder);
    k->SetText(std::move(text));
    // SetText clamps the selection, still {0, 0} at that point, so the caret can move to the end
    // only once the text is in place.
    k->m_selection = {Units(k->m_text), 0};
    state.current = k;
    return k;
}

std::shared_ptr<TouchScreenKeyboard> TouchScreenKeyboard::Current() {
    auto& state = State();
    return state.current && state.current->m_active ? state.current : nullptr;
}

bool TouchScreenKeyboard::Visible() {
    auto k = Current();
    // After UserFinish(Status::Done) the keyboard is still active, so Current returns it while
    // this gives false.
    return k && k->m_status == Status::Visible;
}

Rect TouchScreenKeyboard::Area() { return Visible() ? State().area : Rect{}; }
void TouchScreenKeyboard::SetArea(Rect area) { State().area = area; }

void TouchScreenKeyboard::ResetForTests() { State() = KeyboardState{}; }

void TouchScreenKeyboard::SetText(std::string text) {
    m_text = Utf16::Sanitize(text);
    SetSelection(m_selection);
}

void TouchScreenKeyboard::SetSelection(RangeInt selection) {
    const int n = Units(m_text);
    const int start = std::clamp(selection.start, 0, n);
    // The length is limited by what is left after the clamped start: in a text of 5 units {3, 10}
    // becomes {3, 2} and {9, 1} becomes {5, 0}.
    const int length = std::clamp(selection.length, 0, n - start);
    m_selection = {start, length};
}

void TouchScreenKeyboard::SetActive(bool active) {
    if (active == m_active) return;
    auto& state = State();
    if (active) {
        if (state.current && state.current.get() != this && state.current->m_active) {
            state.current->m_status = Status::LostFocus;
            state.current->m_active = false;
        }
        // Needs an object already owned by a shared_ptr, as Open makes them; otherwise
        // shared_from_this throws.
        state.current = shared_from_this();
        m_status = Status::Visible;
    }
    m_active = active;
}

void TouchScreenKeyboard::UserSetText(std::string text, RangeInt selection) {
    SetText(std::move(text));
    // Set after the text, because the range is clamped to the text held at that moment.
    SetSelection(selection);
}

void TouchScreenKeyboard::UserType(std::string_view utf8) {
    // Replaces the selection, caret after the typed text.
    const std::string before = Utf16::Substring(m_text, 0, static_cast<size_t>(m_selection.start));
    const std::string after = Utf16::Substring(m_text, static_cast<size_t>(m_selection.End()));
    // With "abcd", selection {1, 2} and "xyz" typed, the text becomes "axyzd" and the caret 1 + 3
    // = 4.
    const int caret = m_selection.start + static_cast<int>(Utf16::Length(utf8));
    m_text = before + Utf16::Sanitize(utf8) + after;
    SetSelection({caret, 0});
}

void TouchScreenKeyboard::UserFinish(Status status) { m_status = status; }

}  // namespace Engine
