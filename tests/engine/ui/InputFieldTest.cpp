// Input field: hardware typing and editing keys, selection by drag, validation callbacks, the
// character limit, multi-line entry, the on-screen keyboard, and the typed text on screen.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/EventSystem.hpp"
#include "engine/UI/Font.hpp"
#include "engine/UI/Image.hpp"
#include "engine/UI/ImageCodec.hpp"
#include "engine/UI/InputField.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Renderer.hpp"
#include "engine/UI/Screen.hpp"
#include "engine/UI/Text.hpp"
#include "support/TestSupport.hpp"

namespace {

using namespace Engine;

// A 400 x 40 field at the screen's bottom-left; its text, size 20 in the fixed font, fills
// it from the left, so the letters a-h are 10 pixels each and letter i starts at x = 10 i.
struct InputFixture : ::testing::Test {
    Loop loop;
    std::shared_ptr<SceneObject> canvas;
    InputField* field = nullptr;
    Text* text = nullptr;
    Text* placeholder = nullptr;
    std::shared_ptr<Font> font = std::make_shared<FixedFont>();
    std::vector<std::string> changes, ends, errors;
    int logHandle = 0;

    InputFixture() {
        Screen::SetSize(400, 200);
        PointerDriver::Clear();
        HardwareKeyboard::Clear();
        TouchScreenKeyboard::ResetForTests();
        TouchScreenKeyboard::SetSupported(false);
        logHandle = Log::AddMainThreadListener([this](const LogEntry& e) {
            if (e.type == LogType::Error) errors.push_back(e.message);
        });
        canvas = SceneObject::Create("canvas");
        canvas->AddComponent<RectTransform>();
        canvas->AddComponent<Canvas>();
        canvas->AddComponent<GraphicRaycaster>();
        SceneObject::Create("es")->AddComponent<EventSystem>();
        auto o = SceneObject::Create("field", canvas.get());
        auto* rt = o->AddComponent<RectTransform>();
        rt->SetAnchorMin({0, 0});
        rt->SetAnchorMax({0, 0});
        rt->SetPivot({0, 0});
        rt->SetSizeDelta({400, 40});
        rt->SetAnchoredPosition({0, 0});
        o->AddComponent<Image>()->SetColor({0, 0, 0.5f, 1});
        text = MakeText(o.get(), "Text");
        placeholder = MakeText(o.get(), "Placeholder");
        placeholder->SetText("Enter...");
        field = o->AddComponent<InputField>();
        field->SetTextComponent(text);
        field->SetPlaceholder(placeholder);
        field->OnValueChanged().AddListener([this](const std::string& s) { changes.push_back(s); });
        field->OnEndEdit().AddListener([this](const std::string& s) { ends.push_back(s); });
    }
    ~InputFixture() override {
        // A focused field ends its edit when it goes: while the vectors it reports to live.
        DestroyImmediate(canvas.get());
        Log::RemoveListener(logHandle);
        PointerDriver::Clear();
        HardwareKeyboard::Clear();
        TouchScreenKeyboard::ResetForTests();
        Screen::ResetForTests();
    }
    Text* MakeText(SceneObject* parent, const char* name) {
        auto o = SceneObject::Create(name, parent);
        auto* rt = o->AddComponent<RectTransform>();
        rt->SetAnchorMin({0, 0});
        rt->SetAnchorMax({1, 1});
        rt->SetSizeDelta({0, 0});
        rt->SetAnchoredPosition({0, 0});
        auto* t = o->AddComponent<Text>();
        t->SetFont(font);
        t->SetFontSize(20);
        t->SetRaycastTarget(false);
        return t;
    }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) loop.Step(1.0 / 60);
    }
    static std::unique_ptr<PointerEventData> DragEvent(Vector2 at) {
        auto e = std::make_unique<PointerEventData>(EventSystem::Current());
        e->position = at;
        e->dragging = true;
        return e;
    }
    void Focus() {
        PointerDriver::Tap({390, 20});
        Run(3);
        ASSERT_TRUE(field->IsFocused());
    }
    void Type(std::string_view s) {
        HardwareKeyboard::Type(s);
        Run(1);
    }
    void Key(KeyStroke k, int mods = ModNone) {
        HardwareKeyboard::Press(k, mods);
        Run(1);
    }
};

