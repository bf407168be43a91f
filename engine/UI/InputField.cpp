/*
 * Keeps an editable text in UTF-16 with two positions: m_caretPosition, the anchor, and
 * m_caretSelectPosition, the end that moves; they are equal when nothing is selected. Typed
 * characters pass through Filter, and edits end in TextChanged, which brings the UTF-8 copy,
 * caret, keyboard and label into line before listeners run. ActivateInputField only asks for
 * focus; LateUpdate opens the session and DeactivateInputField closes it. While it is open, Update
 * takes hardware strokes and LateUpdate reads the on-screen keyboard. A separate InputFieldCaret
 * object draws the caret or the selection from this state.
 */
#include "engine/UI/InputField.hpp"

#include <algorithm>
#include <exception>

#include "engine/Log.hpp"
#include "engine/MainThread.hpp"
#include "engine/Text/Utf16.hpp"
#include "engine/UI/Camera.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/Layout.hpp"
#include "engine/UI/Mesh.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Text.hpp"

namespace Engine {

namespace {
bool IsDigit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool IsAsciiLetter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
bool IsLower(char32_t c) { return c >= U'a' && c <= U'z'; }
bool IsUpper(char32_t c) { return c >= U'A' && c <= U'Z'; }
// Changes ASCII letters only; other code points come back as they are.
char32_t ToUpper(char32_t c) { return IsLower(c) ? c - 32 : c; }
char32_t ToLower(char32_t c) { return IsUpper(c) ? c + 32 : c; }
// Decides where Ctrl+arrow stops. Everything beyond ASCII except the ideographic space U+3000
// counts as part of a word; that includes surrogates, so a word jump does not stop inside a pair.
bool IsWordChar(char16_t c) { return c < 0x80 ? (IsAsciiLetter(c) || IsDigit(c) || c == u'_') : c != 0x3000; }

// Code points above 0xFFFF become a surrogate pair. U+1F600 less 0x10000 is 0xF600; its upper bits
// 0x3D give 0xD83D and its lower ten bits 0x200 give 0xDE00.
void AppendUnits(std::u16string& s, char32_t cp) {
    if (cp > 0xFFFF) {
        cp -= 0x10000;
        s.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        s.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        s.push_back(static_cast<char16_t>(cp));
    }
}

// Code points of a UTF-16 text, a lone surrogate standing for itself.
template <class Fn>
void ForEachCodePoint(const std::u16string& s, Fn&& fn) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        // The bound on i + 1 lets a high surrogate at the very end through as a single unit.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // The reverse of AppendUnits: 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        fn(c);
    }
}

// Counts UTF-16 units, not characters, and is signed so that it can be compared with caret
// positions.
int Len(const std::u16string& s) { return static_cast<int>(s.size()); }
}  // namespace

// The edit session, the keyboard and the caret object are not taken over, so two fields do not
// drive the same ones. EnsureCaret gives the copy its caret later.
InputField::InputField(const InputField& other)
    : Selectable(other),
      m_textComponent(other.m_textComponent),
      m_placeholder(other.m_placeholder),
      m_contentType(other.m_contentType),
      m_inputType(other.m_inputType),
      m_keyboardType(other.m_keyboardType),
      m_lineType(other.m_lineType),
      m_characterValidation(other.m_characterValidation),
      m_characterLimit(other.m_characterLimit),
      m_readOnly(other.m_readOnly),
      m_asteriskChar(other.m_asteriskChar),
      m_hideMobileInput(other.m_hideMobileInput),
      m_shouldActivateOnSelect(other.m_shouldActivateOnSelect),
      m_onValidateInput(other.m_onValidateInput),
      m_text(other.m_text),
      m_textUtf8(other.m_textUtf8) {}

InputField::~InputField() {
    // OnDestroy and DeactivateInputField reset m_keyboard, so this acts only when neither ran
    // after it was opened.
    if (m_keyboard) m_keyboard->SetActive(false);
}

// ---- settings ----------------------------------------------------------------------------

void InputField::SetTextComponent(Text* text) {
    m_textComponent = text;
    if (text) text->SetSupportRichText(false);  // the typed text is shown as it is
    UpdateLabel();
    // A field that is not live yet gets its caret from OnEnable instead.
    if (IsActiveAndEnabled()) EnsureCaret();
}

void InputField::SetCaretColor(Color c) {
    m_caretColor = c;
    MarkCaretDirty();
}

void InputField::SetSelectionColor(Color c) {
    m_selectionColor = c;
    MarkCaretDirty();
}

void InputField::SetCaretWidth(int w) {
    // Zero or a negative width would leave a caret with nothing to draw, so 1 is the least.
    m_caretWidth = std::max(1, w);
    MarkCaretDirty();
}

void InputField::MarkCaretDirty() {
    // Before EnsureCaret has run, or once the caret object is gone, there is nothing to redraw.
    if (InputFieldCaret* c = m_caret.Get()) c->SetVerticesDirty();
}

// Called on every enable and whenever the text component is set, so it returns early once a caret
// exists.
void InputField::EnsureCaret() {
    Text* text = m_textComponent.Get();
    if (m_caret.Get() || !text || !text->GetRectTransform()) return;
    SceneObject* textObject = text->GetSceneObject();
    // The name is also the key by which the search below finds a caret that was copied along.
    const std::string name = textObject->Name() + " Input Caret";
    // A copy of a live field brings its caret along: take that one over.
    if (SceneObject* p = textObject->Parent())
        for (const auto& child : p->Children())
            if (child->Name() == name)
                if (auto* existing = child->GetComponent<InputFieldCaret>()) {
                    // The caret reads its text and positions through this pointer, so it must name
                    // this field and not the one copied from.
                    existing->field = this;
                    m_caret = existing;
                    return;
                }
    auto o = SceneObject::Create(name, textObject->Parent());
    // Same parent, anchors, pivot and size as the text: OnPopulateMesh places its quads in the
    // text's local coordinates and relies on both rects agreeing.
    const RectTransform* from = text->GetRectTransform();
    auto* rt = o->AddComponent<RectTransform>();
    rt->SetAnchorMin(from->AnchorMin());
    rt->SetAnchorMax(from->AnchorMax());
    rt->SetPivot(from->Pivot());
    rt->SetSizeDelta(from->SizeDelta());
    rt->SetAnchoredPosition(from->AnchoredPosition());
    // Keeps a layout group on the parent from giving the caret a slot of its own.
    o->AddComponent<LayoutElement>()->SetIgnoreLayout(true);
    o->SetSiblingIndex(textObject->SiblingIndex());  // under the text
    auto* caret = o->AddComponent<InputFieldCaret>();
    // The caret lies over the same area as the text and must not catch the field's clicks.
    caret->SetRaycastTarget(false);
    caret->field = this;
    m_caret = caret;
}

