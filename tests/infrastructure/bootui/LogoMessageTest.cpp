// The boot message box on a live scene: which buttons each type and colour group shows,
// clicks, title bar, count-down, the logged-in backgrounds with the camera zoom, and the
// prompts it installs into the prompt table.
#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <string>
#include <vector>

#include "core/Runtime/Scene/SceneObjectExtensions.hpp"
#include "core/Runtime/UI/Helper/UIHelper.hpp"
#include "core/Runtime/Utils/CommonTimestamps.hpp"
#include "engine/Bundle/BuiltinResources.hpp"
#include "engine/Log.hpp"
#include "engine/Module/Assembly.hpp"
#include "engine/Module/ModuleTypes.hpp"
#include "infrastructure/Boot/UI/CommonMsgUIProxy.hpp"
#include "infrastructure/GameState/GSBase.hpp"
#include "infrastructure/HotFix/HotFixMgr.hpp"
#include "infrastructure/HotFix/HotUpdateConfig.hpp"
#include "tests/core/ui/UiTestScene.hpp"
#include "tests/infrastructure/boot/RecordingTrace.hpp"
#include "tests/infrastructure/bootui/BootUITemplates.hpp"
#include "tests/infrastructure/bootui/ShellFakes.hpp"

namespace {

using namespace Qvn::LogoMessage;
using Qvn::SceneObjectExtensions;
using Qvn::UI::CommonMsgUIProxy;
using V = std::vector<std::string>;

// This order is the order ActiveButtons reports in, so expected lists follow it and not the order
// the box assigns the buttons: a green and blue prompt compares as BtnBlueM1, BtnGreenM1. Each
// name must exist under ButtonGroup, because the lookups are dereferenced unchecked. BtnGreenM2
// and BtnGoldM2 are expected by no case; listing them proves they stay hidden.
const V kButtons = {"BtnBlueM1", "BtnGreenM2", "BtnRedM1", "BtnGreenM1", "BtnGoldM1", "BtnGoldM2"};

// The gameplay's camera switches, as its loaded assemblies declare them.
struct ZoomTarget {};
// The zoom methods are registered as plain function pointers and cannot capture the fixture, so
// they reach its event list through this global. They dereference it unchecked, so a zoom call is
// valid only between SetUp and TearDown. Their prefixes, zoom and camera, tell which module was
// reached.
std::vector<std::string>* g_ZoomLog = nullptr;
void MapZoom(bool on) { g_ZoomLog->push_back(on ? "zoom:on" : "zoom:off"); }
void CameraZoom(bool on) { g_ZoomLog->push_back(on ? "camera:on" : "camera:off"); }
// The assembly is given the table's address, so the table has static storage and outlives each
// test that registers it.
const Engine::ModuleTypeTable& MapCoreTypes() {
    static const Engine::ModuleTypeTable table{{Engine::TypeBuilder<ZoomTarget>("Qvn.Map.MapCameraMgr")
                                                    .StaticMethod("EnableCameraZoom", &MapZoom)
                                                    .Build()}};
    return table;
}
const Engine::ModuleTypeTable& CameraTypes() {
    static const Engine::ModuleTypeTable table{{Engine::TypeBuilder<ZoomTarget>("QvnCamera.CameraSystem")
                                                    .StaticMethod("EnableZoom", &CameraZoom)
                                                    .Build()}};
    return table;
}
// The factory holds its own copy of the names, because it can run after this call has returned.
// Reload comes after Register so that the configuration is read from the new entry; TearDown
// undoes both in the same order.
void UseAsmdefNames(std::vector<std::string> names) {
    Engine::BuiltinResources::Register("HotUpdateConfig", [names] {
        auto made = std::make_shared<Qvn::HotUpdateConfig>();
        made->HotupdateAsmdefNames = names;
        return std::static_pointer_cast<Engine::Object>(made);
    });
    Qvn::HotUpdateConfig::Reload();
}

// The show delegate, the shell fake and the zoom functions write to one event list, so a test can
// check the order of effects that come from different places, such as zoom:off before shown. Tests
// clear the list just before the step they examine.
class LogoMessageTest : public ::testing::Test {
protected:
    QvnTest::UiTestScene scene;
    std::shared_ptr<Engine::SceneObject> logo;
    Engine::SceneObject* part = nullptr;
    V events;  // shown/hidden, restart, zoom calls
    // Built from events, so it must stay declared after it; members are initialised in declaration
    // order and destroyed in reverse.
    QvnBootUITest::ShellScope shell{events};

