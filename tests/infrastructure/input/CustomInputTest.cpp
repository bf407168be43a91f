// Clicking the UI from code through the installed input source, the owner of the gameplay's
// action runners, and the edition's mini-game registry.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/Runtime/Debug/D.hpp"
#include "common/Runtime/Timer/RoutineMgr.hpp"
#include "engine/Application.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/SceneObject.hpp"
#include "engine/UI/Canvas.hpp"
#include "engine/UI/EventSystem.hpp"
#include "engine/UI/Image.hpp"
#include "engine/UI/InputModule.hpp"
#include "engine/UI/RectTransform.hpp"
#include "engine/UI/Screen.hpp"
#include "infrastructure/App/AppInfos.hpp"
#include "infrastructure/Input/CustomInput.hpp"
#include "infrastructure/Input/MiniGamesManager.hpp"

namespace {

using namespace Engine;

// Drives pointer input from code and checks what a full-screen button receives, then checks the
// lifetime of the runner owner and the choice of mini-game by application identifier. The fixture
// builds a canvas with one button and an event system, and each step of its loop lets the input
// module read its source. The button's handlers append to g_clicks, which outlives a fixture and
// is therefore emptied in the constructor. The mini-game test builds no scene: it switches the
// application settings, lets a recording game log its calls, and puts the global settings back at
// the end.
std::vector<std::string> g_clicks;

class Clicks : public Component,
               public IPointerDownHandler,
               public IPointerUpHandler,
               public IPointerClickHandler {
public:
    void OnPointerDown(PointerEventData&) override { g_clicks.push_back("down"); }
    void OnPointerUp(PointerEventData&) override { g_clicks.push_back("up"); }
    void OnPointerClick(PointerEventData&) override { g_clicks.push_back("click"); }
};

struct CustomInputTest : ::testing::Test {
    Loop loop;
    std::shared_ptr<SceneObject> canvas, system;
    CustomInputTest() {
        // A fixed size keeps the button's rect the same whatever ran before; the destructor resets
        // it. The pointer driver is also global, so it is cleared here and again at the end.
        Screen::SetSize(200, 100);
        PointerDriver::Clear();
        g_clicks.clear();
        canvas = SceneObject::Create("canvas");
        canvas->AddComponent<RectTransform>();
        canvas->AddComponent<Canvas>();
        canvas->AddComponent<GraphicRaycaster>();
        // A button over the whole screen: the pointer rests at (0, 0).
        auto button = SceneObject::Create("button", canvas.get());
        auto* rt = button->AddComponent<RectTransform>();
        // With the anchors on the parent's corners, a zero size delta means no margin, so the rect
        // equals the canvas's and the corner (0, 0) lies inside it.
        rt->SetAnchorMin({0, 0});
        rt->SetAnchorMax({1, 1});
        rt->SetSizeDelta({0, 0});
        button->AddComponent<Image>();
        button->AddComponent<Clicks>();
        system = SceneObject::Create("EventSystem");
        system->AddComponent<EventSystem>();
        system->AddComponent<InputModule>();
    }
    ~CustomInputTest() override {
        PointerDriver::Clear();
        Screen::ResetForTests();
    }
    // Steps 1/60 s of game time a frame, so 10 frames are about 0.17 s and 30 frames are half a
    // second.
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) loop.Step(1.0 / 60);
    }
};

TEST_F(CustomInputTest, QueuedClicksAreTakenOnePressAndReleasePerRead) {
    auto* input = system->AddComponent<Qvn::CustomInput>();
    input->SimulateOnce({5, 5});
    input->SimulateOnce({6, 6});
    input->SimulateLong({7, 7});
    EXPECT_EQ(input->touchCount(), 0);
    EXPECT_TRUE(input->mousePresent());

    // One read a frame, as the input module does: any button takes the queued entry.
    struct Frame {
        bool down, up;
    };
    // The first two rows are the SimulateOnce entries, press and release together; the third is
    // SimulateLong, a press without a release; the fourth reads the emptied queue.
    const Frame expected[] = {{true, true}, {true, true}, {true, false}, {false, false}};
    for (const auto& frame : expected) {
        // Each call consumes an entry, so press and release are asked for exactly once per row. A
        // second read in the same pass would shift the rows that follow.
        EXPECT_EQ(input->GetMouseButtonDown(2), frame.down);
        EXPECT_EQ(input->GetMouseButtonUp(1), frame.up);
    }
    EXPECT_TRUE(input->downEvent.empty());
    EXPECT_TRUE(input->upEvent.empty());
}

TEST_F(CustomInputTest, ClicksFromCodeWorkOnlyOnceTheInputIsAttached) {
    auto holder = SceneObject::Create("input");
    holder->AddComponent<Qvn::AttachCustomInput>();
    Qvn::CustomInputUtility::SimulateOnceClick();  // not attached yet: nothing
    Run(1);
    // The cast gives null both for no input and for an input of another type. One frame after the
    // component was added, the custom source is still not installed.
    EXPECT_EQ(dynamic_cast<Qvn::CustomInput*>(InputModule::Current()->input()), nullptr);
    Qvn::CustomInputUtility::SimulateOnceClick();
    Run(3);
    // The two early clicks were dropped and not queued: nothing arrives even after the source has
    // been installed.
    EXPECT_TRUE(g_clicks.empty());
    auto* installed = dynamic_cast<Qvn::CustomInput*>(InputModule::Current()->input());
    ASSERT_NE(installed, nullptr);
    // The installed source lives on the object that carries AttachCustomInput, not on the event
    // system's object.
    EXPECT_EQ(installed->GetSceneObject(), holder.get());

    // A click: processed at once, the release on the next frame of the event system.
    Qvn::CustomInputUtility::SimulateOnceClick();
    EXPECT_EQ(g_clicks, (std::vector<std::string>{"down"}));
    Run(2);
    EXPECT_EQ(g_clicks, (std::vector<std::string>{"down", "up", "click"}));

    // A press only, then a delayed click after half a second of game time.
    g_clicks.clear();
    Qvn::CustomInputUtility::SimulateOnceClickDown();
    Run(2);
    EXPECT_EQ(g_clicks, (std::vector<std::string>{"down"}));
    // The press above is still held. It is let go and given two frames, and the log is then
    // emptied, so that nothing of it is counted as part of the delayed click.
    PointerDriver::Release();
    Run(2);
    g_clicks.clear();
    ASSERT_NE(Qvn::RoutineMgr::CreateRunner(), nullptr);
    Qvn::CustomInputUtility::SimulateOnceDelayClick(0.5f);
    // 10 frames reach about 0.17 s, short of the 0.5 s delay. The 40 that follow bring it to about
    // 0.83 s, which leaves some 20 frames for the press and its later release.
    Run(10);
    EXPECT_TRUE(g_clicks.empty());
    Run(40);
    EXPECT_EQ(g_clicks, (std::vector<std::string>{"down", "up", "click"}));
}