// Draws one thin quad for a caret or one quad per line for a selection, and nothing without focus.
void InputFieldCaret::OnPopulateMesh(VertexHelper& vh) {
    vh.Clear();
    InputField* f = field.Get();
    Text* t = f ? f->m_textComponent.Get() : nullptr;
    if (!f || !t || !f->IsFocused()) return;
    TextGenerator& gen = t->CachedTextGenerator();
    const Rect r = t->GetRectTransform() ? t->GetRectTransform()->GetRect() : Rect{};
    // Lays out what is shown, so a password is measured by its mask characters and not by the
    // secret text.
    gen.Populate(Utf16::ToUtf8(f->DisplayText()), t->GetGenerationSettings(r.Size()));
    // The generator measures in pixels and the mesh is in local units, so results are divided by
    // this. A value that is not positive counts as 1.
    const float ppu = t->PixelsPerUnit() > 0 ? t->PixelsPerUnit() : 1;
    // A copy, because the empty case below adds a line that must not reach the generator's own
    // list.
    std::vector<UILineInfo> lines = gen.Lines();
    const auto& chars = gen.Characters();
    if (lines.empty()) {
        // An empty text has no line: the caret stands at the rect's top-left, one font size high.
        UILineInfo line;
        // Scaled up by ppu because quad divides by it again. With pivot 0.5, height 40 and ppu 2
        // this is 40, and quad draws the top at 20.
        line.topY = (1 - t->GetRectTransform()->Pivot().y) * r.height * ppu;
        line.height = static_cast<int>(static_cast<float>(t->FontSize()) * ppu);
        lines.push_back(line);
    }
    const int n = static_cast<int>(f->m_text.size());
    // Local x of the left edge of character i.
    auto xOf = [&](int i) {
        if (i < static_cast<int>(chars.size()) && i < n)
            return chars[static_cast<std::size_t>(i)].cursorPos.x / ppu;
        // Past the characters the field holds: after the last one shown (none: at the first).
        const std::size_t shown = std::min(chars.size(), static_cast<std::size_t>(std::max(n, 0)));
        if (shown == 0) return chars.empty() ? 0.0f : chars.front().cursorPos.x / ppu;
        // The position after the text is the right edge of the last character: with 5 characters,
        // xOf(5) is the start of character 4 plus its width.
        const UICharInfo& last = chars[shown - 1];
        return (last.cursorPos.x + last.charWidth) / ppu;
    };
    // The last line that starts at or before i. With lines starting at 0 and 6, index 5 is on the
    // first and index 6 on the second.
    auto lineOf = [&](int i) {
        std::size_t line = 0;
        for (std::size_t k = 0; k < lines.size(); ++k)
            if (lines[k].startCharIdx <= i) line = k;
        return line;
    };
    auto quad = [&](float x0, float x1, const UILineInfo& line, Color c) {
        const float top = line.topY / ppu, bottom = (line.topY - static_cast<float>(line.height)) / ppu;
        const Color32 c32 = Color32::From(c);
        // Triangle indices count from the vertices already present, since a selection over several
        // lines adds several quads.
        const int base = vh.CurrentVertCount();
        vh.AddVert({x0, bottom, 0}, c32, {});
        vh.AddVert({x0, top, 0}, c32, {});
        vh.AddVert({x1, top, 0}, c32, {});
        vh.AddVert({x1, bottom, 0}, c32, {});
        vh.AddTriangle(base, base + 1, base + 2);
        vh.AddTriangle(base + 2, base + 3, base);
    };
    // The anchor may lie after the moving end when selecting backwards; drawing needs them in
    // order.
    const int a = std::min(f->m_caretPosition, f->m_caretSelectPosition);
    const int b = std::max(f->m_caretPosition, f->m_caretSelectPosition);
    if (a == b) {
        // Without characters the caret takes the rect's left edge: pivot 0.5 and width 200 give
        // -100.
        const float x = chars.empty() ? -t->GetRectTransform()->Pivot().x * r.width : xOf(a);
        quad(x, x + static_cast<float>(f->m_caretWidth), lines[lineOf(a)], f->m_caretColor);
        return;
    }
    for (std::size_t k = lineOf(a); k < lines.size(); ++k) {
        const int lineStart = lines[k].startCharIdx;
        if (lineStart > b) break;
        // Leaves out the character before the next line's start. With lines at 0 and 6, a
        // selection from 3 to 8 draws 3 to 5 and then 6 to 8.
        const int lineEnd = k + 1 < lines.size() ? lines[k + 1].startCharIdx - 1 : n;
        const int from = std::max(a, lineStart), to = std::min(b, lineEnd);
        // An empty line inside the selection has no width and gets no quad.
        if (to > from) quad(xOf(from), xOf(to), lines[k], f->m_selectionColor);
    }
}

void InputField::SetPlaceholder(Graphic* placeholder) {
    m_placeholder = placeholder;
    UpdateLabel();
}

