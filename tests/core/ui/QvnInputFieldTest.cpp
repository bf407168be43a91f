// The framework's input field (filter hook, select-all on the next frame, right-to-left set-up
// on wake), its scaler, and the keyboard-height listener on the Java-bridge stand-in.
#include <gtest/gtest.h>

#include <cmath>

#include "RtlTestSupport.hpp"
#include "core/Runtime/UI/Component/InputField/ChatViewAdaptMobileKeyBoard.hpp"
#include "core/Runtime/UI/Component/InputField/QvnInputField.hpp"
#include "core/Runtime/UI/Component/InputField/QvnInputFieldScaler.hpp"
#include "core/Runtime/UI/Component/Text/QvnText.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/EventSystem.hpp"
#include "engine/UI/Image.hpp"
#include "engine/UI/Keyboard.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Screen.hpp"
#include "engine/UI/ScrollRect.hpp"
#include "support/phone/PlayerViewFakes.hpp"

namespace QvnRtlTest {
namespace {

using Engine::SceneObject;
using Qvn::UI::QvnInputField;
using Qvn::UI::QvnText;

// The fixture has no SetUp: each test calls Build with its language, because the field reads the
// language as it wakes. Members die in reverse order, so the scene objects go before the language
// and the loop they run in.
class QvnInputFieldTest : public ::testing::Test {
protected:
    void Build(const std::string& language) {
        m_lang = std::make_unique<ScopedLanguage>(language);
        Engine::Screen::SetSize(1080, 2400);
        Engine::TouchScreenKeyboard::ResetForTests();
        Engine::TouchScreenKeyboard::SetSupported(true);
        m_canvas = SceneObject::Create("canvas");
        m_canvas->AddComponent<Engine::RectTransform>();
        m_canvas->AddComponent<Engine::Canvas>();
        m_events = SceneObject::Create("events");
        m_events->AddComponent<Engine::EventSystem>();
        m_object = SceneObject::Create("field", m_canvas.get());
        // Kept inactive until the last line, since an active object would wake the field before
        // its two labels are set, and the wake is what prepares them for right-to-left text.
        m_object->SetActive(false);
        m_object->AddComponent<Engine::RectTransform>()->SetSizeDelta({400, 40});
        auto label = [&](const char* name) {
            auto o = SceneObject::Create(name, m_object.get());
            o->AddComponent<Engine::RectTransform>();
            auto* t = o->AddComponent<QvnText>();
            t->SetFont(std::make_shared<Engine::FixedFont>());
            return t;
        };
        m_text = label("Text");
        m_placeholder = label("Placeholder");
        m_field = m_object->AddComponent<QvnInputField>();
        m_field->SetTextComponent(m_text);
        m_field->SetPlaceholder(m_placeholder);
        m_object->SetActive(true);
    }
    // Runs after a failed test too, hence the null checks. Destroying the canvas takes the field
    // and its labels along; the keyboard, the Java bridge and the screen are static state that
    // would otherwise reach the next test.
    void TearDown() override {
        if (m_canvas) Engine::DestroyImmediate(m_canvas.get());
        if (m_events) Engine::DestroyImmediate(m_events.get());
        Engine::TouchScreenKeyboard::ResetForTests();
        Engine::JavaBridge::Clear();
        Engine::Screen::ResetForTests();
    }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) m_loop.Step(1.0 / 60);
    }
    void Focus() {
        m_field->ActivateInputField();
        Run(2);
        ASSERT_TRUE(m_field->IsFocused());
    }

    Engine::Loop m_loop;
    std::unique_ptr<ScopedLanguage> m_lang;
    std::shared_ptr<SceneObject> m_canvas, m_events, m_object;
    QvnText *m_text = nullptr, *m_placeholder = nullptr;
    QvnInputField* m_field = nullptr;
};