    // The prompt table is reset before the box is created, because creating the box installs its
    // prompts there and a later reset would remove them. The zoom log is likewise set before
    // anything can show or hide the box.
    void SetUp() override {
        CommonMsgUIProxy::ResetToDefaults();
        Qvn::GameState::GameStateUtility::IsInNewbieFTE = false;
        // The delegate is static and the lambda captures this fixture, so the handle is kept for
        // TearDown; a lambda left behind would write into a destroyed list during the next test.
        m_showHandle = LogoMessage::onLogoMessageShow.Add(
            [this](bool shown) { events.push_back(shown ? "shown" : "hidden"); });
        g_ZoomLog = &events;
        HotFix::HotFixMgr::ResetForTests();
        HotFix::HotFixMgr::UpdateAssembly("MapCore", Engine::Assembly::FromTable("MapCore", &MapCoreTypes()));
        logo = Engine::SceneObject::Create("Logo");
        // The returned shared pointer is dropped at the end of this statement, so part stays valid
        // only while the hierarchy under logo keeps the object.
        part = Engine::Instantiate(*QvnBootUITest::MessageBoxTree(), logo.get()).get();
        // The instance is set by instantiation itself, with no frame run. The tests dereference
        // Box() without a check, so SetUp stops here if it is missing.
        ASSERT_NE(Box(), nullptr);
    }
    // Everything undone here is static and would otherwise carry over into the next test. The
    // configuration entry is removed even when a test did not register one, so tests need no
    // cleanup of their own. The scene and shell are members and are destroyed after this body.
    void TearDown() override {
        LogoMessage::onLogoMessageShow.Remove(m_showHandle);
        LogoMessage::GetPayTotalFunc = nullptr;
        LogoMessage::IsZvZInvader = nullptr;
        HotFix::HotFixMgr::ResetForTests();
        Engine::BuiltinResources::Unregister("HotUpdateConfig");
        Qvn::HotUpdateConfig::Reload();
        g_ZoomLog = nullptr;
        CommonMsgUIProxy::ResetToDefaults();
    }