// Writes the fields directly, because SetInputType, SetKeyboardType and SetCharacterValidation
// would turn the type into Custom. Text already in the field is not validated again.
void InputField::SetContentType(ContentType type) {
    m_contentType = type;
    switch (type) {
        case ContentType::Standard:
            m_inputType = InputType::Standard;
            m_keyboardType = TouchScreenKeyboardType::Default;
            m_characterValidation = CharacterValidation::None;
            return;  // keeps its line type
        case ContentType::Autocorrected:
            m_inputType = InputType::AutoCorrect;
            m_keyboardType = TouchScreenKeyboardType::Default;
            m_characterValidation = CharacterValidation::None;
            return;
        case ContentType::IntegerNumber:
            m_inputType = InputType::Standard;
            m_keyboardType = TouchScreenKeyboardType::NumberPad;
            m_characterValidation = CharacterValidation::Integer;
            break;
        case ContentType::DecimalNumber:
            m_inputType = InputType::Standard;
            m_keyboardType = TouchScreenKeyboardType::NumbersAndPunctuation;
            m_characterValidation = CharacterValidation::Decimal;
            break;
        case ContentType::Alphanumeric:
            m_inputType = InputType::Standard;
            m_keyboardType = TouchScreenKeyboardType::ASCIICapable;
            m_characterValidation = CharacterValidation::Alphanumeric;
            break;
        case ContentType::Name:
            m_inputType = InputType::Standard;
            m_keyboardType = TouchScreenKeyboardType::NamePhonePad;
            m_characterValidation = CharacterValidation::Name;
            break;
        case ContentType::EmailAddress:
            m_inputType = InputType::Standard;
            m_keyboardType = TouchScreenKeyboardType::EmailAddress;
            m_characterValidation = CharacterValidation::EmailAddress;
            break;
        case ContentType::Password:
            m_inputType = InputType::Password;
            m_keyboardType = TouchScreenKeyboardType::Default;
            m_characterValidation = CharacterValidation::None;
            break;
        case ContentType::Pin:
            m_inputType = InputType::Password;
            m_keyboardType = TouchScreenKeyboardType::NumberPad;
            m_characterValidation = CharacterValidation::Integer;
            break;
        // Custom stands for whatever the separate settings say, so they stay untouched.
        case ContentType::Custom:
            return;
    }
    // Only the cases that break arrive here; these presets are meant for a single line.
    m_lineType = LineType::SingleLine;
    UpdateLabel();
}

// The settings below turn a preset content type into a custom one, as the editor does.
void InputField::SetLineType(LineType type) {
    m_lineType = type;
    // Standard and Autocorrected work with any line type and keep their name. The other presets
    // imply a single line, so several lines make them Custom.
    if (type != LineType::SingleLine && m_contentType != ContentType::Standard &&
        m_contentType != ContentType::Autocorrected)
        m_contentType = ContentType::Custom;
}

void InputField::SetInputType(InputType type) {
    m_inputType = type;
    m_contentType = ContentType::Custom;
    UpdateLabel();
}

void InputField::SetKeyboardType(TouchScreenKeyboardType type) {
    m_keyboardType = type;
    m_contentType = ContentType::Custom;
}

void InputField::SetCharacterValidation(CharacterValidation v) {
    m_characterValidation = v;
    m_contentType = ContentType::Custom;
}

void InputField::SetCharacterLimit(int limit) {
    // 0 means no limit, and negative values become 0. The limit counts UTF-16 units, so a
    // character outside the BMP uses two.
    m_characterLimit = std::max(0, limit);
    if (m_characterLimit > 0 && Len(m_text) > m_characterLimit) {
        m_text.resize(static_cast<std::size_t>(m_characterLimit));
        // Also pulls the caret back: with "abcdef" cut to 4 units, a caret at 6 moves to 4.
        TextChanged(true);
    }
}

void InputField::SetAsteriskChar(char32_t c) {
    m_asteriskChar = c;
    UpdateLabel();
}

// ---- text --------------------------------------------------------------------------------

void InputField::SetText(std::string_view value, bool notify) {
    // Runs new text through the same rules as typing and stores the outcome, which may be shorter
    // than the value given.
    std::u16string incoming = Utf16::FromUtf8(value);
    std::u16string next;
    // Done before validation, so a validator on a single-line field does not see these characters
    // here.
    if (m_lineType == LineType::SingleLine)
        std::erase_if(incoming, [](char16_t c) { return c == u'\n' || c == u'\t' || c == u'\r'; });
    if (m_onValidateInput || m_characterValidation != CharacterValidation::None) {
        // Rebuilds the text as if typed at its end: each character is judged against what was
        // accepted so far. An Integer field turns "1a2" into "12".
        ForEachCodePoint(incoming, [&](char32_t c) {
            const char32_t ok = Filter(next, Len(next), c);
            if (ok != 0) AppendUnits(next, ok);
        });
    } else {
        next = std::move(incoming);
    }
    if (m_characterLimit > 0 && Len(next) > m_characterLimit)
        next.resize(static_cast<std::size_t>(m_characterLimit));
    // Compared after filtering and cutting, so a value that changes nothing raises no event. A
    // listener that sets the same text again therefore does not loop.
    if (next == m_text) return;
    m_text = std::move(next);
    ClampPositions();
    TextChanged(notify);
}

// Common end of the edits. The UTF-8 copy comes first because SyncKeyboard and the listeners use
// it; listeners come last, so one that calls back into the field finds it settled.
void InputField::TextChanged(bool notify) {
    m_textUtf8 = Utf16::ToUtf8(m_text);
    ClampPositions();
    MarkCaretDirty();
    SyncKeyboard();
    UpdateLabel();
    if (notify) {
        // Invoked through a local handle and not the member, because a listener may destroy the
        // field during the call.
        auto holder = m_onValueChanged;
        holder->Invoke(m_textUtf8);
    }
}

// For a password the result refers to m_display, which the next call overwrites, so it should not
// be kept. Each code point gives one mask character, a surrogate pair included.
const std::u16string& InputField::DisplayText() const {
    if (m_inputType != InputType::Password) return m_text;
    m_display.clear();
    std::u16string star;
    AppendUnits(star, m_asteriskChar);
    ForEachCodePoint(m_text, [&](char32_t) { m_display += star; });
    return m_display;
}

