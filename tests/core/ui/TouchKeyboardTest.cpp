// The keyboard follower with the player view on the Java-bridge stand-in (a 2400-pixel screen
// whose visible frame shrinks to 1500 while the keyboard shows), and the screen capture with
// its JPEG checked by djpeg.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "RtlTestSupport.hpp"
#include "core/Runtime/UI/Component/Image/QvnImage.hpp"
#include "core/Runtime/UI/Component/Keyboard/QvnTouchKeyBoard.hpp"
#include "core/Runtime/UI/Component/Keyboard/UICapture.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/SystemInfo.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/EventSystem.hpp"
#include "engine/UI/Image.hpp"
#include "engine/UI/ImageCodec.hpp"
#include "engine/UI/Keyboard.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Renderer.hpp"
#include "engine/UI/Screen.hpp"
#include "support/phone/PlayerViewFakes.hpp"

namespace QvnRtlTest {
namespace {

using Engine::SceneObject;
using Engine::Vector2;
using Qvn::UI::QvnTouchKeyBoard;

// Checks a panel that follows the touch keyboard by opening and closing an input field on a
// hand-stepped loop, and a screen capture by decoding the file it saves. SetUp clears the static
// screen, keyboard and bridge state, installs the fake player, builds canvas, panel and field, and
// steps one frame; TearDown destroys the scene and clears the statics, which would otherwise leak
// into later tests. Tests choose a visible frame height and call Open, and the follower then moves
// or resizes the panel until Close. The capture test uses no fixture and builds its own loop,
// screen and data folder.
class TouchKeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Screen::SetSize(1080, 2400);
        Engine::TouchScreenKeyboard::ResetForTests();
        Engine::TouchScreenKeyboard::SetSupported(true);
        Engine::JavaBridge::Clear();
        m_refs = DemoPhone::JavaFakes::InstallPlayer();
        // Needs the activity references that InstallPlayer returned, so it must come second. The
        // size equals the Screen size set above, which keeps frame heights and canvas positions in
        // the same pixels.
        TestPhone::PlayerViewFakes::InstallPlayerView(m_refs, 1080, 2400);
        m_canvas = SceneObject::Create("canvas");
        m_canvas->AddComponent<Engine::RectTransform>();
        m_canvas->AddComponent<Engine::Canvas>();
        m_events = SceneObject::Create("events");
        m_events->AddComponent<Engine::EventSystem>();
        m_panel = SceneObject::Create("panel", m_canvas.get());
        auto* prt = m_panel->AddComponent<Engine::RectTransform>();
        prt->SetAnchorMin({0, 0});
        prt->SetAnchorMax({1, 0.5f});
        prt->SetOffsetMin({0, 200});
        // Set after the offset, so the tests start from a y of exactly 300 whatever the offset
        // change did to the position. For the same reason the resize test reads OffsetMin back
        // instead of assuming 200.
        prt->SetAnchoredPosition({0, 300});
        auto input = SceneObject::Create("input", m_panel.get());
        // Built inactive, so that the field and the follower first become active with the text
        // component and the panel already assigned.
        input->SetActive(false);
        input->AddComponent<Engine::RectTransform>();
        auto label = SceneObject::Create("text", input.get());
        label->AddComponent<Engine::RectTransform>();
        auto* text = label->AddComponent<Engine::Text>();
        text->SetFont(std::make_shared<Engine::FixedFont>());
        m_field = input->AddComponent<Engine::InputField>();
        m_field->SetTextComponent(text);
        m_follower = input->AddComponent<QvnTouchKeyBoard>();
        m_follower->m_MovePanel = m_panel.get();
        input->SetActive(true);
        // One frame lets the new components start before a test touches them.
        Run(1);
    }
    void TearDown() override {
        // The scene goes first, while the keyboard and the bridge that its components use are
        // still installed. The panel and the field are below the canvas and go with it.
        Engine::DestroyImmediate(m_canvas.get());
        Engine::DestroyImmediate(m_events.get());
        Engine::TouchScreenKeyboard::ResetForTests();
        Engine::JavaBridge::Clear();
        Engine::Screen::ResetForTests();
    }
    // Time moves by a fixed 1/60 s a step, so results do not depend on the machine's speed.
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) m_loop.Step(1.0 / 60);
    }
    Engine::RectTransform* Panel() { return m_panel->GetComponent<Engine::RectTransform>(); }
    // Focus and the keyboard are checked two frames after activation, not within the call. A
    // failed ASSERT returns from this helper, not from the test that called it.
    void Open() {
        m_field->ActivateInputField();
        Run(2);
        ASSERT_TRUE(m_field->IsFocused());
        ASSERT_NE(m_field->GetTouchScreenKeyboard(), nullptr);
    }
    // Ends the input through the keyboard object, as a user's Done would, and not by deactivating
    // the field. The single frame is all the follower gets to put the panel back.
    void Close() {
        ASSERT_NE(m_field->GetTouchScreenKeyboard(), nullptr);
        m_field->GetTouchScreenKeyboard()->UserFinish(Engine::TouchScreenKeyboard::Status::Done);
        Run(1);
    }

    // Declared before the scene pointers, so it is destroyed after them.
    Engine::Loop m_loop;
    DemoPhone::JavaFakes::ActivityRefs m_refs;
    std::shared_ptr<SceneObject> m_canvas, m_panel, m_events;
    // Not owned: this and the follower belong to the input object and dangle once TearDown has
    // destroyed the canvas.
    Engine::InputField* m_field = nullptr;
    QvnTouchKeyBoard* m_follower = nullptr;
};

