#pragma once
// The text input field: a selectable that edits a text shown by its text component.
//
// Positions (caret, selection anchor and focus, the validate callback's index, the
// character limit) count UTF-16 units. Focus: a click or a selection activates the field at
// its next late update (and opens the on-screen keyboard where one is supported); a
// deselection, Return in a single-line field, Escape (which restores the text the edit
// started with) or the keyboard leaving its visible status deactivates it and raises the
// end-edit event. While focused:
//   - hardware strokes are taken in Update: characters, backspace, delete, arrows (shift
//     extends the selection, control jumps words), home, end, enter (a new line in a
//     multi-line field that takes new lines), escape, control+A;
//   - an open on-screen keyboard is read in LateUpdate: its text, taken character by
//     character through validation and the limit, and its selection; the field writes its
//     own text and selection back whenever they differ;
//   - pointer down places the caret and a drag moves the selection's focus, where the text
//     is edited in place (no on-screen keyboard, or one that hides its own input line).
// Every typed character passes the validate callback (or the content type's validation)
// and the character limit. A callback answering U+0000 rejects the character; a callback
// that throws is logged and its character rejected. Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "engine/UI/Keyboard.hpp"
#include "engine/UI/Selectable.hpp"
#include "engine/UI/Text.hpp"

namespace Engine {

class InputField;

// The caret and selection of an input field, drawn under its text (a sibling placed over the
// text's rect): the selection as one quad per line, else, while the field is focused, the
// caret as a bar one line high. The headless caret does not blink.
class InputFieldCaret : public MaskableGraphic {
public:
    InputFieldCaret() = default;
    InputFieldCaret(const InputFieldCaret& other) : MaskableGraphic(other) {}
    Ref<InputField> field;

protected:
    void OnPopulateMesh(VertexHelper& vh) override;
};

class InputField : public Selectable,
                   public IPointerClickHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler {
public:
    enum class ContentType {
        Standard = 0,
        Autocorrected = 1,
        IntegerNumber = 2,
        DecimalNumber = 3,
        Alphanumeric = 4,
        Name = 5,
        EmailAddress = 6,
        Password = 7,
        Pin = 8,
        Custom = 9
    };
    enum class InputType { Standard = 0, AutoCorrect = 1, Password = 2 };
    enum class CharacterValidation {
        None = 0,
        Integer = 1,
        Decimal = 2,
        Alphanumeric = 3,
        Name = 4,
        EmailAddress = 5
    };
    enum class LineType { SingleLine = 0, MultiLineSubmit = 1, MultiLineNewline = 2 };
    enum class EditState { Continue = 0, Finish = 1 };
    // (text so far, insertion index in UTF-16 units, character) -> the character to insert,
    // or U+0000 to reject it.
    using OnValidateInput =
        std::function<char32_t(const std::string& text, int charIndex, char32_t addedChar)>;
    using SubmitEvent = UnityEvent<const std::string&>;
    using OnChangeEvent = UnityEvent<const std::string&>;

    InputField() = default;
    InputField(const InputField& other);
    ~InputField() override;

    const std::string& GetText() const { return m_textUtf8; }
    // Filtered as typed text is (single line: no new lines or tabs) and cut at the limit.
    void SetText(std::string_view value) { SetText(value, true); }
    void SetTextWithoutNotify(std::string_view value) { SetText(value, false); }

    Text* TextComponent() const { return m_textComponent.Get(); }
    void SetTextComponent(Text* text);
    Graphic* Placeholder() const { return m_placeholder.Get(); }
    void SetPlaceholder(Graphic* placeholder);

    ContentType GetContentType() const { return m_contentType; }
    // Sets the line type, input type, keyboard type and validation that go with it.
    void SetContentType(ContentType type);
    LineType GetLineType() const { return m_lineType; }
    void SetLineType(LineType type);
    bool MultiLine() const { return m_lineType != LineType::SingleLine; }
    InputType GetInputType() const { return m_inputType; }
    void SetInputType(InputType type);
    TouchScreenKeyboardType KeyboardType() const { return m_keyboardType; }
    void SetKeyboardType(TouchScreenKeyboardType type);
    CharacterValidation GetCharacterValidation() const { return m_characterValidation; }
    void SetCharacterValidation(CharacterValidation v);
    // 0: no limit.
    int CharacterLimit() const { return m_characterLimit; }
    void SetCharacterLimit(int limit);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool v) { m_readOnly = v; }
    char32_t AsteriskChar() const { return m_asteriskChar; }
    void SetAsteriskChar(char32_t c);
    bool ShouldHideMobileInput() const { return m_hideMobileInput; }
    void SetShouldHideMobileInput(bool v) { m_hideMobileInput = v; }
    bool ShouldActivateOnSelect() const { return m_shouldActivateOnSelect; }
    void SetShouldActivateOnSelect(bool v) { m_shouldActivateOnSelect = v; }

    const OnValidateInput& GetOnValidateInput() const { return m_onValidateInput; }
    void SetOnValidateInput(OnValidateInput fn) { m_onValidateInput = std::move(fn); }
    OnChangeEvent& OnValueChanged() { return *m_onValueChanged; }
    void SetOnValueChanged(std::shared_ptr<OnChangeEvent> e) {
        m_onValueChanged = e ? std::move(e) : std::make_shared<OnChangeEvent>();
    }
    std::shared_ptr<OnChangeEvent> OnValueChangedHolder() const { return m_onValueChanged; }
    SubmitEvent& OnEndEdit() { return *m_onEndEdit; }
    void SetOnEndEdit(std::shared_ptr<SubmitEvent> e) {
        m_onEndEdit = e ? std::move(e) : std::make_shared<SubmitEvent>();
    }
    std::shared_ptr<SubmitEvent> OnEndEditHolder() const { return m_onEndEdit; }