void InputField::UpdateLabel() {
    if (Text* t = m_textComponent.Get()) {
        std::string shown = Utf16::ToUtf8(DisplayText());
        // Set only on a difference, to spare the text component needless rebuilding.
        if (shown != t->GetText()) t->SetText(std::move(shown));
    }
    if (Graphic* p = m_placeholder.Get()) {
        // The placeholder depends on the real text and is enabled only while that is empty.
        const bool show = m_text.empty();
        if (p->Enabled() != show) p->SetEnabled(show);
    }
}

// Relies on both positions being clamped: substr throws if the start lies beyond the text.
std::string InputField::SelectedText() const {
    const int a = std::min(m_caretPosition, m_caretSelectPosition);
    const int b = std::max(m_caretPosition, m_caretSelectPosition);
    return Utf16::ToUtf8(
        std::u16string_view(m_text).substr(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a)));
}

// ---- caret and selection -----------------------------------------------------------------

void InputField::ClampPositions() {
    // Both positions stay within 0 to Len, where Len means after the last unit. The movement and
    // deletion code indexes m_text on that promise.
    m_caretPosition = std::clamp(m_caretPosition, 0, Len(m_text));
    m_caretSelectPosition = std::clamp(m_caretSelectPosition, 0, Len(m_text));
}

// Caret moves end here. Callers may pass values out of range: position 99 in a text of 5 units
// becomes 5.
void InputField::SetPositions(int anchor, int focus) {
    m_caretPosition = anchor;
    m_caretSelectPosition = focus;
    ClampPositions();
    SyncKeyboard();
    MarkCaretDirty();
}

void InputField::SetCaretPosition(int pos) { SetPositions(pos, pos); }
void InputField::SetSelectionAnchorPosition(int pos) { SetPositions(pos, m_caretSelectPosition); }
void InputField::SetSelectionFocusPosition(int pos) { SetPositions(m_caretPosition, pos); }
// With shift the anchor stays and only the moving end goes: from 4 in "hello", Shift+Home selects
// "hell".
void InputField::MoveTextStart(bool shift) { SetPositions(shift ? m_caretPosition : 0, 0); }
void InputField::MoveTextEnd(bool shift) { SetPositions(shift ? m_caretPosition : Len(m_text), Len(m_text)); }
void InputField::SelectAll() { SetPositions(0, Len(m_text)); }

void InputField::MoveLeft(bool shift, bool ctrl) {
    // Without shift a selection collapses to its left edge and the caret goes no further.
    if (HasSelection() && !shift) {
        const int p = std::min(m_caretPosition, m_caretSelectPosition);
        SetPositions(p, p);
        return;
    }
    int p = m_caretSelectPosition;
    // Skips the gap before the caret, then the word: from 7 in "foo bar" it stops at 4, before the
    // "b".
    if (ctrl) {
        while (p > 0 && !IsWordChar(m_text[static_cast<std::size_t>(p - 1)])) --p;
        while (p > 0 && IsWordChar(m_text[static_cast<std::size_t>(p - 1)])) --p;
    } else if (p > 0) {
        --p;
        // Landing on a low surrogate means the middle of a pair, so it takes one more step back.
        if (p > 0 && m_text[static_cast<std::size_t>(p)] >= 0xDC00 &&
            m_text[static_cast<std::size_t>(p)] <= 0xDFFF)
            --p;
    }
    SetPositions(shift ? m_caretPosition : p, p);
}

void InputField::MoveRight(bool shift, bool ctrl) {
    if (HasSelection() && !shift) {
        // The mirror of MoveLeft: a selection collapses to its right edge.
        const int p = std::max(m_caretPosition, m_caretSelectPosition);
        SetPositions(p, p);
        return;
    }
    const int n = Len(m_text);
    int p = m_caretSelectPosition;
    // Skips the rest of the word first and then the gap, so from 0 in "foo bar" it stops at 4, at
    // the start of the next word.
    if (ctrl) {
        while (p < n && IsWordChar(m_text[static_cast<std::size_t>(p)])) ++p;
        while (p < n && !IsWordChar(m_text[static_cast<std::size_t>(p)])) ++p;
    } else if (p < n) {
        ++p;
        // If the unit now under the caret is a low surrogate, only half a pair was passed; step
        // over the rest.
        if (p < n && m_text[static_cast<std::size_t>(p)] >= 0xDC00 &&
            m_text[static_cast<std::size_t>(p)] <= 0xDFFF)
            ++p;
    }
    SetPositions(shift ? m_caretPosition : p, p);
}

void InputField::MoveLine(bool up, bool shift) {
    // Lines as the text component laid them out; a single line moves to an end.
    Text* t = m_textComponent.Get();
    // Without several lines or a text component there is no layout to follow, so up means the
    // start and down the end.
    if (!MultiLine() || !t) {
        up ? MoveTextStart(shift) : MoveTextEnd(shift);
        return;
    }
    TextGenerator& gen = t->CachedTextGenerator();
    const Rect r = t->GetRectTransform() ? t->GetRectTransform()->GetRect() : Rect{};
    // The generator is shared with the text component, so it is filled again for the current text
    // and size before its lines are read.
    gen.Populate(Utf16::ToUtf8(DisplayText()), t->GetGenerationSettings(r.Size()));
    const auto& lines = gen.Lines();
    const auto& chars = gen.Characters();
    const int pos = m_caretSelectPosition;
    if (lines.empty() || chars.empty()) return;
    int line = 0;
    for (int i = 0; i < static_cast<int>(lines.size()); ++i)
        if (lines[static_cast<std::size_t>(i)].startCharIdx <= pos) line = i;
    const int target = up ? line - 1 : line + 1;
    int p;
    // Up from the first line goes to the start of the text, and down from the last goes to its
    // end.
    if (target < 0) {
        p = 0;
    } else if (target >= static_cast<int>(lines.size())) {
        p = Len(m_text);
    } else {
        // The column to keep, in the generator's pixels: the left edge of the character at the
        // caret, or the right edge of the last one when the caret is past them all. Both sides of
        // the later comparison are in pixels, so no scaling is needed.
        const float x = pos < static_cast<int>(chars.size())
                            ? chars[static_cast<std::size_t>(pos)].cursorPos.x
                            : chars.back().cursorPos.x + chars.back().charWidth;
        const int begin = lines[static_cast<std::size_t>(target)].startCharIdx;
        // Stops one short of the next line's start, so that the caret stays on the target line.
        const int end = target + 1 < static_cast<int>(lines.size())
                            ? lines[static_cast<std::size_t>(target + 1)].startCharIdx - 1
                            : Len(m_text);
        // Stands if no character reaches x. With characters 10 wide and x at 30, a line of two
        // puts the caret at its end.
        p = end;
        for (int i = begin; i < end && i < static_cast<int>(chars.size()); ++i)
            if (chars[static_cast<std::size_t>(i)].cursorPos.x >= x) {
                p = i;
                break;
            }
    }
    SetPositions(shift ? m_caretPosition : p, p);
}