TEST_F(TouchKeyboardTest, LiftsThePanelByTheKeyboardsShareAndPutsItBack) {
    TestPhone::PlayerViewFakes::SetVisibleFrameHeight(1500);
    // The share of the screen that the frame has lost: (2400 - 1500) / 2400 = 0.375.
    EXPECT_FLOAT_EQ(QvnTouchKeyBoard::GetKeyboardHeightRatio(), 0.375f);
    Open();
    // The lift is the share times the screen height, 0.375 * 2400 = 900, added to the starting
    // 300.
    EXPECT_FLOAT_EQ(Panel()->AnchoredPosition().y, 300 + 900);
    // Later changes of the keyboard's height while it stays open move nothing.
    TestPhone::PlayerViewFakes::SetVisibleFrameHeight(1200);
    // A new measurement would give (2400 - 1200) / 2400 = 0.5 and a y of 1500, so staying at 1200
    // shows that the first ratio is kept.
    Run(2);
    EXPECT_FLOAT_EQ(Panel()->AnchoredPosition().y, 300 + 900);
    Close();
    EXPECT_FLOAT_EQ(Panel()->AnchoredPosition().y, 300);  // restored at the end of that frame
    // -1 means that no ratio is held, which makes the next opening measure again.
    EXPECT_FLOAT_EQ(m_follower->CurrentKeyboardHeightRatio(), -1);
    EXPECT_EQ(Engine::JavaBridge::LiveHandles(), 0);  // every handle taken was released
}

TEST_F(TouchKeyboardTest, InTheEditorsTheShareIsFixed) {
    TestPhone::PlayerViewFakes::SetVisibleFrameHeight(1500);
    // The system facts are shared by the whole process, so they are saved here and put back after
    // the loop.
    const Engine::SystemFacts before = Engine::SystemInfo::Get();
    for (int platform : {0, 7, 11}) {
        Engine::SystemFacts facts = before;
        facts.platform = platform;
        Engine::SystemInfo::Set(facts);
        // Platform 11 takes the measured path and gets 0.375 from the 1500-pixel frame; 0 and 7
        // ignore the frame and get the constant 0.4.
        EXPECT_FLOAT_EQ(QvnTouchKeyBoard::GetKeyboardHeightRatio(), platform == 11 ? 0.375f : 0.4f)
            << platform;
    }
    Engine::SystemInfo::Set(before);
}

TEST_F(TouchKeyboardTest, ResizedPanelsAndARatioOfZero) {
    // Switches the follower from moving the panel to scaling its lower offset.
    m_follower->m_ChangRectSize = true;
    const Vector2 original = Panel()->OffsetMin();
    // A frame measured before it was laid out (no keyboard share yet) changes nothing and
    // is not kept: the next measurement still applies.
    TestPhone::PlayerViewFakes::SetVisibleFrameHeight(2400);
    Open();
    EXPECT_EQ(Panel()->OffsetMin(), original);
    EXPECT_FLOAT_EQ(m_follower->CurrentKeyboardHeightRatio(), -1);
    TestPhone::PlayerViewFakes::SetVisibleFrameHeight(1500);
    // The keyboard is still open and no ratio was kept, so one more frame is enough to pick up the
    // new height.
    Run(1);
    // The offset is multiplied by the share, not shifted by it: an offset of 200 would become 75.
    // The x part stays as it was.
    EXPECT_EQ(Panel()->OffsetMin(), (Vector2{original.x, 0.375f * original.y}));
    Close();
    EXPECT_EQ(Panel()->OffsetMin(), original);
    // Without the player's view the share is 0.
    Engine::JavaBridge::Unregister(TestPhone::PlayerViewFakes::ViewClass);
    EXPECT_FLOAT_EQ(QvnTouchKeyBoard::GetKeyboardHeightRatio(), 0);
}