    // Reads the static instance on each call, so after a second box is created it gives the new
    // one, while part and the path helpers below still refer to the first.
    static LogoMessage* Box() { return LogoMessage::Instance; }
    // Paths start below the root of part and do not include its name. Callers use the result
    // unchecked, so a path has to match the template tree exactly.
    Engine::SceneObject* At(std::string_view path) const {
        return SceneObjectExtensions::FindByFullPath(part, path);
    }
    Engine::SceneObject* Button(const std::string& name) const {
        return At("Box/Board/Content/ButtonGroup/" + name);
    }
    // Looks at the first box's object and not at Box(), which lets the take-over test prove that
    // the earlier box stays hidden while the newer one shows a prompt.
    bool Shown() const { return At("Box")->ActiveSelf(); }
    V ActiveButtons() const {
        V names;
        for (const auto& n : kButtons)
            if (Button(n)->ActiveSelf()) names.push_back(n);
        return names;
    }
    std::string Text(std::string_view path) const {
        return At(path)->GetComponent<Engine::Text>()->GetText();
    }
    // Takes the button object and not a path, so it also works on what BtnOne() and BtnTwo()
    // return.
    std::string Label(Engine::SceneObject* button) const {
        return SceneObjectExtensions::FindByFullPath(button, "UniformText")
            ->GetComponent<Engine::Text>()
            ->GetText();
    }
    // The payload handed to the callback is left empty; a test that needs one sets it through
    // MessageData() after showing. With shouldHide false, a click runs the callback and leaves the
    // box open.
    static BtnParam Param(const std::string& label, std::function<void(const std::any&)> func,
                          bool shouldHide = true) {
        auto p = std::make_shared<MsgBoxBtnParam>();
        p->str = label;
        p->func = std::move(func);
        p->shouldHide = shouldHide;
        return p;
    }

private:
    Qvn::UI::Delegate<void(bool)>::Handle m_showHandle = 0;
};

TEST_F(LogoMessageTest, TypeAndColourGroupChooseTheButtons) {
    // The first name is the button that must carry the first parameter, the second name the one
    // for the second parameter. An empty name means the box reports no such button.
    struct Case {
        EMsgBoxType typ;
        ButtonColorGroup colors;
        bool close;
        std::string first, second;
    };
    // Some rows pin down choices the names do not suggest. A single button with RedGold falls back
    // to blue, as with Default. Two buttons with Red put blue first and red second, and Default
    // gives the same pair as GoldBlue. The one_nc and two_nc rows expect no close button, while
    // the zero_nc row expects one.
    const std::vector<Case> cases = {
        {EMsgBoxType::two_nc, ButtonColorGroup::GreenBlue, false, "BtnGreenM1", "BtnBlueM1"},
        {EMsgBoxType::zero_nc, ButtonColorGroup::Red, true, "", ""},
        {EMsgBoxType::zero, ButtonColorGroup::Red, true, "", ""},
        {EMsgBoxType::one, ButtonColorGroup::Default, true, "BtnBlueM1", ""},
        {EMsgBoxType::one_nc, ButtonColorGroup::Golden, false, "BtnGoldM1", ""},
        {EMsgBoxType::one, ButtonColorGroup::Red, true, "BtnRedM1", ""},
        {EMsgBoxType::one, ButtonColorGroup::Green, true, "BtnGreenM1", ""},
        {EMsgBoxType::one, ButtonColorGroup::RedGold, true, "BtnBlueM1", ""},
        {EMsgBoxType::two, ButtonColorGroup::Red, true, "BtnBlueM1", "BtnRedM1"},
        {EMsgBoxType::two, ButtonColorGroup::Default, true, "BtnGoldM1", "BtnBlueM1"},
        {EMsgBoxType::two, ButtonColorGroup::GoldBlue, true, "BtnGoldM1", "BtnBlueM1"},
        {EMsgBoxType::two, ButtonColorGroup::RedGreen, true, "BtnRedM1", "BtnGreenM1"},
        {EMsgBoxType::two, ButtonColorGroup::RedGold, true, "BtnRedM1", "BtnGoldM1"},
        {EMsgBoxType::two_nc, ButtonColorGroup::RedBlue, false, "BtnRedM1", "BtnBlueM1"},
        {EMsgBoxType::two, ButtonColorGroup::GreenGold, true, "BtnGreenM1", "BtnGoldM1"},
    };
    // The same box is shown again without hiding it between rows, so each ShowMessage also has to
    // switch off the previous row's buttons; one left active would fail the comparison below.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.typ)) + "/" + std::to_string(int(c.colors)));
        Box()->ShowMessage(c.typ, "t", "c", Param("one", {}), Param("two", {}), c.colors);
        EXPECT_TRUE(Shown());
        EXPECT_EQ(At("Box/Board/TitleBar/BtnClose")->ActiveSelf(), c.close);
        // Walking kButtons puts the expected names in the order ActiveButtons uses. For GreenBlue
        // the row says green then blue, but the list becomes BtnBlueM1, BtnGreenM1. Which button
        // comes first is checked separately through BtnOne() and BtnTwo().
        V expected;
        for (const auto& n : kButtons)
            if (n == c.first || n == c.second) expected.push_back(n);
        EXPECT_EQ(ActiveButtons(), expected);
        EXPECT_EQ(Box()->BtnOne() ? Box()->BtnOne()->Name() : "", c.first);
        EXPECT_EQ(Box()->BtnTwo() ? Box()->BtnTwo()->Name() : "", c.second);
        if (!c.first.empty()) {
            EXPECT_EQ(Label(Box()->BtnOne()), "one");
        }
        if (!c.second.empty()) {
            EXPECT_EQ(Label(Box()->BtnTwo()), "two");
        }
    }
}