// Takes a point in the text's local units and returns the gap between characters nearest to it on
// the chosen line, as an index into m_text. A field without text component, text or lines gives 0.
int InputField::GetCharacterIndexFromPosition(Vector2 localPosition) const {
    Text* t = m_textComponent.Get();
    if (!t || m_text.empty()) return 0;
    TextGenerator& gen = t->CachedTextGenerator();
    const Rect r = t->GetRectTransform() ? t->GetRectTransform()->GetRect() : Rect{};
    gen.Populate(Utf16::ToUtf8(DisplayText()), t->GetGenerationSettings(r.Size()));
    const auto& lines = gen.Lines();
    const auto& chars = gen.Characters();
    if (lines.empty()) return 0;
    const float ppu = t->PixelsPerUnit() > 0 ? t->PixelsPerUnit() : 1;
    // The first line whose bottom lies below the point, else the last one.
    std::size_t line = lines.size() - 1;
    // y grows upwards and lines run downwards, so the first bottom edge below the point marks its
    // line. A point above the text falls to the first line.
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (localPosition.y > (lines[i].topY - static_cast<float>(lines[i].height)) / ppu) {
            line = i;
            break;
        }
    const int begin = lines[line].startCharIdx;
    const int visible = gen.CharacterCountVisible();
    // As in MoveLine, the range ends one before the next line's start.
    int end = line + 1 < lines.size() ? lines[line + 1].startCharIdx - 1 : Len(m_text);
    end = std::min(end, Len(m_text));
    for (int i = begin; i < end && i < visible && i < static_cast<int>(chars.size()); ++i) {
        const UICharInfo& c = chars[static_cast<std::size_t>(i)];
        const float left = c.cursorPos.x / ppu;
        // Compares the distances to both edges. For a character from 10 to 18, x = 13 is nearer
        // the left and returns i; x = 15 is nearer the right and goes on.
        if (localPosition.x - left < left + c.charWidth / ppu - localPosition.x) return i;
    }
    return end;
}

// ---- editing -----------------------------------------------------------------------------

char32_t InputField::Filter(const std::u16string& text, int pos, char32_t ch) const {
    // A callback replaces the built-in validation. It may return another character than it was
    // given, or 0 to refuse.
    if (m_onValidateInput) {
        // An exception counts as a refusal, so a failing callback costs one character and does not
        // unwind through the input loop.
        try {
            return m_onValidateInput(Utf16::ToUtf8(text), pos, ch);
        } catch (const std::exception& e) {
            Log::Error(std::string("Input validation failed: ") + e.what());
            return 0;
        } catch (...) {
            Log::Error("Input validation failed");
            return 0;
        }
    }
    if (m_characterValidation != CharacterValidation::None) return Validate(text, pos, ch);
    return ch;
}

// Judges ch as if placed at unit pos of text, which may be a text still being built. Returns the
// character to store, or 0 to refuse it.
char32_t InputField::Validate(const std::u16string& text, int pos, char32_t ch) const {
    // Gives 0 outside the text, so neighbours can be compared without bounds checks.
    const auto at = [&](int i) -> char32_t {
        return i >= 0 && i < Len(text) ? text[static_cast<std::size_t>(i)] : 0;
    };
    switch (m_characterValidation) {
        case CharacterValidation::None:
            return ch;
        case CharacterValidation::Integer:
        case CharacterValidation::Decimal: {
            // Nothing goes before a leading minus; a minus only at the start, once.
            const bool minusAtStart = !text.empty() && text[0] == u'-';
            // A selection that starts at 0 includes the minus and will be replaced. With all of
            // "-12" selected, typing 5 is accepted.
            const bool selectionAtStart = std::min(m_caretPosition, m_caretSelectPosition) == 0;
            if (pos == 0 && minusAtStart && !(selectionAtStart && HasSelection())) return 0;
            if (IsDigit(ch)) return ch;
            if (ch == U'-' && pos == 0 && !minusAtStart) return ch;
            // One separator in all, whichever of the two it is: "1.5" takes neither another dot
            // nor a comma.
            if (m_characterValidation == CharacterValidation::Decimal && (ch == U'.' || ch == U',') &&
                text.find(u'.') == std::u16string::npos && text.find(u',') == std::u16string::npos)
                return ch;
            return 0;
        }
        case CharacterValidation::Alphanumeric:
            return IsAsciiLetter(ch) || IsDigit(ch) ? ch : 0;
        case CharacterValidation::Name: {
            // Words start upper case; one apostrophe; single spaces between words.
            const char32_t prev = at(pos - 1);
            const char32_t next = at(pos);
            if (IsAsciiLetter(ch) || (ch > 0x7F && ch != U'\'' && ch != U' ')) {
                // Case is changed for ASCII letters only; other characters pass as typed.
                if (ch > 0x7F) return ch;
                // Case follows from the position: "mcDONALD" becomes "Mcdonald", and a letter
                // after a space becomes upper case.
                return pos == 0 || prev == U' ' ? ToUpper(ch) : ToLower(ch);
            }
            if (ch == U'\'') {
                // Refused at the start, after a space, or when the text already has one.
                if (prev != U' ' && prev != U'\'' && next != U'\'' &&
                    text.find(u'\'') == std::u16string::npos && pos > 0)
                    return ch;
                return 0;
            }
            if (ch == U' ') {
                // Looks at both neighbours, because a space may be typed in the middle of the
                // text.
                if (pos > 0 && prev != U' ' && prev != U'\'' && next != U' ' && next != U'\'') return ch;
                return 0;
            }
            return 0;
        }
        case CharacterValidation::EmailAddress: {
            if (IsAsciiLetter(ch) || IsDigit(ch)) return ch;
            if (ch == U'@') return text.find(u'@') == std::u16string::npos ? ch : 0;
            static constexpr std::u32string_view kSpecial = U"!#$%&'*+-/=?^_`{|}~";
            if (kSpecial.find(ch) != std::u32string_view::npos) return ch;
            if (ch == U'.') {
                const char32_t prev = at(pos - 1), next = at(pos);
                // A dot may be neither first nor next to another dot, so "a..b" cannot be typed.
                return prev != U'.' && next != U'.' && pos > 0 ? ch : 0;
            }
            return 0;
        }
    }
    return 0;
}