TEST_F(InputFixture, TypingAndEditingKeys) {
    EXPECT_TRUE(placeholder->Enabled());
    Type("ignored");  // not focused: the strokes wait and are dropped when focus comes
    Focus();
    EXPECT_EQ(field->GetText(), "");
    Type("hello");
    EXPECT_EQ(field->GetText(), "hello");
    EXPECT_EQ(text->GetText(), "hello");
    EXPECT_FALSE(placeholder->Enabled());
    EXPECT_EQ(field->CaretPosition(), 5);
    struct Step {
        KeyStroke key;
        int mods;
        const char* type;  // typed after the key when not null
        const char* text;
        int anchor, focus;
    };
    const Step steps[] = {
        {KeyStroke::LeftArrow, ModNone, nullptr, "hello", 4, 4},
        {KeyStroke::LeftArrow, ModNone, nullptr, "hello", 3, 3},
        {KeyStroke::Backspace, ModNone, nullptr, "helo", 2, 2},
        {KeyStroke::Delete, ModNone, nullptr, "heo", 2, 2},
        {KeyStroke::Home, ModNone, "X", "Xheo", 1, 1},
        {KeyStroke::End, ModShift, nullptr, "Xheo", 1, 4},  // shift extends
        {KeyStroke::Character, ModNone, "Z", "XZ", 2, 2},   // typing replaces the selection
        {KeyStroke::LeftArrow, ModShift, nullptr, "XZ", 2, 1},
        {KeyStroke::RightArrow, ModNone, nullptr, "XZ", 2, 2},  // collapses to the right end
        {KeyStroke::Character, ModControl, nullptr, "XZ", 0, 2},
        {KeyStroke::Backspace, ModNone, nullptr, "", 0, 0},
        {KeyStroke::Backspace, ModNone, nullptr, "", 0, 0},  // nothing left: no change
    };
    for (const Step& s : steps) {
        if (s.key == KeyStroke::Character && s.mods == ModControl) {
            HardwareKeyboard::Type("a", ModControl);
            Run(1);
        } else if (s.key != KeyStroke::Character) {
            Key(s.key, s.mods);
        }
        if (s.type) Type(s.type);
        EXPECT_EQ(field->GetText(), s.text) << s.text;
        EXPECT_EQ(field->SelectionAnchorPosition(), s.anchor) << s.text;
        EXPECT_EQ(field->SelectionFocusPosition(), s.focus) << s.text;
    }
    EXPECT_TRUE(placeholder->Enabled());
    const std::vector<std::string> heard = {"h",    "he",  "hel",  "hell", "hello",
                                            "helo", "heo", "Xheo", "XZ",   ""};
    EXPECT_EQ(changes, heard);

    // Return ends a single-line edit; Escape ends one and puts the text back.
    Type("kept");
    Key(KeyStroke::Return);
    EXPECT_FALSE(field->IsFocused());
    EXPECT_EQ(ends, (std::vector<std::string>{"kept"}));
    Focus();
    Type("+more");
    Key(KeyStroke::Escape);
    EXPECT_FALSE(field->IsFocused());
    EXPECT_EQ(field->GetText(), "kept");
    EXPECT_EQ(ends.back(), "kept");
}

TEST_F(InputFixture, DragSelectsAndAPressPlacesTheCaret) {
    field->SetText("abcdefgh");
    Focus();
    PointerDriver::Press({22, 20});  // nearer the left edge of "c"
    Run(1);
    EXPECT_EQ(field->CaretPosition(), 2);
    PointerDriver::MoveTo({44, 20});
    Run(1);
    PointerDriver::MoveTo({67, 20});  // nearer the right edge of "g"
    Run(1);
    PointerDriver::Release();
    Run(1);
    EXPECT_EQ(field->SelectionAnchorPosition(), 2);
    EXPECT_EQ(field->SelectionFocusPosition(), 7);
    EXPECT_EQ(field->SelectedText(), "cdefg");
    Type("X");
    EXPECT_EQ(field->GetText(), "abXh");
    PointerDriver::Press({300, 20});  // past the end
    Run(1);
    PointerDriver::Release();
    Run(1);
    EXPECT_EQ(field->CaretPosition(), 4);

    // A drag over a field that is not being edited leaves its caret where it was.
    field->DeactivateInputField();
    Run(1);
    field->SetCaretPosition(1);
    field->OnBeginDrag(*DragEvent({12, 20}));
    field->OnDrag(*DragEvent({60, 20}));
    field->OnEndDrag(*DragEvent({60, 20}));
    EXPECT_FALSE(field->HasSelection());
    EXPECT_EQ(field->CaretPosition(), 1);

    // With an on-screen keyboard that shows its own input line, pointer steps do not edit.
    TouchScreenKeyboard::SetSupported(true);
    Focus();
    field->SetCaretPosition(1);
    PointerDriver::Drag({12, 20}, {35, 20}, 3);
    Run(6);
    EXPECT_FALSE(field->HasSelection());
    EXPECT_EQ(field->CaretPosition(), 1);
}