TEST_F(LogoMessageTest, ClicksHideFirstUnlessTheButtonKeepsTheBox) {
    V clicks;
    Box()->ShowMessage(
        EMsgBoxType::two_nc, "t", "c",
        Param(
            "stay", [&](const std::any& p) { clicks.push_back(std::any_cast<std::string>(p)); }, false),
        Param("go", [&](const std::any&) { clicks.push_back(Shown() ? "go:shown" : "go:hidden"); }),
        ButtonColorGroup::GreenBlue);
    // Set after ShowMessage, so the box has to read the payload at click time. It must be a
    // std::string, because the callback's any_cast throws for a string literal's pointer type.
    Box()->MessageData()->btn1data->param = std::string("first");
    // Drops the shown event from ShowMessage, so the later check sees just what the clicks cause.
    events.clear();
    QvnBootUITest::Click(Button("BtnGreenM1"));
    EXPECT_TRUE(Shown());
    QvnBootUITest::Click(Button("BtnBlueM1"));
    EXPECT_FALSE(Shown());
    EXPECT_EQ(clicks, (V{"first", "go:hidden"}));
    EXPECT_EQ(events, V{"hidden"});

    // Hiding dropped the buttons' click handlers; the close button only hides.
    QvnBootUITest::Click(Button("BtnBlueM1"));
    EXPECT_EQ(clicks.size(), 2u);
    // A type without buttons ignores a parameter that is passed anyway: nothing becomes active and
    // the callback is not reached.
    Box()->ShowMessage(EMsgBoxType::zero, "t", "c",
                       Param("ignored", [&](const std::any&) { clicks.push_back("x"); }), nullptr);
    EXPECT_EQ(ActiveButtons(), V{});
    QvnBootUITest::Click(At("Box/Board/TitleBar/BtnClose"));
    EXPECT_FALSE(Shown());
    EXPECT_EQ(clicks.size(), 2u);
    // The first entry is left from the blue button's click; the other two are the second message
    // being shown and closed.
    EXPECT_EQ(events, (V{"hidden", "shown", "hidden"}));
}

TEST_F(LogoMessageTest, TitleBarFollowsTheTitle) {
    // Null button parameters are accepted. An empty title hides the Title object alone, and the
    // close button beside it remains.
    Box()->ShowMessage(EMsgBoxType::one, "", "body", nullptr, nullptr);
    EXPECT_FALSE(At("Box/Board/TitleBar/Title")->ActiveSelf());
    EXPECT_TRUE(At("Box/Board/TitleBar/BtnClose")->ActiveSelf());
    EXPECT_EQ(Text("Box/Board/Content/TxtInfo"), "body");
    Box()->ShowMessage(EMsgBoxType::one, "Heads up", "body", nullptr, nullptr);
    EXPECT_TRUE(At("Box/Board/TitleBar/Title")->ActiveSelf());
    EXPECT_EQ(Text("Box/Board/TitleBar/Title/TxtTitle"), "Heads up");
}