// Changes m_text without telling anyone; the caller has to follow with TextChanged.
void InputField::DeleteSelection() {
    if (!HasSelection()) return;
    const int a = std::min(m_caretPosition, m_caretSelectPosition);
    const int b = std::max(m_caretPosition, m_caretSelectPosition);
    m_text.erase(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a));
    m_caretPosition = m_caretSelectPosition = a;
}

// Does not validate: Append has already passed the character through Filter.
void InputField::Insert(char32_t ch) {
    if (m_readOnly) return;
    DeleteSelection();
    std::u16string units;
    AppendUnits(units, ch);
    // Measured after the selection is gone, so typing over one works at the limit: with limit 5,
    // replacing "ll" in "hello" by "x" gives "hexo".
    if (m_characterLimit > 0 && Len(m_text) + Len(units) > m_characterLimit) {
        TextChanged(true);  // the selection may be gone
        return;
    }
    m_text.insert(static_cast<std::size_t>(m_caretSelectPosition), units);
    // Moves past all units inserted, two for a surrogate pair.
    m_caretPosition = m_caretSelectPosition = m_caretSelectPosition + Len(units);
    TextChanged(true);
}

// The way in for typed characters: it refuses line breaks and tabs on a single line, then lets
// Filter accept, change or refuse the rest.
void InputField::Append(char32_t ch) {
    if (m_readOnly || ch == 0) return;
    if (!MultiLine() && (ch == U'\n' || ch == U'\r' || ch == U'\t')) return;
    // Where the character will stand once the selection is removed; the text handed to Filter
    // still contains that selection.
    const int pos = std::min(m_caretPosition, m_caretSelectPosition);
    const char32_t ok = Filter(m_text, pos, ch);
    if (ok == 0) return;
    Insert(ok);
}

// Removes the selection if there is one, else the character before the caret. Deleting does not go
// through Filter.
void InputField::Backspace() {
    if (m_readOnly) return;
    if (HasSelection()) {
        DeleteSelection();
    } else if (m_caretSelectPosition > 0) {
        int from = m_caretSelectPosition - 1;
        const char16_t c = m_text[static_cast<std::size_t>(from)];
        // A low surrogate belongs to the unit before it, so both go together.
        if (from > 0 && c >= 0xDC00 && c <= 0xDFFF) --from;
        m_text.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(m_caretSelectPosition - from));
        m_caretPosition = m_caretSelectPosition = from;
    } else {
        // At the start of the text nothing changes and no event is raised.
        return;
    }
    TextChanged(true);
}

void InputField::ForwardSpace() {
    if (m_readOnly) return;
    if (HasSelection()) {
        DeleteSelection();
    } else if (m_caretSelectPosition < Len(m_text)) {
        int to = m_caretSelectPosition + 1;
        const char16_t c = m_text[static_cast<std::size_t>(m_caretSelectPosition)];
        // The mirror of Backspace: a high surrogate takes the unit after it along. The caret
        // stays, as the text closes up behind it.
        if (to < Len(m_text) && c >= 0xD800 && c <= 0xDBFF) ++to;
        m_text.erase(static_cast<std::size_t>(m_caretSelectPosition),
                     static_cast<std::size_t>(to - m_caretSelectPosition));
    } else {
        return;
    }
    TextChanged(true);
}

// Applies one stroke and reports whether editing should end. It does not close the session itself;
// Update does that on Finish.
InputField::EditState InputField::KeyPressed(const KeyEvent& e) {
    const bool shift = (e.modifiers & ModShift) != 0;
    const bool ctrl = (e.modifiers & ModControl) != 0;
    switch (e.key) {
        case KeyStroke::Backspace:
            Backspace();
            return EditState::Continue;
        case KeyStroke::Delete:
            ForwardSpace();
            return EditState::Continue;
        case KeyStroke::Home:
            MoveTextStart(shift);
            return EditState::Continue;
        case KeyStroke::End:
            MoveTextEnd(shift);
            return EditState::Continue;
        case KeyStroke::LeftArrow:
            MoveLeft(shift, ctrl);
            return EditState::Continue;
        case KeyStroke::RightArrow:
            MoveRight(shift, ctrl);
            return EditState::Continue;
        case KeyStroke::UpArrow:
            MoveLine(true, shift);
            return EditState::Continue;
        case KeyStroke::DownArrow:
            MoveLine(false, shift);
            return EditState::Continue;
        case KeyStroke::Return:
        case KeyStroke::KeypadEnter:
            // Only MultiLineNewline turns Return into a line break; the other line types submit.
            if (m_lineType != LineType::MultiLineNewline) return EditState::Finish;
            Append(U'\n');
            return EditState::Continue;
        case KeyStroke::Escape:
            // DeactivateInputField reads this flag and puts the text from the start of the session
            // back.
            m_wasCanceled = true;
            return EditState::Finish;
        case KeyStroke::Character:
            if (ctrl && (e.character == U'a' || e.character == U'A')) {
                SelectAll();
                return EditState::Continue;
            }
            // Return can also arrive as a character and is treated like the key above.
            if (e.character == U'\r' || e.character == 3) {
                if (m_lineType != LineType::MultiLineNewline) return EditState::Finish;
                Append(U'\n');
                return EditState::Continue;
            }
            Append(e.character);
            return EditState::Continue;
    }
    return EditState::Continue;
}