TEST_F(InputFixture, ValidateCallbackRejectsReplacesAndSurvivesAThrow) {
    std::vector<int> indices;
    field->SetOnValidateInput([&](const std::string& soFar, int index, char32_t c) -> char32_t {
        indices.push_back(index);
        if (c >= U'0' && c <= U'9') return 0;
        if (c == U'!') throw std::runtime_error("no shouting");
        return c >= U'a' && c <= U'z' ? c - 32 : c;
    });
    Focus();
    Type("a1b!c");
    EXPECT_EQ(field->GetText(), "ABC");
    EXPECT_EQ(indices, (std::vector<int>{0, 1, 1, 2, 2}));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("no shouting"), std::string::npos);
    // Set by code, the text goes through the same filter.
    field->SetText("x9y");
    EXPECT_EQ(field->GetText(), "XY");

    // The content types' own validation when there is no callback.
    field->SetOnValidateInput(nullptr);
    struct Case {
        InputField::ContentType type;
        const char* typed;
        const char* result;
    };
    const Case cases[] = {
        {InputField::ContentType::IntegerNumber, "-12-3a4", "-1234"},
        {InputField::ContentType::DecimalNumber, "1.2.3,4", "1.234"},
        {InputField::ContentType::Alphanumeric, "a b_9Z", "ab9Z"},
        {InputField::ContentType::Name, "john  o'neil", "John O'neil"},
        {InputField::ContentType::EmailAddress, "a..b@c@d.e", "a.b@cd.e"},
        {InputField::ContentType::Pin, "12ab34", "1234"},
    };
    for (const Case& c : cases) {
        field->SetContentType(c.type);
        field->SetText("");
        Focus();
        Type(c.typed);
        EXPECT_EQ(field->GetText(), c.result) << c.typed;
        field->DeactivateInputField();
    }
    field->SetContentType(InputField::ContentType::Password);
    field->SetText("secret");
    EXPECT_EQ(text->GetText(), "******");
}

TEST_F(InputFixture, CharacterLimitForEveryWayIn) {
    field->SetCharacterLimit(5);
    Focus();
    Type("abcdefg");
    EXPECT_EQ(field->GetText(), "abcde");
    Key(KeyStroke::Backspace);
    Type("\xF0\x9F\x98\x80");  // two UTF-16 units: over the limit
    EXPECT_EQ(field->GetText(), "abcd");
    Key(KeyStroke::Backspace);
    Type("\xF0\x9F\x98\x80");
    EXPECT_EQ(field->GetText(), "abc\xF0\x9F\x98\x80");
    field->SetText("123456789");
    EXPECT_EQ(field->GetText(), "12345");
    field->SetCharacterLimit(3);
    EXPECT_EQ(field->GetText(), "123");

    field->DeactivateInputField();
    TouchScreenKeyboard::SetSupported(true);
    Focus();
    auto k = TouchScreenKeyboard::Current();
    ASSERT_TRUE(k);
    k->UserSetText("abcdef", {6, 0});
    Run(1);
    EXPECT_EQ(field->GetText(), "abc");
    EXPECT_EQ(k->Text(), "abc");  // the field writes the cut text back
}

TEST_F(InputFixture, MultiLineEntry) {
    field->SetLineType(InputField::LineType::MultiLineNewline);
    Focus();
    Type("ab");
    Key(KeyStroke::Return);
    Type("cd");
    EXPECT_EQ(field->GetText(), "ab\ncd");
    EXPECT_TRUE(field->IsFocused());
    Key(KeyStroke::UpArrow);  // same column, line above
    EXPECT_EQ(field->CaretPosition(), 2);
    Key(KeyStroke::DownArrow);
    EXPECT_EQ(field->CaretPosition(), 5);
    Key(KeyStroke::UpArrow);
    Key(KeyStroke::UpArrow);  // from the first line: the start
    EXPECT_EQ(field->CaretPosition(), 0);

    field->SetLineType(InputField::LineType::MultiLineSubmit);
    Key(KeyStroke::Return);  // submits
    EXPECT_FALSE(field->IsFocused());
    EXPECT_EQ(ends, (std::vector<std::string>{"ab\ncd"}));

    field->SetLineType(InputField::LineType::SingleLine);
    field->SetText("one\ntwo\tthree");
    EXPECT_EQ(field->GetText(), "onetwothree");
}

