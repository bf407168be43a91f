// The developer panel driven through real GUI passes: taps on the drawn buttons open,
// replace and close menu columns; switches write their preferences, restart through the
// app shell's hook and change live titles; a finger dragging over a column scrolls it.

#include <gtest/gtest.h>

#include "apps/DemoPhone/DeviceFakes.hpp"
#include "apps/DemoPhone/JavaFakes.hpp"
#include "apps/DemoPhone/SystemFakes.hpp"
#include "core/Runtime/Localization/LocalizationMgr.hpp"
#include "core/Runtime/UI/Window/WndMgr.hpp"
#include "devtools/DevelopTools/DevelopTools.hpp"
#include "devtools/DevelopTools/ToolsItems.hpp"
#include "engine/Application.hpp"
#include "engine/Gui/ImmediateGui.hpp"
#include "engine/Input.hpp"
#include "engine/Java/JavaBridge.hpp"
#include "engine/Light.hpp"
#include "engine/Loop.hpp"
#include "engine/Prefs.hpp"
#include "engine/SceneObject.hpp"
#include "engine/SystemInfo.hpp"
#include "engine/UI/Screen.hpp"
#include "sdkhost/SDK/Entrance.hpp"
#include "support/TestSupport.hpp"

namespace {

using Engine::GUIDrawn;
using Engine::ImmediateGui;
using Qvn::DevelopTools;

struct DevelopToolsPanel : testing::Test {
    void SetUp() override {
        Engine::ApplicationSettings app;
        app.persistentDataPath = (dir.Path() / "data").string();
        ASSERT_FALSE(Engine::Application::Apply(app).has_value());
        Engine::Prefs::Reload();
        Engine::Prefs::DeleteAll();
        Qvn::Localization::LocalizationMgr::ShowLocaleKey(false);
        ImmediateGui::ResetForTests();
        Engine::Input::Reset();
        Engine::JavaBridge::Clear();
        DemoPhone::JavaFakes::InstallAll();
        DemoPhone::DeviceFakes::Install({});
        DemoPhone::SystemFakes::Install();
        DevelopTools::ResetForTests();
        DevelopTools::SetAppRestart([this] { ++restarts; });
        DevelopTools::SetEntranceFacts({Qvn::Entrance::ClientIP, Qvn::Entrance::LocaleCountryCode});
        ASSERT_TRUE(Engine::Screen::SetSize(1920, 1080));
        object = Engine::SceneObject::Create("DevelopTools");
        ASSERT_TRUE(object);
        panel = object->AddComponent<DevelopTools>();
        bool inited = false;
        handle = DevelopTools::OnInited().Add([&inited] { inited = true; });
        for (int i = 0; i < 10 && !inited; ++i) Frame();
        DevelopTools::OnInited().Remove(handle);
        ASSERT_TRUE(inited);
        Frame();
    }
    // One frame of 1/50 s on the loop's clock; the loop draws the GUI pass itself.
    void Frame() {
        now += 0.02;
        loop.Step(0.02);
    }
    void TearDown() override {
        object.reset();
        ImmediateGui::ResetForTests();
        Engine::Input::Reset();
        Engine::Screen::ResetForTests();
        Engine::JavaBridge::Clear();
        DevelopTools::ResetForTests();
        Qvn::Localization::LocalizationMgr::ShowLocaleKey(false);
        Engine::Prefs::DeleteAll();
    }
    static std::vector<GUIDrawn> Drawn(GUIDrawn::Kind kind) {
        std::vector<GUIDrawn> out;
        for (const auto& d : ImmediateGui::LastPass())
            if (d.kind == kind) out.push_back(d);
        return out;
    }
    // A 400-pixel screen with the quality facts open as the third column, taller than its view.
    ::testing::AssertionResult OpenThirdColumnOnAShortScreen() {
        if (!Engine::Screen::SetSize(1920, 400)) return ::testing::AssertionFailure() << "screen size";
        ImmediateGui::Click(DevelopTools::FpsButtonRect.Center());
        ImmediateGui::RunPass();
        ImmediateGui::RunPass();
        if (auto pressed = Press(Columns()[0][0]); !pressed) return pressed;
        if (auto pressed = Press("QualityCheckInfo [...]"); !pressed) return pressed;
        if (Columns().size() != 3u) return ::testing::AssertionFailure() << Columns().size() << " columns";
        return ::testing::AssertionSuccess();
    }
    // Taps the drawn button with this text, then draws once more.
    ::testing::AssertionResult Press(const std::string& text) {
        for (const auto& d : Drawn(GUIDrawn::Kind::Button)) {
            if (d.text != text) continue;
            ImmediateGui::Click(d.rect.Center());
            ImmediateGui::RunPass();
            ImmediateGui::RunPass();
            return ::testing::AssertionSuccess();
        }
        std::string shown;
        for (const auto& d : Drawn(GUIDrawn::Kind::Button)) shown += " [" + d.text + "]";
        return ::testing::AssertionFailure() << "no button \"" << text << "\" among" << shown;
    }
    // The titles of each open column, as drawn.
    static std::vector<std::vector<std::string>> Columns() {
        std::vector<std::vector<std::string>> out;
        const auto areas = Drawn(GUIDrawn::Kind::Area);
        for (const auto& area : areas) {
            out.emplace_back();
            for (const auto& d : Drawn(GUIDrawn::Kind::Button))
                if (d.rect.x == area.rect.x) out.back().push_back(d.text);
        }
        return out;
    }
    static std::string FirstOf(size_t column) {
        const auto columns = Columns();
        return column < columns.size() && !columns[column].empty() ? columns[column][0] : "";
    }
    QvnTest::TempDir dir{"devtools"};
    double now = 0;
    Engine::Loop loop{Engine::Loop::Options{60, false, 1.0 / 3.0, [this] { return now; }}};
    std::shared_ptr<Engine::SceneObject> object;
    DevelopTools* panel = nullptr;
    Engine::EventHandle handle;
    int restarts = 0;
};

TEST_F(DevelopToolsPanel, ColumnsOpenReplaceAndClose) {
    ASSERT_EQ(ImmediateGui::LastPass().size(), 1u) << "only the frame-rate button before it is pressed";
    ASSERT_EQ(ImmediateGui::LastPass()[0].text.rfind("Fps: 0.0 Render:", 0), 0u)
        << ImmediateGui::LastPass()[0].text;
    ImmediateGui::Click(DevelopTools::FpsButtonRect.Center());
    ImmediateGui::RunPass();
    ImmediateGui::RunPass();
    ASSERT_TRUE(DevelopTools::ShowDetail());
    // Seven entries of 105 points each on a 1080-point screen (845 / 8).
    const auto areas = Drawn(GUIDrawn::Kind::Area);
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(areas[0].rect, (Engine::Rect{500, 35, 285, 7 * 105 + 50}));
    ASSERT_EQ(Columns()[0].size(), 7u);
    EXPECT_EQ(Columns()[0][4], "Map [...]");
    EXPECT_EQ(Drawn(GUIDrawn::Kind::Button)[1].rect.height, 105);
    EXPECT_EQ(Drawn(GUIDrawn::Kind::Button)[1].style.fontSize, 20);

    ASSERT_TRUE(Press("UI [...]"));
    ASSERT_EQ(Columns().size(), 2u);
    EXPECT_EQ(Drawn(GUIDrawn::Kind::Area)[1].rect.x, 795);
    EXPECT_EQ(FirstOf(1), "Enable Chat Log：\nTrue");
    ASSERT_TRUE(Press("Map [...]"));
    ASSERT_EQ(Columns().size(), 2u) << "the same level replaces the second column";
    EXPECT_EQ(FirstOf(1), "LightShadows: \nNone [...]");

    ASSERT_TRUE(Press(Columns()[0][0]));  // the version entry
    ASSERT_TRUE(Press("Current Quality：\n" +
                      std::string(Qvn::GameQuality::QualityName(Qvn::GameQuality::Quality())) + " [...]"));
    ASSERT_EQ(Columns().size(), 3u);
    EXPECT_EQ(DevelopTools::ScrollViewPos().size(), 3u);
    ASSERT_TRUE(Press("DLC [...]"));
    ASSERT_EQ(Columns().size(), 2u) << "a sub-menu of column 0 closes column 2 and replaces column 1";
    EXPECT_EQ(FirstOf(1), "Restart Game");

    // A leaf of column 0 runs and closes every other column.
    ASSERT_TRUE(Press("Localization: Text"));
    EXPECT_EQ(Columns().size(), 1u);
    EXPECT_TRUE(Qvn::Localization::LocalizationMgr::ShowLocaleKey());
    EXPECT_EQ(Engine::Prefs::GetInt("ShowLCKey", -1), 1);
    EXPECT_EQ(Columns()[0][3], "Localization: LCKey");

    ImmediateGui::Click(DevelopTools::FpsButtonRect.Center());
    ImmediateGui::RunPass();
    ImmediateGui::RunPass();
    EXPECT_FALSE(DevelopTools::ShowDetail());
    EXPECT_EQ(ImmediateGui::LastPass().size(), 1u);
}

TEST_F(DevelopToolsPanel, SwitchesStoreTheirChoices) {
    ImmediateGui::Click(DevelopTools::FpsButtonRect.Center());
    ImmediateGui::RunPass();
    ImmediateGui::RunPass();
    ASSERT_TRUE(Press("Environment：\nDev [...]"));
    ASSERT_TRUE(Press("Beta"));
    EXPECT_EQ(Engine::Prefs::GetInt("EntranceType", -1), 1);
    EXPECT_EQ(restarts, 1) << "restarted through the app shell";
    EXPECT_EQ(Qvn::Environment::GatewayEnv(), Qvn::Environment::Beta);
    EXPECT_EQ(Columns()[0][2], "Environment：\nBeta [...]");
    EXPECT_EQ(Columns().size(), 2u) << "a leaf of column 1 keeps columns 0 and 1";

    // Without a "Directional Light" only the title changes; with one, at any depth, its
    // shadows change.
    ASSERT_TRUE(Press("Map [...]"));
    ASSERT_TRUE(Press("LightShadows: \nNone [...]"));
    ASSERT_TRUE(Press("Hard"));
    EXPECT_EQ(FirstOf(1), "LightShadows: \nHard [...]");
    auto environment = Engine::SceneObject::Create("Environment");
    auto lights = Engine::SceneObject::Create("Lights", environment.get());
    auto lightObject = Engine::SceneObject::Create("Directional Light", lights.get());
    auto* light = lightObject->AddComponent<Engine::Light>();
    ASSERT_TRUE(Press("LightShadows: \nHard [...]"));
    ASSERT_TRUE(Press("Soft"));
    EXPECT_EQ(light->shadows, Engine::LightShadows::Soft);

    ASSERT_TRUE(Press("UI [...]"));
    ASSERT_TRUE(Press("Enable Chat Log：\nTrue"));
    EXPECT_EQ(Engine::Prefs::GetInt("EnableChatLog", -1), 0);
    EXPECT_EQ(FirstOf(1), "Enable Chat Log：\nFalse");
    const bool cache = Qvn::UI::WndMgr::EnableUICache();
    ASSERT_TRUE(Press(std::string("UI cache: ") + (cache ? "True" : "False")));
    EXPECT_EQ(Qvn::UI::WndMgr::EnableUICache(), !cache);
    Qvn::UI::WndMgr::EnableUICache(cache);
}

TEST_F(DevelopToolsPanel, LiveFactsAndTheRestartEntry) {
    ImmediateGui::Click(DevelopTools::FpsButtonRect.Center());
    ImmediateGui::RunPass();
    ImmediateGui::RunPass();
    const std::string ipTitle = Columns()[0][1];
    ASSERT_EQ(ipTitle.rfind("IP: ", 0), 0u) << ipTitle;
    ASSERT_TRUE(Press(ipTitle));
    ASSERT_EQ(Columns().size(), 2u);
    const std::string localIp = Columns()[1][0];
    EXPECT_EQ(localIp.rfind("Local IP\n", 0), 0u) << localIp;
    EXPECT_EQ(Columns()[1][1], "CountryCode\nUS");
    // The country code is read on every pass; the local address stays as first read.
    DemoPhone::DeviceFakes::Device device = DemoPhone::DeviceFakes::Current();
    device.country = "FR";
    DemoPhone::DeviceFakes::Update(device);
    ImmediateGui::RunPass();
    EXPECT_EQ(Columns()[1][1], "CountryCode\nFR");
    EXPECT_EQ(Columns()[1][0], localIp);

    ASSERT_TRUE(Press("DLC [...]"));
    ASSERT_TRUE(Press("Restart Game"));
    const auto journal = DemoPhone::SystemFakes::Journal();
    EXPECT_NE(std::find(journal.begin(), journal.end(), "startActivity"), journal.end());
    EXPECT_NE(std::find(journal.begin(), journal.end(), "exit 0"), journal.end());
    EXPECT_EQ(restarts, 0) << "the restart entry restarts the application, not the app shell";
}

TEST_F(DevelopToolsPanel, FingerDragScrollsTheColumnUnderIt) {
    ASSERT_TRUE(OpenThirdColumnOnAShortScreen());
    // Thirteen rows of 30 in a view of 165 + 50: the offset stops at 390 - 215.
    const auto areas = Drawn(GUIDrawn::Kind::Area);
    EXPECT_EQ(areas[2].rect, (Engine::Rect{1090, 35, 285, 215}));

    const auto drag = [](float guiX, float guiY, float dy) {
        Engine::Input::SetTouchCount(1);
        Engine::Input::SetTouch(0, {{guiX, 400 - guiY}, {0, dy}, Engine::Input::TouchPhase::Moved});
        ImmediateGui::RunPass();
    };
    drag(1100, 100, 40);
    EXPECT_EQ(DevelopTools::ScrollViewPos()[2].y, 40);
    EXPECT_EQ(DevelopTools::ScrollViewPos()[1].y, 0) << "only the column under the finger";
    drag(1100, 100, 1000);
    EXPECT_EQ(DevelopTools::ScrollViewPos()[2].y, 175);
    drag(10, 300, 50);
    EXPECT_EQ(DevelopTools::ScrollViewPos()[2].y, 175) << "outside every column";
    // The rows moved with the offset.
    Engine::Input::SetTouch(0, {{0, 0}, {0, 0}, Engine::Input::TouchPhase::Stationary});
    ImmediateGui::RunPass();
    const auto columns = Columns();
    for (const auto& d : Drawn(GUIDrawn::Kind::Button)) {
        if (d.text == columns[2][0]) {
            EXPECT_EQ(d.rect.y, 35 - 175);
        }
    }
}

// The editor drags with the held mouse button; every player, a desktop one too, with the
// first moving touch.
TEST_F(DevelopToolsPanel, OnlyTheEditorDragsWithTheMouse) {
    ASSERT_TRUE(OpenThirdColumnOnAShortScreen());
    struct FactsBack {
        ~FactsBack() { Engine::SystemInfo::Reset(); }
    } factsBack;

    const struct {
        int platform;
        bool mouseScrolls, touchScrolls;
    } cases[] = {{7, true, false}, {0, true, false}, {2, false, true}, {11, false, true}, {8, false, true}};
    for (const auto& c : cases) {
        Engine::SystemFacts facts = Engine::SystemInfo::Get();
        facts.platform = c.platform;
        Engine::SystemInfo::Set(facts);
        const float before = DevelopTools::ScrollViewPos()[2].y;
        // A mouse drag of 30 over the third column (screen origin bottom-left).
        Engine::Input::Reset();
        Engine::Input::SetMousePosition({1100, 300, 0});
        ImmediateGui::RunPass();
        Engine::Input::SetMouseButton(0, true);
        Engine::Input::SetMousePosition({1100, 330, 0});
        ImmediateGui::RunPass();
        const float afterMouse = DevelopTools::ScrollViewPos()[2].y;
        EXPECT_EQ(afterMouse - before, c.mouseScrolls ? 30.0f : 0.0f) << "mouse, platform " << c.platform;
        // A finger moving 20 over the same column.
        Engine::Input::Reset();
        Engine::Input::SetTouchCount(1);
        Engine::Input::SetTouch(0, {{1100, 300}, {0, 20}, Engine::Input::TouchPhase::Moved});
        ImmediateGui::RunPass();
        EXPECT_EQ(DevelopTools::ScrollViewPos()[2].y - afterMouse, c.touchScrolls ? 20.0f : 0.0f)
            << "touch, platform " << c.platform;
        Engine::Input::Reset();
    }
}

TEST_F(DevelopToolsPanel, FrameRateIsMeasuredOverASecondOfRealTime) {
    for (int i = 0; i < 60; ++i) Frame();
    EXPECT_NEAR(panel->Fps(), 50, 1);
    const auto drawn = ImmediateGui::LastPass();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].text.rfind("Fps: 5", 0), 0u) << drawn[0].text;
    EXPECT_EQ(drawn[0].style.textColor, (Engine::Color{0, 1, 0, 1}));
}

TEST(DevelopToolsRules, FrameRateColoursAndRowHeights) {
    const struct {
        float fps;
        Engine::Color colour;
    } colours[] = {{45.0f, {0, 1, 0, 1}},
                   {44.9f, {1, 0.92156863f, 0.015686275f, 1}},
                   {25.1f, {1, 0.92156863f, 0.015686275f, 1}},
                   {25.0f, {1, 0, 0, 1}}};
    for (const auto& c : colours) {
        const Engine::GUIStyle& style = DevelopTools::FpsStyle(c.fps);
        EXPECT_EQ(style.textColor, c.colour) << c.fps;
        EXPECT_EQ(style.fontSize, 30);
        EXPECT_TRUE(style.bold);
    }
    EXPECT_EQ(DevelopTools::RowHeight(1080), 105);
    EXPECT_EQ(DevelopTools::RowHeight(400), 30);
}

}  // namespace