// ---- focus -------------------------------------------------------------------------------

void InputField::ActivateInputField() {
    QVN_ASSERT_MAIN_THREAD();
    if (!m_textComponent.Get() || !m_textComponent->GetFont() || !IsActiveAndEnabled() || !IsInteractable())
        return;
    // The session is still open but its keyboard was hidden: bring it back with the current text.
    if (IsFocused() && m_keyboard && !m_keyboard->Active()) {
        m_keyboard->SetActive(true);
        m_keyboard->SetText(m_textUtf8);
    }
    // Left to LateUpdate because OnSelect calls this in the middle of a selection change, and
    // opening the session may select an object itself.
    m_shouldActivateNextUpdate = true;
}

void InputField::ActivateInputFieldInternal() {
    if (!EventSystem::Current()) return;
    // Skipped when already selected, so the selection events do not run a second time.
    if (EventSystem::Current()->CurrentSelectedGameObject() != GetSceneObject())
        EventSystem::Current()->SetSelectedGameObject(GetSceneObject());
    // Editing starts with the caret after the text.
    m_caretPosition = m_caretSelectPosition = Len(m_text);
    if (TouchScreenKeyboard::IsSupported()) {
        m_keyboard =
            TouchScreenKeyboard::Open(m_textUtf8, m_keyboardType, m_inputType == InputType::AutoCorrect,
                                      MultiLine(), m_inputType == InputType::Password, false);
        m_keyboard->SetSelection({m_caretPosition, 0});
    }
    m_allowInput = true;
    MarkCaretDirty();
    // What a cancelled session goes back to; taken before any stroke is handled.
    m_originalText = m_text;
    m_wasCanceled = false;
    HardwareKeyboard::Clear();  // strokes from before the focus are not for this field
    // The values do not change; the call passes the caret on to the newly opened keyboard.
    SetPositions(m_caretPosition, m_caretSelectPosition);
    UpdateLabel();
}

void InputField::DeactivateInputField() {
    // Disabling, deselecting and finishing all lead here. The guard makes the end-edit event fire
    // once per session.
    if (!m_allowInput) return;
    // Cleared before any listener runs, so a call back into this method returns at once.
    m_allowInput = false;
    MarkCaretDirty();
    m_shouldActivateNextUpdate = false;
    if (Graphic* p = m_placeholder.Get()) p->SetEnabled(m_text.empty());
    // Restored before the end-edit event, so its listeners receive the original text;
    // value-changed listeners hear of the change back too.
    if (m_wasCanceled && m_text != m_originalText) {
        m_text = m_originalText;
        TextChanged(true);
    }
    if (m_keyboard) {
        m_keyboard->SetActive(false);
        // Released after the restore above, since TextChanged still writes to the keyboard.
        m_keyboard.reset();
    }
    m_caretPosition = m_caretSelectPosition = 0;
    UpdateLabel();
    // A local handle for the same reason as in TextChanged.
    auto holder = m_onEndEdit;
    holder->Invoke(m_textUtf8);
}

void InputField::OnSelect(BaseEventData& e) {
    Selectable::OnSelect(e);
    if (m_shouldActivateOnSelect) ActivateInputField();
}

void InputField::OnDeselect(BaseEventData& e) {
    // Ends the edit first, so end-edit listeners run before the base class handles the loss of
    // selection.
    DeactivateInputField();
    Selectable::OnDeselect(e);
}

void InputField::OnPointerClick(PointerEventData& e) {
    if (e.button != PointerEventData::InputButton::Left) return;
    ActivateInputField();
}

// Shared condition of the pointer handlers: a live, interactable field edited in place, and the
// left button.
bool InputField::MayDrag(const PointerEventData& e) const {
    return IsActiveAndEnabled() && IsInteractable() && e.button == PointerEventData::InputButton::Left &&
           m_textComponent.Get() != nullptr && InPlaceEditing();
}

void InputField::OnPointerDown(PointerEventData& e) {
    if (!MayDrag(e)) return;
    // Read before the base class call, which may change the selection. A press that only brings
    // focus does not place the caret, as opening the session puts it at the end.
    const bool hadFocus = m_allowInput;
    Selectable::OnPointerDown(e);
    if (hadFocus) {
        Vector2 local;
        if (RectTransformUtility::ScreenPointToLocalPointInRectangle(
                *m_textComponent->GetRectTransform(), e.position, e.pressEventCamera.Get(), local)) {
            const int p = GetCharacterIndexFromPosition(local);
            SetPositions(p, p);
        }
    }
    UpdateLabel();
    e.Use();
}

void InputField::OnBeginDrag(PointerEventData& e) {
    // Only a field being edited selects by dragging; a drag over an idle field leaves its caret.
    if (!MayDrag(e) || !IsFocused()) return;
    m_updateDrag = true;
}

void InputField::OnDrag(PointerEventData& e) {
    // The flag is set only if the drag began while the field was being edited.
    if (!MayDrag(e) || !m_updateDrag) return;
    Vector2 local;
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(
            *m_textComponent->GetRectTransform(), e.position, e.pressEventCamera.Get(), local))
        return;
    // Moves only the moving end; the anchor stays where the press put it.
    SetSelectionFocusPosition(GetCharacterIndexFromPosition(local));
    e.Use();
}