TEST_F(InputFixture, OnScreenKeyboardTextSelectionAndStatus) {
    TouchScreenKeyboard::SetSupported(true);
    TouchScreenKeyboard::SetArea({0, 0, 400, 120});
    field->SetText("hey");
    changes.clear();
    EXPECT_FALSE(TouchScreenKeyboard::Visible());
    Focus();
    auto k = TouchScreenKeyboard::Current();
    ASSERT_TRUE(k);
    EXPECT_EQ(field->GetTouchScreenKeyboard(), k.get());
    EXPECT_TRUE(TouchScreenKeyboard::Visible());
    EXPECT_EQ(TouchScreenKeyboard::Area().height, 120);
    EXPECT_EQ(k->Text(), "hey");

    k->UserType(" you");
    Run(1);
    EXPECT_EQ(field->GetText(), "hey you");
    EXPECT_EQ(changes, (std::vector<std::string>{"hey you"}));
    k->UserSelect({4, 3});  // the user's selection reaches the field
    Run(1);
    EXPECT_EQ(field->SelectionAnchorPosition(), 4);
    EXPECT_EQ(field->SelectionFocusPosition(), 7);
    EXPECT_EQ(field->SelectedText(), "you");
    field->SelectAll();  // and the field's reaches the keyboard
    EXPECT_EQ(k->Selection(), (RangeInt{0, 7}));

    k->UserFinish(TouchScreenKeyboard::Status::Done);
    Run(1);
    EXPECT_FALSE(field->IsFocused());
    EXPECT_EQ(ends, (std::vector<std::string>{"hey you"}));
    EXPECT_FALSE(k->Active());
    EXPECT_FALSE(TouchScreenKeyboard::Visible());
    EXPECT_EQ(TouchScreenKeyboard::Area().height, 0);

    // Canceled: the text the edit began with comes back.
    Focus();
    k = TouchScreenKeyboard::Current();
    k->UserType("!!");
    Run(1);
    EXPECT_EQ(field->GetText(), "hey you!!");
    k->UserFinish(TouchScreenKeyboard::Status::Canceled);
    Run(1);
    EXPECT_EQ(field->GetText(), "hey you");
    EXPECT_TRUE(field->WasCanceled());

    // Lost focus keeps the text; destroying the field closes its keyboard.
    Focus();
    k = TouchScreenKeyboard::Current();
    k->UserType("?");
    k->UserFinish(TouchScreenKeyboard::Status::LostFocus);
    Run(1);
    EXPECT_EQ(field->GetText(), "hey you?");
    Focus();
    ASSERT_TRUE(TouchScreenKeyboard::Current());
    DestroyImmediate(field->GetSceneObject());
    EXPECT_FALSE(TouchScreenKeyboard::Current());
    Run(2);
}

TEST_F(InputFixture, TypedTextShowsInTheField) {
    text->SetColor(Color::White());
    Focus();
    Type("Hello");
    Run(1);
    QvnTest::TempDir dir("inputshot");
    const auto path = (dir / "field.png").string();
    ASSERT_EQ(ScreenCapture::CaptureScreenshot(path), "");
    auto img = ImageCodec::DecodeFile(path);
    ASSERT_TRUE(img);
    // "Hello" at size 20: advances 10, 10, 5, 5, 10 pixels; ink over the line's 20 pixels
    // from the field's top. Rows count up from the screen's bottom, as texture rows do.
    auto at = [&](int x, int yFromFieldTop) { return img->At(x, 40 - yFromFieldTop); };
    EXPECT_EQ(at(5, 8), (Color32{255, 255, 255, 255}));   // "H"
    EXPECT_EQ(at(37, 8), (Color32{255, 255, 255, 255}));  // "o"
    // The field's blue, tinted while the field is selected.
    const Color32 fieldBlue = at(300, 8);
    EXPECT_EQ(fieldBlue.r, 0);
    EXPECT_GT(fieldBlue.b, 100);
    EXPECT_EQ(at(45, 8), fieldBlue);                        // past the text
    EXPECT_EQ(at(5, 30), fieldBlue);                        // below the line
    EXPECT_EQ(img->At(200, 100), (Color32{0, 0, 0, 255}));  // outside the field
    EXPECT_EQ(at(40, 8), (Color32{50, 50, 50, 255}));       // the caret after the text

    // A selection shows under the text: in the gap of a space it tints the field.
    Type(" x");
    HardwareKeyboard::Type("a", ModControl);
    Run(2);
    ASSERT_EQ(ScreenCapture::CaptureScreenshot(path), "");
    img = ImageCodec::DecodeFile(path);
    ASSERT_TRUE(img);
    const Color32 gap = at(42, 8);
    EXPECT_GT(gap.r, 100);
    EXPECT_LT(gap.r, 160);
    EXPECT_GT(gap.b, 200);
    EXPECT_EQ(at(47, 8), (Color32{255, 255, 255, 255}));  // "x" over it
    field->DeactivateInputField();
    Run(2);
    ASSERT_EQ(ScreenCapture::CaptureScreenshot(path), "");
    img = ImageCodec::DecodeFile(path);
    ASSERT_TRUE(img);
    EXPECT_EQ(at(42, 8).r, 0);  // no selection without focus
}

}  // namespace