TEST(UICaptureTest, CapturesAndSavesAJpegThatDjpegReads) {
    Engine::Loop loop;
    QvnTest::TempDir dir("capture");
    Engine::ApplicationSettings app;
    app.persistentDataPath = (dir / "data").string();
    // Apply returns an error if it fails. It must run before the capture, because the saved file's
    // path starts with this data folder.
    ASSERT_FALSE(Engine::Application::Apply(app).has_value());
    Engine::Screen::ResetForTests();
    Engine::Screen::SetSize(200, 100);
    auto canvas = SceneObject::Create("canvas");
    canvas->AddComponent<Engine::RectTransform>();
    canvas->AddComponent<Engine::Canvas>();
    auto red = SceneObject::Create("red", canvas.get());
    auto* rrt = red->AddComponent<Engine::RectTransform>();
    rrt->SetAnchorMin({0, 0});
    rrt->SetAnchorMax({0.5f, 1});
    // With anchors from 0 to 0.5 and no extra size, the image covers exactly the left 100 of the
    // 200 columns.
    rrt->SetSizeDelta({0, 0});
    red->AddComponent<Engine::Image>()->SetColor({1, 0, 0, 1});
    auto holder = SceneObject::Create("capture", canvas.get());
    // Without an area the raw image draws nothing, so the captured texture cannot show up in a
    // later capture.
    holder->AddComponent<Engine::RectTransform>()->SetSizeDelta({0, 0});
    auto* raw = holder->AddComponent<Qvn::UI::QvnRawImage>();
    auto* capture = holder->AddComponent<Qvn::UI::UICapture>();
    loop.Step(1.0 / 60);

    std::string name;
    std::vector<std::string> errors;
    // The listener writes to a local vector, so it is removed again before the vector can go out
    // of scope.
    const int h = Engine::Log::AddThreadedListener([&](const Engine::LogEntry& e) {
        if (e.type == Engine::LogType::Error) errors.push_back(e.message);
    });
    EXPECT_TRUE(capture->CaptureScreenUI({10, 10, 0, 0}, name).empty());  // no texture yet
    EXPECT_EQ(name, "");
    Engine::Log::RemoveListener(h);
    EXPECT_EQ(errors.size(), 1u);

    capture->CaptureScreen({0, 0, 160, 80});
    ASSERT_TRUE(capture->Texture());
    EXPECT_EQ(raw->Texture(), capture->Texture());
    EXPECT_EQ(capture->Texture()->Width(), 160);
    capture->CaptureScreen({0, 0, 50, 50});  // the texture is made once
    EXPECT_EQ(capture->Texture()->Width(), 160);
    // The zero width and height do not shrink the result: the saved picture keeps the texture's
    // 160 by 80, as the decoded header shows below.
    const auto bytes = capture->CaptureScreenUI({10, 10, 0, 0}, name);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(name, (dir / "data").string() + "/ScreenShot.jpg");
    EXPECT_EQ(QvnTest::ReadFile(name).size(), bytes.size());

    const std::string djpeg = QvnTest::FindProgram("djpeg");
    // The checks above need no outside program and still count when the rest is skipped.
    if (djpeg.empty()) GTEST_SKIP() << "djpeg (libjpeg-turbo-progs) is not installed";
    QvnTest::ChildProcess child;
    ASSERT_TRUE(child.Start({djpeg, "-pnm", name}, dir / "out.ppm", dir / "err.txt"));
    ASSERT_EQ(child.Wait(std::chrono::seconds(30)), 0) << QvnTest::ReadFile(dir / "err.txt");
    const std::string ppm = QvnTest::ReadFile(dir / "out.ppm");
    std::istringstream in(ppm);
    std::string magic;
    int w = 0, hgt = 0, maxv = 0;
    in >> magic >> w >> hgt >> maxv;
    // Extraction stops right after the maximum value. This takes the one whitespace byte that ends
    // a PPM header, so that tellg below gives the first pixel byte.
    in.get();
    ASSERT_EQ(magic, "P6");
    EXPECT_EQ(w, 160);
    EXPECT_EQ(hgt, 80);
    const auto* pixels = capture->Texture()->Pixels();
    ASSERT_NE(pixels, nullptr);
    const std::size_t header = static_cast<std::size_t>(in.tellg());
    // PPM rows run from the top; the texture's from the bottom.
    for (auto [x, y] : {std::pair{20, 40}, std::pair{140, 40}, std::pair{85, 10}}) {
        // Three bytes a pixel, with y flipped: for (20, 40) the row is 80 - 1 - 40 = 39 and the
        // offset (39 * 160 + 20) * 3 = 18780 past the header.
        const std::size_t at = header + (static_cast<std::size_t>(hgt - 1 - y) * w + x) * 3;
        const Engine::Color32 want = pixels->At(x, y);
        // The cast matters where char is signed, as 255 would read as -1. JPEG is lossy, hence a
        // tolerance of 12 instead of equality.
        EXPECT_NEAR(static_cast<unsigned char>(ppm[at]), want.r, 12) << x << "," << y;
        EXPECT_NEAR(static_cast<unsigned char>(ppm[at + 1]), want.g, 12) << x << "," << y;
        EXPECT_NEAR(static_cast<unsigned char>(ppm[at + 2]), want.b, 12) << x << "," << y;
    }
    EXPECT_GT(pixels->At(20, 40).r, 200);  // the red half was captured
    Engine::Screen::ResetForTests();
}

}  // namespace
}  // namespace QvnRtlTest