void InputField::OnEndDrag(PointerEventData& e) {
    if (!MayDrag(e)) return;
    m_updateDrag = false;
}

// ---- frames ------------------------------------------------------------------------------

void InputField::OnEnable() {
    Selectable::OnEnable();
    UpdateLabel();
    EnsureCaret();
}

void InputField::OnDisable() {
    DeactivateInputField();
    // Cleared here because OnEndDrag does nothing on a disabled field, which would leave the flag
    // set.
    m_updateDrag = false;
    Selectable::OnDisable();
}

void InputField::OnDestroy() {
    // The caret object is a sibling of the text and not a child of it, so it is removed
    // explicitly.
    if (InputFieldCaret* c = m_caret.Get()) DestroyImmediate(c->GetSceneObject());
    if (m_keyboard) {
        m_keyboard->SetActive(false);
        m_keyboard.reset();
    }
}

void InputField::Update() {
    // A field that is not being edited leaves the strokes in the queue for the one that is.
    if (!m_allowInput) return;
    KeyEvent e;
    while (HardwareKeyboard::Pop(e)) {
        if (KeyPressed(e) == EditState::Finish) {
            // Strokes after the finishing one stay queued; ActivateInputFieldInternal clears them
            // if a field gains focus.
            DeactivateInputField();
            break;
        }
    }
}

// Pushes the field's text and selection to the on-screen keyboard, writing only what differs.
void InputField::SyncKeyboard() {
    if (!m_keyboard) return;
    if (m_keyboard->Text() != m_textUtf8) m_keyboard->SetText(m_textUtf8);
    const int a = std::min(m_caretPosition, m_caretSelectPosition);
    const int b = std::max(m_caretPosition, m_caretSelectPosition);
    // The keyboard takes a start and a length: positions 2 and 5 become {2, 3}.
    const RangeInt sel{a, b - a};
    if (!(m_keyboard->Selection() == sel)) m_keyboard->SetSelection(sel);
}

// The opposite direction of SyncKeyboard. It needs an open keyboard, which LateUpdate checks
// before the call.
void InputField::ReadKeyboard() {
    const std::string& typed = m_keyboard->Text();
    if (typed != m_textUtf8) {
        if (m_readOnly) {
            // The keyboard lets the user type anyway, so a read-only field writes its own text
            // back.
            m_keyboard->SetText(m_textUtf8);
        } else {
            // Every character again through validation and the limit.
            std::u16string next;
            bool submit = false;
            for (char32_t c : Utf16::CodePoints(typed)) {
                if (c == U'\r' || c == 3) c = U'\n';
                if (c == U'\n' && m_lineType == LineType::SingleLine) continue;
                // A line break submits; whatever follows it in the typed text is dropped.
                if (c == U'\n' && m_lineType == LineType::MultiLineSubmit) {
                    submit = true;
                    break;
                }
                const char32_t ok = Filter(next, Len(next), c);
                if (ok != 0) AppendUnits(next, ok);
            }
            if (m_characterLimit > 0 && Len(next) > m_characterLimit)
                next.resize(static_cast<std::size_t>(m_characterLimit));
            const bool changed = next != m_text;
            m_text = std::move(next);
            // Read before TextChanged or SyncKeyboard below, which would overwrite the keyboard's
            // selection with the field's.
            const RangeInt sel = m_keyboard->Selection();
            m_caretPosition = sel.start;
            m_caretSelectPosition = sel.End();
            ClampPositions();
            if (changed) {
                TextChanged(true);
            } else {
                // The typed text differed but filtering undid it, so the keyboard has to be
                // corrected without an event: an Integer field holding "12" sets "12a" back to
                // "12".
                SyncKeyboard();
            }
            // Comes after the text is stored, so end-edit listeners get its final form. The return
            // matters: the keyboard has been released by then.
            if (submit) {
                DeactivateInputField();
                return;
            }
        }
    }
    const RangeInt sel = m_keyboard->Selection();
    const int a = std::min(m_caretPosition, m_caretSelectPosition);
    const int b = std::max(m_caretPosition, m_caretSelectPosition);
    // Compares ordered ends, so a backward selection is left alone: anchor 5 and moving end 2
    // match the keyboard's {2, 3}.
    if (sel.start != a || sel.End() != b) {
        m_caretPosition = sel.start;
        m_caretSelectPosition = sel.End();
        ClampPositions();
    }
}

void InputField::LateUpdate() {
    if (m_shouldActivateNextUpdate) {
        // Cleared before opening, so a request made while the session opens is kept for the next
        // frame, where a focused field simply drops it.
        m_shouldActivateNextUpdate = false;
        if (!IsFocused()) {
            ActivateInputFieldInternal();
            // The keyboard has only just been opened; reading it starts with the next frame.
            return;
        }
    }
    if (!IsFocused() || !m_keyboard) return;
    // The user closed the keyboard or it went away: take its last text and end the session.
    if (!m_keyboard->Active() || m_keyboard->GetStatus() != TouchScreenKeyboard::Status::Visible) {
        // Kept in a local because DeactivateInputField releases the keyboard.
        const auto status = m_keyboard->GetStatus();
        if (!m_readOnly) SetText(m_keyboard->Text());
        // Set after the text was taken over; DeactivateInputField then replaces it with the
        // original.
        if (status == TouchScreenKeyboard::Status::Canceled) m_wasCanceled = true;
        DeactivateInputField();
        // Gives up the selection, so that choosing the field again raises OnSelect and can reopen
        // it. Left alone while a selection change is already running.
        if (EventSystem* es = EventSystem::Current())
            if (es->CurrentSelectedGameObject() == GetSceneObject() && !es->AlreadySelecting())
                es->SetSelectedGameObject(nullptr);
        return;
    }
    ReadKeyboard();
}

}  // namespace Engine