TEST_F(LogoMessageTest, CountDownShowsTheTimeLeftAndEndsWithTimeUp) {
    // The box gets a clock that reads this variable by reference, so the test moves time by
    // changing it and running a frame.
    std::int64_t now = 1'000'000;
    int timeUp = 0;
    Box()->ShowMessage(
        EMsgBoxType::one, "t", "c", nullptr, nullptr, ButtonColorGroup::Default, now + 65'000,
        [&] { ++timeUp; }, [&] { return now; });
    EXPECT_TRUE(Box()->EnableCountdown);
    EXPECT_TRUE(At("Box/Countdown")->ActiveSelf());
    // No frame has run yet, so ShowMessage itself must write the first value.
    EXPECT_EQ(Text("Box/Countdown/time"), Qvn::UI::UIHelper::GetFormatTime(65'000));
    now += 5'000;
    scene.Frames(1);
    EXPECT_EQ(Text("Box/Countdown/time"), Qvn::UI::UIHelper::GetFormatTime(60'000));
    // The clock now reads 1,000,000 + 5,000 + 60,000 = 1,065,000, exactly the end given above.
    // Reaching the end counts as time up; it does not have to be passed.
    now += 60'000;
    scene.Frames(1);
    EXPECT_FALSE(Shown());
    EXPECT_FALSE(Box()->EnableCountdown);
    EXPECT_EQ(timeUp, 1);
    scene.Frames(2);
    EXPECT_EQ(timeUp, 1) << "the count-down stopped with the box";

    // An end already past hides the box at once, then calls timeUp.
    events.clear();
    // No clock is passed, and by the box's own clock an end of 5 is long past. The count-down runs
    // inside ShowMessage before the shown event is raised, which is why shown comes last in the
    // list.
    Box()->ShowMessage(EMsgBoxType::one, "t", "c", nullptr, nullptr, ButtonColorGroup::Default, 5,
                       [&] { events.push_back(Shown() ? "timeUp:shown" : "timeUp:hidden"); });
    EXPECT_EQ(events, (V{"hidden", "timeUp:hidden", "shown"}));
    EXPECT_FALSE(Shown()) << "hidden by the count-down inside Show";

    // No end: no count-down.
    Box()->ShowMessage(EMsgBoxType::one, "t", "c", nullptr, nullptr);
    // The message before this one had an end, so this also checks that its count-down does not
    // carry over.
    EXPECT_FALSE(Box()->EnableCountdown);
    EXPECT_FALSE(At("Box/Countdown")->ActiveSelf());
}

TEST_F(LogoMessageTest, BackgroundsAndCameraZoomOnlyAfterLogin) {
    Box()->ShowMessage(EMsgBoxType::one, "t", "c", nullptr, nullptr);
    EXPECT_FALSE(At("BG")->ActiveSelf());
    EXPECT_FALSE(At("BluredBG")->ActiveSelf());
    // Switched on by hand, because an inactive background could not reveal whether Hide touches
    // it.
    At("BG")->SetActive(true);
    events.clear();
    Box()->Hide();
    EXPECT_TRUE(At("BG")->ActiveSelf()) << "before login Hide leaves the backgrounds";
    EXPECT_EQ(events, V{"hidden"}) << "and the camera";

    // From here the same calls also drive the backgrounds and the camera. Zoom is turned off
    // before the shown event and back on before the hidden event, so listeners find the camera
    // already switched.
    shell.SetLogin(true);
    events.clear();
    Box()->ShowMessage(EMsgBoxType::one, "t", "c", nullptr, nullptr);
    EXPECT_TRUE(At("BG")->ActiveSelf());
    EXPECT_TRUE(At("BluredBG")->ActiveSelf());
    Box()->Hide();
    EXPECT_FALSE(At("BG")->ActiveSelf());
    EXPECT_FALSE(At("BluredBG")->ActiveSelf());
    EXPECT_EQ(events, (V{"zoom:off", "shown", "zoom:on", "hidden"}));

    // The newbie experience keeps the camera as it is.
    Qvn::GameState::GameStateUtility::IsInNewbieFTE = true;
    events.clear();
    Box()->ShowMessage(EMsgBoxType::one, "t", "c", nullptr, nullptr);
    Box()->Hide();
    Qvn::GameState::GameStateUtility::IsInNewbieFTE = false;
    EXPECT_EQ(events, (V{"shown", "hidden"}));

    // With the camera module listed, its system is called instead; while it is not loaded,
    // nothing.
    UseAsmdefNames({"Qvn.Camera"});
    // MapCore is still registered, yet no zoom:off appears: once the camera module is listed, the
    // older switch is not a fallback. The module is loaded between showing and hiding, and Hide
    // then reaches it, so the lookup is repeated for each call and a failed one is not remembered.
    events.clear();
    Box()->ShowMessage(EMsgBoxType::one, "t", "c", nullptr, nullptr);
    HotFix::HotFixMgr::UpdateAssembly("Qvn.Camera",
                                      Engine::Assembly::FromTable("Qvn.Camera", &CameraTypes()));
    Box()->Hide();
    EXPECT_EQ(events, (V{"shown", "camera:on", "hidden"}));
}

// This fixture loads no texts, so the box shows the text ids themselves and the checks compare
// ids.
TEST_F(LogoMessageTest, PromptsAreInstalledIntoTheTable) {
    int retries = 0;
    LogoMessage::GetPayTotalFunc = [] { return 12.5f; };
    CommonMsgUIProxy::ShowNetworkError([&] { ++retries; });
    EXPECT_TRUE(Shown());
    EXPECT_EQ(Text("Box/Board/TitleBar/Title/TxtTitle"), "LC_MENU_prompt_title");
    EXPECT_EQ(Text("Box/Board/Content/TxtInfo"), "LC_MENU_server_disconnected_desc");
    EXPECT_FALSE(At("Box/Board/TitleBar/BtnClose")->ActiveSelf());
    EXPECT_EQ(Label(Button("BtnGreenM1")), "LC_PLAYER_customer_service");
    EXPECT_EQ(Label(Button("BtnBlueM1")), "LC_MENU_retry_cap");
    events.clear();
    QvnBootUITest::Click(Button("BtnGreenM1"));
    EXPECT_TRUE(Shown()) << "the customer-service button keeps the box";
    QvnBootUITest::Click(Button("BtnBlueM1"));
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(events, V{"hidden"});
    // The one page comes from the customer-service click; the retry click did not open another.
    EXPECT_EQ(shell.FaqPagesOpened(), 1u);

    // The reconnection entry hides the box; the bound-account prompt answers both ways.
    CommonMsgUIProxy::ShowInternalErrorMessage(nullptr, "E7");
    EXPECT_EQ(ActiveButtons(), (V{"BtnBlueM1", "BtnGreenM1"}));
    CommonMsgUIProxy::OnNetReconnected();
    EXPECT_FALSE(Shown());
    std::vector<bool> answers;
    // The prompt is shown anew for each answer. Red is the cancel button and answers false, blue
    // answers true, which gives the order checked after the loop.
    for (const char* button : {"BtnRedM1", "BtnBlueM1"}) {
        CommonMsgUIProxy::ShowAccountAlreadyBondMessage([&](bool yes) { answers.push_back(yes); });
        EXPECT_EQ(Label(Button("BtnRedM1")), "LC_MENU_cancel");
        QvnBootUITest::Click(Button(button));
    }
    EXPECT_EQ(answers, (std::vector<bool>{false, true}));

    // The certification prompts have one green button and no close button.
    int understood = 0;
    CommonMsgUIProxy::ShowCertificationMessage("rules", [&] { ++understood; });
    EXPECT_EQ(ActiveButtons(), V{"BtnGreenM1"});
    EXPECT_EQ(Text("Box/Board/Content/TxtInfo"), "rules");
    QvnBootUITest::Click(Button("BtnGreenM1"));
    EXPECT_EQ(understood, 1);

    // The entries that the box does not own keep their defaults.
    EXPECT_THROW(CommonMsgUIProxy::HidePhoneLogin(), Qvn::UI::NotImplementedException);
}

TEST_F(LogoMessageTest, TaskPromptsCompleteThroughTheirButton) {
    QvnBootTest::TraceScope trace;
    int confirmed = 0;
    // The callback and the restart both write to events, so the click can be checked as one
    // sequence: the box hides, the caller's callback runs, then the application restarts. The task
    // is complete when the click returns, with no frame in between.
    auto other = CommonMsgUIProxy::ShowOtherDeviceLoginTip([&] { events.push_back("confirm"); }, "");
    EXPECT_EQ(Text("Box/Board/Content/TxtInfo"), "LC_MENU_account_login_other_device");
    EXPECT_EQ(ActiveButtons(), V{"BtnBlueM1"});
    events.clear();
    QvnBootUITest::Click(Button("BtnBlueM1"));
    EXPECT_TRUE(other.IsCompletedSuccessfully());
    EXPECT_EQ(events, (V{"hidden", "confirm", "restart"}));

    // Confirming a reconnection only calls back. It does not restart the application, and so it
    // adds nothing to the trace parameters compared at the end.
    auto reconnect = CommonMsgUIProxy::OnNeedConfirmToRecconect([&] { ++confirmed; });
    EXPECT_EQ(Text("Box/Board/TitleBar/Title/TxtTitle"), "LC_MENU_server_disconnected_title");
    EXPECT_EQ(Label(Button("BtnBlueM1")), "LC_MENU_reconnect_cap");
    EXPECT_FALSE(reconnect.IsCompleted());
    QvnBootUITest::Click(Button("BtnBlueM1"));
    EXPECT_TRUE(reconnect.IsCompletedSuccessfully());
    EXPECT_EQ(confirmed, 1);

    // Maintenance without an end: a title, the button restarts.
    auto noEnd = CommonMsgUIProxy::ShowServerMaintenanceTip(0, true);
    EXPECT_TRUE(At("Box/Board/TitleBar/Title")->ActiveSelf());
    EXPECT_FALSE(Box()->EnableCountdown);
    QvnBootUITest::Click(Button("BtnBlueM1"));
    EXPECT_TRUE(noEnd.IsCompletedSuccessfully());

    // With an end: no title, a count-down; running out restarts and leaves the task pending.
    events.clear();
    auto withEnd = CommonMsgUIProxy::ShowServerMaintenanceTip(Qvn::Common::GetUtcTimestamp() + 60'000, false);
    EXPECT_FALSE(At("Box/Board/TitleBar/Title")->ActiveSelf());
    EXPECT_TRUE(Box()->EnableCountdown);
    // Replaces the clock of the message already on screen with one 61 seconds ahead. The end is 60
    // seconds after the time of the call, so the next frame is past it and the test does not have
    // to wait.
    Box()->MessageData()->timeGetter = [] { return Qvn::Common::GetUtcTimestamp() + 61'000; };
    scene.Frames(1);
    EXPECT_FALSE(Shown());
    EXPECT_FALSE(withEnd.IsCompleted());
    EXPECT_EQ(events, (V{"shown", "hidden", "restart"}));

    V params;
    for (const auto& r : trace->records) {
        EXPECT_EQ(r.eventName, "GameApp Restart");
        // The app shell traces each restart itself as well.
        if (!r.parameter.starts_with("GatewayAddress:")) params.push_back(r.parameter);
    }
    // The entry ending in 3 comes from the button of the maintenance message without an end, the
    // one ending in 2 from the count-down running out. They stand in the order the restarts
    // happened.
    EXPECT_EQ(params, (V{"ShowOtherDeviceLoginTip_ReLogin", "ShowServerMaintenanceTip_ReLogin3",
                         "ShowServerMaintenanceTip_ReLogin2"}));
}

TEST_F(LogoMessageTest, ANewBoxTakesOverAndTheGameplayHooksDefault) {
    // With no hook assigned, the getters answer zero and false and do not call an empty function.
    EXPECT_EQ(LogoMessage::GetPayTotal(), 0.0f);
    EXPECT_FALSE(LogoMessage::GetIsZvzInvader());
    LogoMessage::IsZvZInvader = [] { return true; };
    EXPECT_TRUE(LogoMessage::GetIsZvzInvader());

    LogoMessage* first = Box();
    auto* second = Engine::Instantiate(*QvnBootUITest::MessageBoxTree(), logo.get()).get();
    EXPECT_NE(Box(), first);
    // The new box becomes the instance at once, but the earlier component is gone only after a
    // frame.
    scene.Frames(1);
    EXPECT_EQ(part->GetComponent<LogoMessage>(), nullptr) << "the earlier component is destroyed";
    // Its objects stay; their buttons no longer reach a box.
    QvnBootUITest::Click(At("Box/Board/TitleBar/BtnClose"));
    scene.Frames(1);
    // The table entries were installed again by the second box, so the prompt must open there and
    // leave the first one hidden.
    CommonMsgUIProxy::ShowForceUpdateMessage();
    EXPECT_TRUE(SceneObjectExtensions::FindByFullPath(second, "Box")->ActiveSelf());
    EXPECT_FALSE(Shown());

    // A box without listeners on its buttons says so and stays usable.
    Engine::LogCapture log;
    Engine::Instantiate(*QvnBootUITest::MessageBoxTree(false), logo.get());
    EXPECT_TRUE(log.Contains("[LogoMessage] Failed to find EventTriggerListener on BtnClose."));
    CommonMsgUIProxy::ShowForceUpdateMessage();
    EXPECT_TRUE(log.Contains("[LogoMessage] Failed to find EventTriggerListener on BtnBlueM1."));
}

}  // namespace

#include "core/Runtime/UI/Window/UIMgr.hpp"
#include "core/Runtime/UI/Window/UIMsgBox.hpp"
#include "tests/infrastructure/bootui/LocalizedWindowTest.hpp"

namespace {

// The window framework's message box, as much of it as the download confirmation uses.
Engine::ObjectTemplate FrameworkMessageBox() {
    using QvnBootUITest::TemplateChild;
    // Builds the nested objects by hand and turns them into a template at the end. The tests look
    // parts up by their bare names, such as TxtTitle, so the names matter there and the depth does
    // not.
    auto root = TemplateChild("Ui_MessageBox", nullptr);
    root->AddComponent<Engine::Canvas>();
    auto board = TemplateChild("Board", TemplateChild("CentreOther", root.get()).get());
    auto titleBar = TemplateChild("TitleBar", board.get());
    TemplateChild("TxtTitle", titleBar.get())->AddComponent<Engine::Text>();
    TemplateChild("BtnClose", titleBar.get())->AddComponent<Qvn::EventTriggerListener>();
    auto content = TemplateChild("Content", board.get());
    TemplateChild("TxtInfo", content.get())->AddComponent<Engine::Text>();
    auto group = TemplateChild("ButtonGroup", content.get());
    auto blue = TemplateChild("BtnBlueM1", group.get());
    blue->AddComponent<Qvn::EventTriggerListener>();
    TemplateChild("UniformText", blue.get())->AddComponent<Engine::Text>();
    return Engine::ComponentFields::ToTemplate(*root);
}

// Unlike the fixture above, this one loads real texts, so the checks see translated strings with
// the size filled in.
class HotFixMessageTest : public QvnBootUITest::LocalizedWindowTest {
protected:
    void SetUp() override {
        // Returns early if the base fixture could not start, since the steps below depend on it.
        // The template is served before UIMsgBox::Init, so it is available from the time the
        // window can be opened.
        if (!StartWithTexts({{"LC_MENU_prompt_title", "Attention"},
                             {"LC_MENU_need_dlc", "Download {0} now?"},
                             {"LC_MENU_confirm_cap", "OK"}}))
            return;
        Serve("Other/Ui_MessageBox", FrameworkMessageBox());
        Qvn::UI::UIMsgBox::Init();
    }
    // Runs in reverse of SetUp: the message box is shut down while the base fixture's environment
    // still exists.
    void TearDown() override {
        Qvn::UI::UIMsgBox::DeInit();
        LocalizedWindowTest::TearDown();
    }
    // Fetches the open window on each call and uses it unchecked, so the tests assert that the
    // window exists before reading a text.
    std::string TextAt(const char* path) {
        auto box = Qvn::UI::WndMgr::Get<Qvn::UI::UIMsgBox>("UIMsgBox");
        return Qvn::UIMgr::GetChildByPath(box->gameObject(), path, true)
            ->GetComponent<Engine::Text>()
            ->GetText();
    }
};

TEST_F(HotFixMessageTest, DownloadConfirmationShowsMegabytesAndCompletesOnConfirm) {
    using Qvn::UI::WndMgr;
    // The byte count is divided by 1,048,576 and shown with two decimals, so this value reads
    // 1.00M.
    auto task = LogoMessage::ShowHotFixMessage(std::int64_t{1048576});
    auto box = WndMgr::Get<Qvn::UI::UIMsgBox>("UIMsgBox");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(TextAt("TxtTitle"), "Attention");
    EXPECT_EQ(TextAt("TxtInfo"), "Download 1.00M now?");
    EXPECT_FALSE(Qvn::UIMgr::GetChildByPath(box->gameObject(), "BtnClose", true)->ActiveSelf());
    EXPECT_FALSE(task.IsCompleted());
    QvnBootUITest::Click(box->Button1());
    scene->Frames(1);
    EXPECT_TRUE(task.IsCompletedSuccessfully());

    // The routine form ends the frame after the confirmation.
    auto routine = LogoMessage::ShowUpdateMessage(3 * 1048576 + 524288);
    // The window opens on the first step and not when the routine is created. Each later step
    // returns true until the click has been handled and a frame has run.
    EXPECT_TRUE(routine.MoveNext());
    box = WndMgr::Get<Qvn::UI::UIMsgBox>("UIMsgBox");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(TextAt("TxtInfo"), "Download 3.50M now?");
    EXPECT_TRUE(routine.MoveNext()) << "waits while unconfirmed";
    QvnBootUITest::Click(box->Button1());
    scene->Frames(1);
    EXPECT_FALSE(routine.MoveNext());
}

}  // namespace