TEST_F(QvnInputFieldTest, FilterSelectAllAndPopup) {
    Build("en");
    struct Case {
        std::string answer;
        char32_t want;
    };
    // The filter answers with a string, the field takes one character: the first code point of the
    // answer. An empty answer gives U+0000, XY gives X, and é! gives the whole é although it is
    // two bytes in UTF-8.
    const Case cases[] = {{"", U'\0'}, {"XY", U'X'}, {"é!", U'é'}, {"a", U'a'}};
    for (const auto& c : cases) {
        std::string seenText, seenAdded;
        int seenIndex = -1;
        // The handler deals in UTF-8 strings, while GetOnValidateInput returns a wrapper that
        // takes and returns one char32_t, so U+00FC must arrive here as the two-byte string ü.
        m_field->SetOnValidateInput([&](const std::string& text, int index, const std::string& added) {
            seenText = text;
            seenIndex = index;
            seenAdded = added;
            return c.answer;
        });
        EXPECT_EQ(m_field->GetOnValidateInput()("abc", 2, U'ü'), c.want) << c.answer;
        EXPECT_EQ(seenText, "abc");
        EXPECT_EQ(seenIndex, 2);
        EXPECT_EQ(seenAdded, "ü");
    }
    // With no handler the wrapper must still be callable and hand the character back. The reset
    // also drops the last lambda, whose captured locals ended with the loop body.
    m_field->SetOnValidateInput(nullptr);
    EXPECT_EQ(m_field->GetOnValidateInput()("abc", 0, U'q'), U'q');  // as typed

    m_field->SetText("hello");
    m_field->SelectAllFlag = true;
    int popups = 0;
    m_field->OnKeyboardPopup.Add([&] { ++popups; });
    Focus();
    EXPECT_EQ(popups, 1);  // the activation selected the field
    auto keyboard = Engine::TouchScreenKeyboard::Current();
    ASSERT_TRUE(keyboard);
    // Collapses the selection to the end of hello: start 5, length 0. Focus may have selected
    // everything already, so only this makes the later range of 0 to 5 proof of the second
    // OnSelect.
    keyboard->SetSelection({5, 0});
    Engine::BaseEventData e(nullptr);
    m_field->OnSelect(e);
    EXPECT_EQ(popups, 2);
    Run(1);  // applied at the next late update
    EXPECT_EQ(keyboard->Selection(), (Engine::RangeInt{0, 5}));
    // Emoji leave the keyboard's text.
    keyboard->SetText("ok \xF0\x9F\x98\x80!");
    // The bytes F0 9F 98 80 are one emoji, U+1F600. It goes as a whole, while the space before it
    // and the exclamation mark after it stay, which leaves four characters.
    m_field->CheckKeyboardTextValid();
    EXPECT_EQ(keyboard->Text(), "ok !");
}

TEST_F(QvnInputFieldTest, RightToLeftSetUpOnWakeUnderArabic) {
    Build("ar");
    // Build is the step under test: nothing after it touches the labels and no frame has run, so
    // all four values come from the wake.
    EXPECT_TRUE(m_text->SupportRTL());
    EXPECT_TRUE(m_placeholder->SupportRTL());
    EXPECT_EQ(m_text->Alignment(), Engine::TextAnchor::UpperRight);
    EXPECT_EQ(m_placeholder->Alignment(), Engine::TextAnchor::UpperRight);
}

TEST_F(QvnInputFieldTest, KeyboardHeightIsReportedOncePerChange) {
    Build("en");
    Engine::JavaBridge::Clear();
    const auto refs = DemoPhone::JavaFakes::InstallPlayer();
    const auto view = TestPhone::PlayerViewFakes::InstallPlayerView(refs, 1080, 2400);
    auto o = SceneObject::Create("adapt");
    o->SetActive(false);
    auto* adapt = o->AddComponent<Qvn::UI::ChatViewAdaptMobileKeyBoard>();
    adapt->inputField = m_field;
    std::vector<float> heights;
    adapt->OnKeyboardHeightChanged = [&](float h) { heights.push_back(h); };
    o->SetActive(true);
    TestPhone::PlayerViewFakes::SetVisibleFrameHeight(1500);
    TestPhone::PlayerViewFakes::SetSoftInputDialog(view, 100);
    Focus();
    // The height holds still over these frames, so a listener that reported on every frame would
    // push 1000 repeatedly.
    Run(3);
    EXPECT_EQ(heights, (std::vector<float>{1000}));  // 900 below the frame, 100 of input dialog
    // With false the dialog's 100 is left out: 2400 - 1500 = 900.
    EXPECT_EQ(adapt->GetKeyboardHeightAndroid(false), 900);
    TestPhone::PlayerViewFakes::SetVisibleFrameHeight(1400);
    Run(3);
    EXPECT_EQ(heights, (std::vector<float>{1000, 1100}));
    m_field->DeactivateInputField();
    Run(2);
    EXPECT_FLOAT_EQ(adapt->KeyboardHeight(), 0);  // back to 0 without an event
    EXPECT_EQ(heights.size(), 2u);
    // This object is not under the canvas, so TearDown would not destroy it. It has to go before
    // the count, because handles the listener holds are released with it at the latest.
    Engine::DestroyImmediate(o.get());
    EXPECT_EQ(Engine::JavaBridge::LiveHandles(), 0);
}