TEST_F(CustomInputTest, TheRunnerOwnerIsTheLastCreatedWhileItLives) {
    auto first = SceneObject::Create("owner");
    auto* owner = first->AddComponent<Qvn::GameActionRunnerOwner>();
    EXPECT_EQ(Qvn::GameActionRunnerOwner::I, owner);
    Destroy(first.get());
    // The destroy is given a frame before the pointer is read. `first` still holds a reference
    // then, so the pointer is cleared by the destroy and not by the last reference going away.
    Run(1);
    EXPECT_EQ(Qvn::GameActionRunnerOwner::I, nullptr);
}

class RecordingMiniGame : public GameScript::IFTEMiniGame {
public:
    explicit RecordingMiniGame(std::string name) : m_name(std::move(name)) {}
    void StartGame(int32_t cfgID, int32_t groupID, bool needCloud, std::function<void()> exitCallBack,
                   std::function<void()> onEntered) override {
        calls.push_back(m_name + " start " + std::to_string(cfgID) + " " + std::to_string(groupID) +
                        (needCloud ? " cloud" : ""));
        // Both callbacks run inside StartGame, entering before leaving, so the test can read its
        // counters as soon as the call returns. Either may be null.
        if (onEntered) onEntered();
        if (exitCallBack) exitCallBack();
    }
    void ExitGame() override { calls.push_back(m_name + " exit"); }
    bool CheckResultWindow(Qvn::UI::UIBase*, int32_t) override { return false; }
    bool ShowMiniGameHeroAttribute() override { return false; }
    float GetMiniGameHeroAttributeByLv(int32_t, int32_t, int32_t) override { return 0; }
    std::string GetMiniGameHeroSkillDesc(int32_t, bool, int32_t, int32_t) override { return ""; }
    // Static, so the instances share one log in call order and it can be read after the manager
    // has dropped a game.
    static inline std::vector<std::string> calls;

private:
    std::string m_name;
};

TEST(MiniGamesManagerTest, TheEditionPicksItsMiniGame) {
    using GameScript::MiniGamesManager;
    const auto saved = Application::Current();
    const bool logging = Qvn::D::IsEnabled();
    Qvn::D::SetEnable(true);
    std::vector<std::string> errors;
    // The listener writes to a local vector by reference, so it has to be removed before the test
    // returns.
    const auto listener = Log::AddThreadedListener([&](const LogEntry& entry) {
        if (entry.type == LogType::Error) errors.push_back(entry.message);
    });
    // The reset after Apply makes AppInfos work from the new identifier instead of what it held
    // for the previous one.
    auto identify = [&](const char* identifier) {
        auto settings = saved;
        settings.identifier = identifier;
        ASSERT_FALSE(Application::Apply(settings));
        Qvn::AppInfos::ResetForTests();
    };
    MiniGamesManager::ClearForTests();
    RecordingMiniGame::calls.clear();

    // j4: fog fall; a second registration under the id replaces the first.
    identify("com.qvn.j4client");
    MiniGamesManager::RegisterMiniGame(MiniGamesManager::FogFallGame,
                                       std::make_shared<RecordingMiniGame>("old"));
    MiniGamesManager::RegisterMiniGame(MiniGamesManager::FogFallGame,
                                       std::make_shared<RecordingMiniGame>("fog"));
    int entered = 0, exited = 0;
    MiniGamesManager::StartCurMiniGame(
        3, 4, true, [&] { ++exited; }, [&] { ++entered; });
    MiniGamesManager::ExitCurMiniGame();
    EXPECT_EQ(RecordingMiniGame::calls, (std::vector<std::string>{"fog start 3 4 cloud", "fog exit"}));
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(exited, 1);
    EXPECT_TRUE(errors.empty());

    // j9 looks for the survivor game only.
    identify("com.qvn.j9client");
    EXPECT_EQ(MiniGamesManager::CurMiniGameId(), MiniGamesManager::SurvivorGame);
    MiniGamesManager::StartCurMiniGame(1, 2, false, nullptr, nullptr);
    // Still the two calls from the j4 part: the fog game stays registered, but it is not used as a
    // substitute for the absent survivor game.
    EXPECT_EQ(RecordingMiniGame::calls.size(), 2u);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("MiniGame.TryGetMiniGame: can't find mini game! 17891501."), std::string::npos)
        << errors[0];

    Log::RemoveListener(listener);
    Qvn::D::SetEnable(logging);
    MiniGamesManager::ClearForTests();
    Application::Apply(saved);
    Qvn::AppInfos::ResetForTests();
}

}  // namespace