    int CaretPosition() const { return m_caretSelectPosition; }
    // Places the caret (an empty selection), clamped to the text.
    void SetCaretPosition(int pos);
    int SelectionAnchorPosition() const { return m_caretPosition; }
    void SetSelectionAnchorPosition(int pos);
    int SelectionFocusPosition() const { return m_caretSelectPosition; }
    void SetSelectionFocusPosition(int pos);
    // The selected part of the text, empty without a selection.
    std::string SelectedText() const;
    bool HasSelection() const { return m_caretPosition != m_caretSelectPosition; }

    bool IsFocused() const { return m_allowInput; }
    bool WasCanceled() const { return m_wasCanceled; }
    // Activation takes effect at the next late update.
    void ActivateInputField();
    void DeactivateInputField();
    void MoveTextStart(bool shift);
    void MoveTextEnd(bool shift);
    void SelectAll();
    Color CaretColor() const { return m_caretColor; }
    void SetCaretColor(Color c);
    Color SelectionColor() const { return m_selectionColor; }
    void SetSelectionColor(Color c);
    int CaretWidth() const { return m_caretWidth; }
    void SetCaretWidth(int w);
    // The caret and selection graphic (made when the field is enabled with a text component).
    InputFieldCaret* Caret() const { return m_caret.Get(); }
    // The open on-screen keyboard of this field, or nullptr.
    TouchScreenKeyboard* GetTouchScreenKeyboard() const { return m_keyboard.get(); }

    // The unit index nearest to a point of the text component's local space.
    int GetCharacterIndexFromPosition(Vector2 localPosition) const;

    void OnPointerDown(PointerEventData& e) override;
    void OnPointerClick(PointerEventData& e) override;
    void OnBeginDrag(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnEndDrag(PointerEventData& e) override;
    void OnSelect(BaseEventData& e) override;
    void OnDeselect(BaseEventData& e) override;

    // Applies one hardware stroke to the focused field.
    virtual EditState KeyPressed(const KeyEvent& e);

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Update() override;
    void LateUpdate() override;

    virtual bool MayDrag(const PointerEventData& e) const;
    // Validation of one character at a position; U+0000 rejects it.
    virtual char32_t Validate(const std::u16string& text, int pos, char32_t ch) const;
    // The text component and placeholder shown for the current text.
    virtual void UpdateLabel();
    void ActivateInputFieldInternal();
    // Whether pointer steps edit in place (no on-screen keyboard, or one hiding its input).
    bool InPlaceEditing() const { return !m_keyboard || m_hideMobileInput; }

private:
    void SetText(std::string_view value, bool notify);
    // The character through the callback or validation; U+0000 when rejected.
    char32_t Filter(const std::u16string& text, int pos, char32_t ch) const;
    void Append(char32_t ch);
    void Insert(char32_t ch);
    void DeleteSelection();
    void Backspace();
    void ForwardSpace();
    void MoveLeft(bool shift, bool ctrl);
    void MoveRight(bool shift, bool ctrl);
    void MoveLine(bool up, bool shift);
    void TextChanged(bool notify);
    void ClampPositions();
    void SyncKeyboard();
    void ReadKeyboard();
    void SetPositions(int anchor, int focus);
    void EnsureCaret();
    void MarkCaretDirty();
    friend class InputFieldCaret;
    const std::u16string& DisplayText() const;

    Ref<Text> m_textComponent;
    Ref<Graphic> m_placeholder;
    ContentType m_contentType = ContentType::Standard;
    InputType m_inputType = InputType::Standard;
    TouchScreenKeyboardType m_keyboardType = TouchScreenKeyboardType::Default;
    LineType m_lineType = LineType::SingleLine;
    CharacterValidation m_characterValidation = CharacterValidation::None;
    int m_characterLimit = 0;
    bool m_readOnly = false;
    char32_t m_asteriskChar = U'*';
    bool m_hideMobileInput = false;
    bool m_shouldActivateOnSelect = true;
    OnValidateInput m_onValidateInput;
    std::shared_ptr<OnChangeEvent> m_onValueChanged = std::make_shared<OnChangeEvent>();
    std::shared_ptr<SubmitEvent> m_onEndEdit = std::make_shared<SubmitEvent>();

    std::u16string m_text;
    std::string m_textUtf8;
    std::u16string m_originalText;
    mutable std::u16string m_display;
    int m_caretPosition = 0;        // selection anchor
    int m_caretSelectPosition = 0;  // selection focus (the caret)
    bool m_allowInput = false;
    bool m_shouldActivateNextUpdate = false;
    bool m_wasCanceled = false;
    bool m_updateDrag = false;
    std::shared_ptr<TouchScreenKeyboard> m_keyboard;
    Color m_caretColor{50 / 255.0f, 50 / 255.0f, 50 / 255.0f, 1};
    Color m_selectionColor{168 / 255.0f, 206 / 255.0f, 1, 192 / 255.0f};
    int m_caretWidth = 1;
    Ref<InputFieldCaret> m_caret;
};

}  // namespace Engine