TEST_F(QvnInputFieldTest, WithoutThePlayerViewTheHeightIsZeroWithAnErrorLine) {
    Build("en");
    Engine::JavaBridge::Clear();  // no player class: Start fails, the engine logs it
    std::vector<std::string> errors;
    const int h = Engine::Log::AddThreadedListener([&](const Engine::LogEntry& e) {
        if (e.type == Engine::LogType::Error) errors.push_back(e.message);
    });
    auto o = SceneObject::Create("adapt");
    auto* adapt = o->AddComponent<Qvn::UI::ChatViewAdaptMobileKeyBoard>();
    adapt->inputField = m_field;
    Run(1);
    EXPECT_EQ(adapt->GetKeyboardHeightAndroid(true), 0);
    EXPECT_EQ(adapt->GetKeyboardHeightAndroid(false), 0);
    Engine::Log::RemoveListener(h);
    int viewErrors = 0;
    // Counts just the lines about the view, each match adding 1 to the sum. The error from the
    // failed Start is in the list too and must not be counted.
    for (const auto& e : errors) viewErrors += e.find("player's view was not found") != std::string::npos;
    EXPECT_EQ(viewErrors, 2);  // one per measurement
    Engine::DestroyImmediate(o.get());
}

TEST(QvnInputFieldScalerTest, GrowsWithItsTextWithAndWithoutFixedWidth) {
    Engine::Loop loop;
    ScopedLanguage lang("en");
    for (bool fixed : {true, false}) {
        auto canvas = Engine::SceneObject::Create("canvas");
        canvas->AddComponent<Engine::RectTransform>();
        canvas->AddComponent<Engine::Canvas>();
        auto o = Engine::SceneObject::Create("field", canvas.get());
        o->SetActive(false);
        auto* rt = o->AddComponent<Engine::RectTransform>();
        // Both anchors at one point make the size delta the field's size, 100 x 12. The label's
        // anchors span the whole field instead, so the text's wrap width follows the field.
        rt->SetAnchorMin({0.5f, 0.5f});
        rt->SetAnchorMax({0.5f, 0.5f});
        rt->SetSizeDelta({100, 12});
        auto label = Engine::SceneObject::Create("Text", o.get());
        auto* lrt = label->AddComponent<Engine::RectTransform>();
        lrt->SetAnchorMin({0, 0});
        lrt->SetAnchorMax({1, 1});
        lrt->SetSizeDelta({0, 0});
        auto* text = label->AddComponent<Engine::Text>();
        text->SetFont(std::make_shared<Engine::FixedFont>());
        auto* field = o->AddComponent<Engine::InputField>();
        field->SetTextComponent(text);
        auto* scaler = o->AddComponent<Qvn::UI::QvnInputFieldScaler>();
        // Set while the object is inactive, because the scaler applies the font size and picks the
        // line type as it wakes, which is checked before any text is set.
        scaler->fontSize = 10;
        scaler->fixedWidth = fixed;
        o->SetActive(true);
        EXPECT_EQ(text->FontSize(), 10);
        EXPECT_EQ(field->GetLineType(), fixed ? Engine::InputField::LineType::MultiLineNewline
                                              : Engine::InputField::LineType::SingleLine);
        std::vector<float> heights, widths;
        // At size 10 the fixed font gives each letter a 5 px: 20 px for the first text, 100 px
        // plus spaces for the second and 200 px plus spaces for the third. So only the first fits
        // the 100 px.
        for (const char* t :
             {"aaaa", "aaaa aaaa aaaa aaaa aaaa", "aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa aaaa"}) {
            field->SetText(t);
            // Read with no loop step after SetText, so the scaler has to resize within that call.
            heights.push_back(rt->GetRect().height);
            widths.push_back(rt->GetRect().width);
        }
        if (fixed) {
            EXPECT_EQ(widths, (std::vector<float>{100, 100, 100}));
            EXPECT_LT(heights[0], heights[1]);  // line by line
            EXPECT_LT(heights[1], heights[2]);
        } else {
            EXPECT_EQ(widths[0], 100);  // never below the width it woke with
            EXPECT_GT(widths[2], widths[1]);
            EXPECT_EQ(heights[0], heights[2]);  // one line
        }
        Engine::DestroyImmediate(canvas.get());
    }
}

