#pragma once
// The two keyboards an input field hears.
//
// HardwareKeyboard: key strokes that a host or a test queues (characters, and the editing
// keys with their modifiers). The focused input field takes the whole queue once a frame;
// strokes queued while no field is focused are dropped at that field's next frame.
//
// TouchScreenKeyboard: the on-screen keyboard of the device. One is open at a time: Open
// closes the one before (which reads LostFocus). The field writes its text and selection
// and reads them back each frame; the user's side (typing, moving the selection, done,
// cancel, the keyboard's area on the screen) is driven through the User* calls. Supported
// by default, as on the Android device the headless client stands for. Main thread only.

#include <deque>
#include <memory>
#include <string>

#include "engine/Math.hpp"

namespace Engine {

enum class KeyStroke {
    Character = 0,
    Backspace,
    Delete,
    LeftArrow,
    RightArrow,
    UpArrow,
    DownArrow,
    Home,
    End,
    Return,
    KeypadEnter,
    Escape,
};

enum KeyModifiers : int { ModNone = 0, ModShift = 1, ModControl = 2 };

struct KeyEvent {
    KeyStroke key = KeyStroke::Character;
    char32_t character = 0;
    int modifiers = ModNone;
};

class HardwareKeyboard {
public:
    // One character stroke per code point of the UTF-8 text (control+A: Type("a", ModControl)).
    static void Type(std::string_view utf8, int modifiers = ModNone);
    static void Press(KeyStroke key, int modifiers = ModNone);
    static bool Pop(KeyEvent& out);
    static bool Empty();
    static void Clear();
};

struct RangeInt {
    int start = 0;
    int length = 0;
    int End() const { return start + length; }
    bool operator==(const RangeInt&) const = default;
};

enum class TouchScreenKeyboardType {
    Default = 0,
    ASCIICapable,
    NumbersAndPunctuation,
    URL,
    NumberPad,
    PhonePad,
    NamePhonePad,
    EmailAddress,
    Social = 9,
    Search = 10,
    DecimalPad = 11
};

class TouchScreenKeyboard : public std::enable_shared_from_this<TouchScreenKeyboard> {
public:
    enum class Status { Visible = 0, Done = 1, Canceled = 2, LostFocus = 3 };

    static bool IsSupported();
    static void SetSupported(bool supported);
    static std::shared_ptr<TouchScreenKeyboard> Open(std::string text, TouchScreenKeyboardType type = {},
                                                     bool autocorrection = true, bool multiline = false,
                                                     bool secure = false, bool alert = false,
                                                     std::string placeholder = {});
    // The keyboard open now, or nullptr.
    static std::shared_ptr<TouchScreenKeyboard> Current();
    // Whether a keyboard shows on the screen.
    static bool Visible();
    // The screen area it covers (zero while none shows); set from the device's side.
    static Rect Area();
    static void SetArea(Rect area);
    // Forgets the open keyboard and the settings (tests).
    static void ResetForTests();

    const std::string& Text() const { return m_text; }
    void SetText(std::string text);
    // In UTF-16 units of the text.
    RangeInt Selection() const { return m_selection; }
    void SetSelection(RangeInt selection);
    bool Active() const { return m_active; }
    // Closing a keyboard (false) leaves its status as it was.
    void SetActive(bool active);
    Status GetStatus() const { return m_status; }
    bool Multiline() const { return m_multiline; }
    bool Secure() const { return m_secure; }
    TouchScreenKeyboardType Type() const { return m_type; }
    const std::string& Placeholder() const { return m_placeholder; }

    // The user's side.
    void UserSetText(std::string text, RangeInt selection);
    void UserType(std::string_view utf8);
    void UserSelect(RangeInt selection) { SetSelection(selection); }
    void UserFinish(Status status);

private:
    std::string m_text;
    RangeInt m_selection{};
    bool m_active = true;
    Status m_status = Status::Visible;
    bool m_multiline = false;
    bool m_secure = false;
    TouchScreenKeyboardType m_type{};
    std::string m_placeholder;
};

}  // namespace Engine