TEST(QvnInputFieldDrag, DragsOnTheFieldAreHandedToTheScrollView) {
    Engine::Loop loop;
    ScopedLanguage lang("en");
    Engine::Screen::SetSize(400, 400);
    Engine::PointerDriver::Clear();
    auto canvas = Engine::SceneObject::Create("canvas");
    canvas->AddComponent<Engine::RectTransform>();
    canvas->AddComponent<Engine::Canvas>();
    canvas->AddComponent<Engine::GraphicRaycaster>();
    auto events = Engine::SceneObject::Create("es");
    events->AddComponent<Engine::EventSystem>();
    auto view = Engine::SceneObject::Create("scroll", canvas.get());
    auto* vrt = view->AddComponent<Engine::RectTransform>();
    // The view covers 0 to 200 in both directions, from the bottom left. The content is 1000 high
    // and hangs from the view's top edge, so it has 800 px to travel and the 60 px drag is not cut
    // off by a limit.
    vrt->SetAnchorMin({0, 0});
    vrt->SetAnchorMax({0, 0});
    vrt->SetPivot({0, 0});
    vrt->SetSizeDelta({200, 200});
    view->AddComponent<Engine::Image>();
    auto content = Engine::SceneObject::Create("content", view.get());
    auto* crt = content->AddComponent<Engine::RectTransform>();
    crt->SetAnchorMin({0, 1});
    crt->SetAnchorMax({0, 1});
    crt->SetPivot({0, 1});
    crt->SetSizeDelta({200, 1000});
    auto* scroll = view->AddComponent<Engine::ScrollRect>();
    scroll->SetContent(crt);
    scroll->SetHorizontal(false);
    auto fieldObject = Engine::SceneObject::Create("field", content.get());
    auto* frt = fieldObject->AddComponent<Engine::RectTransform>();
    frt->SetAnchorMin({0, 1});
    frt->SetAnchorMax({1, 1});
    frt->SetPivot({0, 1});
    // As wide as the content and 150 high at its top, so it covers y 50 to 200 and the press at
    // (100, 150) lies on it.
    frt->SetSizeDelta({0, 150});
    fieldObject->AddComponent<Engine::Image>();
    auto textObject = Engine::SceneObject::Create("Text", fieldObject.get());
    auto* trt = textObject->AddComponent<Engine::RectTransform>();
    trt->SetAnchorMin({0, 0});
    trt->SetAnchorMax({1, 1});
    trt->SetSizeDelta({0, 0});
    auto* text = textObject->AddComponent<Engine::Text>();
    text->SetFont(std::make_shared<Engine::FixedFont>());
    text->SetRaycastTarget(false);
    auto* field = fieldObject->AddComponent<QvnInputField>();
    field->SetTextComponent(text);
    field->scrollRect = scroll;
    field->SetText("some text");
    // The field's own drag handlers, as the event system calls them for a drag that starts on it.
    auto drag = [&] {
        // The drag runs twice and is judged by the end position, so each run starts again from 0;
        // otherwise the second would begin at the first one's 60.
        crt->SetAnchoredPosition({0, 0});
        loop.Step(1.0 / 60);
        Engine::PointerEventData e(nullptr);
        e.button = Engine::PointerEventData::InputButton::Left;
        e.position = e.pressPosition = {100, 150};
        e.dragging = true;
        field->OnBeginDrag(e);
        e.position = {100, 210};
        field->OnDrag(e);
        const float moved = crt->AnchoredPosition().y;
        field->OnEndDrag(e);
        return moved;
    };
    EXPECT_FLOAT_EQ(drag(), 60);  // the content follows the pointer up
    field->scrollRect = nullptr;
    EXPECT_FLOAT_EQ(drag(), 0);
    Engine::DestroyImmediate(canvas.get());
    Engine::DestroyImmediate(events.get());
    Engine::PointerDriver::Clear();
    Engine::Screen::ResetForTests();
}

}  // namespace
}  // namespace QvnRtlTest
