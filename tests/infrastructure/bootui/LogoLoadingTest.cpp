// The boot loading screen on a live scene with its parts served as templates: step marks and
// the eased bar, backgrounds, the version label, hiding and releasing, the agreement and the
// buttons, and the binding to the login table.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/Runtime/Timer/FrameUpdateRegistry.hpp"
#include "common/Runtime/Timer/TimerManager.hpp"
#include "core/Runtime/Scene/SceneObjectExtensions.hpp"
#include "engine/Application.hpp"
#include "engine/Log.hpp"
#include "engine/UI/Camera.hpp"
#include "infrastructure/Boot/GameBoot.hpp"
#include "infrastructure/Boot/UI/CommonMsgUIProxy.hpp"
#include "infrastructure/Boot/UI/LoginUIProxy.hpp"
#include "infrastructure/Boot/UI/LogoBackground.hpp"
#include "infrastructure/Boot/UI/LogoLoading.hpp"
#include "infrastructure/Boot/UI/UILoginProtocol.hpp"
#include "resources/Runtime/Bundle/BundleSource.hpp"
#include "support/TestSupport.hpp"
#include "tests/core/ui/WindowTestSupport.hpp"
#include "tests/infrastructure/bootui/BootUITemplates.hpp"
#include "tests/infrastructure/bootui/ShellFakes.hpp"

namespace {

using Qvn::SceneObjectExtensions;
using Qvn::UI::LoginProgress;
using Qvn::UI::LoginUIProxy;
using Qvn::UI::LogoLoading;
using V = std::vector<std::string>;

// Joined with a part's name and ".prefab" to give the key a boot part is served under. The tests
// also build the expected log text and background path from it.
const std::string kRoot = "Assets/K5/Res/Loading/Prefab/";

// Runs each test against a live scene and the real boot screen. The screen, the login table, the
// message prompts and the cached manifest are reached through static members that outlive a test,
// so SetUp and TearDown both reset them.
class LogoLoadingTest : public ::testing::Test {
protected:
    QvnTest::TempDir dir{"logoloading"};
    QvnTest::WindowScene scene;
    V events;
    // Keeps writing to `events`, so it has to be declared after it: members are built in this
    // order and destroyed in reverse.
    QvnBootUITest::ShellScope shell{events};
    // Owns the boot root for the whole test, because the boot component is handed only a raw
    // pointer to it.
    std::shared_ptr<Engine::SceneObject> logo;

    void SetUp() override {
        Engine::ApplicationSettings app;
        app.persistentDataPath = (dir / "data").string();
        app.version = "1.2.3";
        // Apply returns an error when it refuses the settings, so an empty result means success. A
        // fatal failure here also keeps the test body from running.
        ASSERT_FALSE(Engine::Application::Apply(app).has_value());
        Qvn::UI::CommonMsgUIProxy::ResetToDefaults();
        LoginUIProxy::ResetToDefaultsForTests();
        LogoLoading::ResetForTests();
        Qvn::ResourceManagement::BundleSourceMgr::SetCached(nullptr);
        Qvn::TimerManager::Init();
        Serve("LogoLoading", QvnBootUITest::LoadingTemplate());
        Serve("Background", QvnBootUITest::BackgroundTemplate("Background"));
        Serve("Night", QvnBootUITest::BackgroundTemplate("Night"));
        Serve("LogoMessage", Engine::ComponentFields::ToTemplate(*QvnBootUITest::MessageBoxTree()));
        scene.Serve("Login/UILoginProtocol");
        // Assigning the map entry overwrites whatever this path held before, so the agreement
        // opens with the toggle, button and text list that the tests operate.
        scene.content->templates["Assets/K5/Res/UI/Prefab/Login/UILoginProtocol.prefab"] = {
            QvnBootUITest::ProtocolTemplate(), 0};
        logo = Engine::SceneObject::Create("Logo");
        Qvn::GameBoot::SetLogoRootForTests(logo.get());
        // Comes after the resets, so that every test starts with exactly one set of the screen's
        // subscriptions in the login table.
        LogoLoading::Init();
    }
    void TearDown() override {
        LogoLoading::ResetForTests();
        // The root pointer is cleared here because `logo` itself is only released after TearDown,
        // when the fixture's members are destroyed.
        Qvn::GameBoot::SetLogoRootForTests(nullptr);
        LoginUIProxy::ResetToDefaultsForTests();
        Qvn::UI::CommonMsgUIProxy::ResetToDefaults();
        Qvn::TimerManager::DeInit();
        Qvn::ResourceManagement::BundleSourceMgr::SetCached(nullptr);
        // The agreement test installs a predicate here; left in place, it would hide the
        // switch-account button in later tests.
        Qvn::LogoMessage::LogoMessage::IsZvZInvader = nullptr;
    }
    void Serve(const std::string& part, Engine::ObjectTemplate root) {
        scene.content->templates[kRoot + part + ".prefab"] = {std::move(root), 0};
    }
    // One frame of `dt` seconds: the loop, then the app shell's per-frame pumps.
    void Frame(float dt) {
        scene.loop.Step(dt);
        Qvn::FrameUpdateRegistry::Update(dt);
        Qvn::FrameUpdateRegistry::LateUpdate(dt);
    }
    // Steps whole frames until `seconds` is covered. The small tolerance keeps float rounding from
    // adding an extra frame: 0.25 s at the default step gives exactly 4 frames. A time that is no
    // multiple of the step is rounded up, so 0.1 s gives 2 frames.
    void Run(float seconds, float dt = 0.0625f) {
        for (float t = 0; t < seconds - 1e-4f; t += dt) Frame(dt);
    }
    // Null while no screen exists, which is how the tests tell "never built" or "released" from
    // "built but hidden".
    static Engine::SceneObject* Part() { return LogoLoading::I() ? LogoLoading::I()->PartObject() : nullptr; }
    // Looks up a path below the loading part. Bar, Marks and VersionText dereference the result
    // directly, so they need a built screen that has the template's paths.
    static Engine::SceneObject* At(std::string_view path) {
        return SceneObjectExtensions::FindByFullPath(Part(), path);
    }
    static float Bar() { return At("Bottom/Other/Slider")->GetComponent<Engine::Slider>()->Value(); }
    // Gives one character per step mark, the first step leftmost, so "1100" means steps 1 and 2
    // are lit. It reads each light's own active flag, not the hierarchy's, and so also works while
    // the whole screen is hidden.
    static std::string Marks() {
        std::string lit;
        for (int i = 1; i <= 4; ++i)
            lit += At("Bottom/Other/NetworkStatus/Status_" + std::to_string(i) + "/Light")->ActiveSelf()
                       ? '1'
                       : '0';
        return lit;
    }
    static std::string VersionText() { return At("Side/Version")->GetComponent<Engine::Text>()->GetText(); }
};

TEST_F(LogoLoadingTest, StepMarksLightAndTheBarEasesUpButDropsAtOnce) {
    EXPECT_TRUE(LoginUIProxy::IsProgressNone()) << "no screen yet";

    // None prepares the screen with every mark off and does not show it.
    LoginUIProxy::SetLoginProcess(LoginProgress::None);
    ASSERT_NE(Part(), nullptr);
    EXPECT_EQ(Marks(), "0000");
    EXPECT_FALSE(Part()->ActiveSelf());
    EXPECT_TRUE(LoginUIProxy::IsProgressNone()) << "right after set-up";

    LoginUIProxy::SetLoginProcess(LoginProgress::GatewayConnected);
    EXPECT_EQ(Marks(), "1100");
    EXPECT_TRUE(Part()->ActiveSelf());
    EXPECT_TRUE(At("Bottom/Other/Slider")->ActiveSelf());
    EXPECT_FALSE(LoginUIProxy::IsProgressNone());
    // Four frames, half of the ease: the bar is midway between 0 and its target of 50. The half
    // second after that is more than enough to finish, and the bar stays at 50 instead of
    // overshooting.
    Run(0.25f);
    EXPECT_NEAR(Bar(), 25, 0.01);
    Run(0.5f);
    EXPECT_FLOAT_EQ(Bar(), 50);

    // Going back a step lowers the target from 50 to 25. Only rises are eased, so a single frame
    // is enough for the bar to show the new value.
    LoginUIProxy::SetLoginProcess(LoginProgress::EntranceFetched);
    EXPECT_EQ(Marks(), "1000");
    Frame(0.0625f);
    EXPECT_FLOAT_EQ(Bar(), 25) << "a drop shows at once";

    LoginUIProxy::SetLoginProcess(LoginProgress::GameServerLoginSucceed);
    EXPECT_EQ(Marks(), "1111");
    // The ease is bound to a time, not a speed. The bar covers the 75 points from 25 to 100 in
    // this half second, while the first rise's pace of 25 points per quarter second would only
    // have reached 75.
    Run(0.5f);
    EXPECT_FLOAT_EQ(Bar(), 100);

    // Percentages outside the bar's range are clamped.
    LogoLoading::ShowLoading(250, "big", "Background");
    // Checks the tween's target instead of the bar, so no frames have to run. 250 becomes 100, the
    // maximum the template gives the slider.
    EXPECT_FLOAT_EQ(LogoLoading::I()->Tween().m_TargetValue, 100);
    EXPECT_EQ(At("Bottom/Other/Label")->GetComponent<Engine::Text>()->GetText(), "big");
}

TEST_F(LogoLoadingTest, AnotherBackgroundReplacesTheFirstOneSortingStepBelow) {
    // The camera has to be in place before the first progress call, since that call builds the
    // screen and gives its canvas a camera.
    auto camera = Engine::SceneObject::Create("UICamera", logo.get());
    auto* uiCamera = camera->AddComponent<Engine::Camera>();
    LoginUIProxy::ShowProgress(10, "a", "Background");
    EXPECT_EQ(Part()->GetComponent<Engine::Canvas>()->WorldCamera(), uiCamera) << "the boot's UI camera";
    auto* first = Engine::SceneObject::Find("Logo/Background");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->ActiveSelf());
    EXPECT_EQ(LogoLoading::I()->Background(), first);

    LoginUIProxy::ShowProgress(20, "b", "Night");
    auto* night = Engine::SceneObject::Find("Logo/Night");
    ASSERT_NE(night, nullptr);
    // The replaced background is only switched off, not destroyed, so `first` stays a valid
    // pointer for the steps below.
    EXPECT_FALSE(first->ActiveSelf());
    EXPECT_TRUE(night->ActiveSelf());
    // One below the loading canvas, which the template puts at order 20, so the background is
    // drawn behind the bar and labels.
    EXPECT_EQ(night->GetComponent<Engine::Canvas>()->SortingOrder(), 19);
    EXPECT_EQ(LogoLoading::I()->Background(), night);

    // A background without a template leaves the one in use.
    Engine::LogCapture log;
    LoginUIProxy::ShowProgress(30, "c", "Nope");
    EXPECT_TRUE(log.Contains("Failed to load logo part: " + kRoot + "Nope.prefab"));
    EXPECT_EQ(LogoLoading::I()->Background(), night);
    EXPECT_TRUE(night->ActiveSelf());

    // The background alone can be made without any subscription.
    LogoLoading::ResetForTests();
    LoginUIProxy::ResetToDefaultsForTests();
    // Removes the earlier background at once, so that the lookup after ShowBackground can only
    // succeed on a newly made object.
    Engine::DestroyImmediate(first);
    LoginUIProxy::ShowBackground();
    EXPECT_NE(Engine::SceneObject::Find("Logo/Background"), nullptr);
    EXPECT_EQ(LogoLoading::I(), nullptr);
}

TEST_F(LogoLoadingTest, VersionLabelShowsTheHotfixRevisionOrTheBuild) {
    LoginUIProxy::ShowProgress(0, "", "Background");
    EXPECT_EQ(VersionText(), "App: 1.2.3.988 Res: 988") << "no cached manifest";

    auto manifest = std::make_shared<Qvn::ResourceManagement::BundleSourceManifest>();
    auto hotfix = std::make_shared<Qvn::ResourceManagement::BundleSource>();
    hotfix->name = "hotfix";
    // Only the piece between the semicolon and the comma reaches the label: "700;789,12" is shown
    // as "Res: 789".
    hotfix->version = "700;789,12";
    manifest->sources.push_back(hotfix);
    Qvn::ResourceManagement::BundleSourceMgr::SetCached(manifest);
    LoginUIProxy::ShowProgress(1, "", "Background");
    EXPECT_EQ(VersionText(), "App: 1.2.3.988 Res: 789");

    // An unchanged revision leaves the label alone.
    At("Side/Version")->GetComponent<Engine::Text>()->SetText("untouched");
    LoginUIProxy::ShowProgress(2, "", "Background");
    EXPECT_EQ(VersionText(), "untouched");

    // The manifest shares this object, so renaming it changes the cached manifest without another
    // SetCached. The revision goes from 789 back to 988, and that change is what makes the label
    // be written again over "untouched".
    hotfix->name = "dynamic";
    LoginUIProxy::ShowProgress(3, "", "Background");
    EXPECT_EQ(VersionText(), "App: 1.2.3.988 Res: 988") << "no hotfix source";
}

TEST_F(LogoLoadingTest, HideReleasesOneSecondLaterAndTheMessageBoxSurvives) {
    LoginUIProxy::SetLoginProcess(LoginProgress::AuthSucceed);
    auto* part = Part();
    ASSERT_NE(part, nullptr);
    ASSERT_NE(Engine::SceneObject::Find("Logo/LogoMessage"), nullptr);
    EXPECT_NE(Qvn::LogoMessage::LogoMessage::Instance, nullptr) << "the box part installs the prompts";
    // Lets the test ask later whether the part is still alive, which the raw pointer cannot tell
    // once the part has been released.
    std::weak_ptr<Engine::SceneObject> weakPart = Engine::Weak(part);

    // A delayed hide waits; the marks go off at once.
    LoginUIProxy::HideProgress(false, 2);
    EXPECT_EQ(Marks(), "0000");
    // Stops at 1.5 s, short of the two-second delay; the next run takes the total to 2.5 s, past
    // it.
    Run(1.5f);
    EXPECT_TRUE(part->ActiveSelf());
    Run(1);
    EXPECT_FALSE(part->ActiveSelf());

    LoginUIProxy::ShowProgress(50, "", "Background");
    LoginUIProxy::HideProgress(true, 0);
    EXPECT_FALSE(part->ActiveSelf()) << "hidden at once";
    EXPECT_EQ(LogoLoading::I()->PartObject(), part) << "released only a second later";
    // A quarter second more than the one-second release delay, so the check does not hang on the
    // exact frame of the release.
    Run(1.25f);
    EXPECT_FALSE(Engine::IsAlive(weakPart));
    EXPECT_EQ(LogoLoading::I(), nullptr);
    EXPECT_EQ(Engine::SceneObject::Find("Logo/Background"), nullptr);
    EXPECT_NE(Engine::SceneObject::Find("Logo/LogoMessage"), nullptr);
    EXPECT_TRUE(LogoLoading::LogoPartNames().empty());

    // The next call builds a new screen; the existing box is taken from the scene.
    const auto* box = Qvn::LogoMessage::LogoMessage::Instance;
    LoginUIProxy::ShowProgress(5, "", "Background");
    ASSERT_NE(Part(), nullptr);
    EXPECT_NE(Part(), part);
    EXPECT_EQ(Qvn::LogoMessage::LogoMessage::Instance, box);
    // The message box is absent from this list of the screen's parts, which fits with its
    // surviving the release that removes the other two.
    EXPECT_EQ(LogoLoading::LogoPartNames(), (V{"Background", "LogoLoading"}));

    // A delayed hide that fires after the release does nothing.
    LoginUIProxy::HideProgress(true, 3);
    // The release is timed from the call and not from the delayed hide: the screen is already gone
    // at 3.5 s, while three seconds of delay plus one more would end at 4 s. The hide due at 3 s
    // therefore finds no screen.
    Run(3.5f);
    EXPECT_EQ(LogoLoading::I(), nullptr);
}

// Parts go under the boot component's root object only: without one they stay at the
// scene's top, even beside an object named "Logo".
TEST_F(LogoLoadingTest, PartsGoUnderTheBootRootOnly) {
    // Undoes the root set by SetUp. The object named "Logo" stays in the scene, so a lookup by
    // name would still find it and show up in the checks below.
    Qvn::GameBoot::SetLogoRootForTests(nullptr);
    LoginUIProxy::ShowProgress(10, "", "Background");
    ASSERT_NE(Part(), nullptr);
    EXPECT_EQ(Part()->Parent(), nullptr);
    EXPECT_EQ(Engine::SceneObject::Find("Logo/LogoLoading"), nullptr);
    // Releases the parentless screen first, because a part gets its parent when it is built and an
    // existing screen would be reused as it is.
    LoginUIProxy::HideProgress(true, 0);
    Run(1.25f);

    auto root = Engine::SceneObject::Create("GameBoot");
    Qvn::GameBoot::SetLogoRootForTests(root.get());
    LoginUIProxy::ShowProgress(10, "", "Background");
    ASSERT_NE(Part(), nullptr);
    EXPECT_EQ(Part()->Parent(), root.get());
    // The local `root` handle ends with this test body, before TearDown runs, so the boot
    // component is pointed back at the object the fixture owns.
    Qvn::GameBoot::SetLogoRootForTests(logo.get());
}

TEST_F(LogoLoadingTest, WithoutTemplateOrWhileReconnectingNothingShows) {
    shell.SetReconnecting(true);
    LoginUIProxy::SetLoginProcess(LoginProgress::AuthSucceed);
    LoginUIProxy::ShowProgress(10, "", "Background");
    EXPECT_EQ(LogoLoading::I(), nullptr) << "a reconnection never brings the boot screen back";
    shell.SetReconnecting(false);

    scene.content->templates.erase(kRoot + "LogoLoading.prefab");
    Engine::LogCapture log;
    LoginUIProxy::ShowProgress(10, "", "Background");
    // Toggling the mark also tries to prepare a screen, so without the template it must get
    // through a failed load just as ShowProgress does.
    LoginUIProxy::ToggleNetworkErrorMark(true);
    EXPECT_TRUE(log.Contains("Failed to load LogoLoading"));
    EXPECT_EQ(LogoLoading::I(), nullptr);
    EXPECT_TRUE(LoginUIProxy::IsProgressNone());
}

TEST_F(LogoLoadingTest, ScreenPreparedWhileReconnectingLeavesItsMarksToTheNextStep) {
    // The error mark prepares a screen even now; its set-up clears the marks through the
    // login step, which changes nothing while reconnecting.
    shell.SetReconnecting(true);
    LoginUIProxy::ToggleNetworkErrorMark(true);
    ASSERT_NE(Part(), nullptr);
    EXPECT_EQ(Marks(), "1111") << "the template's marks";
    // No login step has been applied to this screen yet. IsProgressNone still reports true for
    // this value, as it does when there is no screen.
    EXPECT_EQ(LogoLoading::I()->NetProgress(), -1);
    EXPECT_TRUE(LoginUIProxy::IsProgressNone());

    shell.SetReconnecting(false);
    // With the reconnection over, the same None step that set-up could not apply now takes effect
    // and clears the marks.
    LoginUIProxy::SetLoginProcess(LoginProgress::None);
    EXPECT_EQ(Marks(), "0000");
    EXPECT_FALSE(Part()->ActiveSelf());
}

TEST_F(LogoLoadingTest, AgreementButtonsAndMarks) {
    int confirmed = 0;
    LoginUIProxy::ShowUserProtocol([&] { ++confirmed; });
    scene.Frames(1);
    auto window = Qvn::UI::WndMgr::Get<Qvn::UI::UILoginProtocol>();
    ASSERT_NE(window, nullptr);

    // Switching account before accepting logs out with a restart and closes the agreement.
    LoginUIProxy::ShowProgress(0, "", "Background");
    QvnBootUITest::Click(At("Side/Buttons/BtnTopRight"));
    EXPECT_EQ(events, V{"logout:restart"});
    // Closing takes effect over the following frames, so the window is looked up again only after
    // they have run.
    scene.Frames(2);
    EXPECT_EQ(Qvn::UI::WndMgr::Get<Qvn::UI::UILoginProtocol>(), nullptr);

    // Accepting sets the login flag; switching account is ignored from then on.
    LoginUIProxy::ShowUserProtocol([&] { ++confirmed; });
    scene.Frames(1);
    window = Qvn::UI::WndMgr::Get<Qvn::UI::UILoginProtocol>();
    ASSERT_NE(window, nullptr);
    // The template starts with the toggle off, so agreement has to be given before the confirm
    // click counts.
    window->AgreeToggle()->SetIsOn(true);
    window->OnConfirmClick();
    // Both windows were given callbacks that raise the same counter, so a count of 1 also shows
    // that closing the first window by switching account did not confirm it.
    EXPECT_EQ(confirmed, 1);
    EXPECT_TRUE(LogoLoading::LoginBegin());
    QvnBootUITest::Click(At("Side/Buttons/BtnTopRight"));
    // The list still holds only the first click's entry: the second click logged nothing out.
    EXPECT_EQ(events, V{"logout:restart"});

    // Customer service, age hint, the service entry and the network-error mark.
    QvnBootUITest::Click(At("Side/Buttons/BtnService"));
    EXPECT_EQ(shell.FaqPagesOpened(), 1u);
    QvnBootUITest::Click(At("Hint/BtnHint"));
    EXPECT_TRUE(At("HintBox")->ActiveSelf());
    LoginUIProxy::ToggleCustomServiceEntry(false);
    EXPECT_FALSE(At("Side/Buttons/BtnService")->ActiveSelf());
    LoginUIProxy::ToggleNetworkErrorMark(true);
    EXPECT_TRUE(At("Disconnected")->ActiveSelf());
    EXPECT_FALSE(At("Hint")->ActiveSelf()) << "domestic-only objects hide in this edition";

    // The gameplay's invader flag hides the switch-account button on the next frame.
    Qvn::LogoMessage::LogoMessage::IsZvZInvader = [] { return true; };
    Frame(0.0625f);
    EXPECT_FALSE(At("Side/Buttons/BtnTopRight")->ActiveSelf());
}

TEST_F(LogoLoadingTest, InitAgainReplacesItsOwnSubscriptionsOnly) {
    std::vector<LoginProgress> others;
    // Stands for a foreign subscriber that repeated Init calls must leave alone.
    LoginUIProxy::SyncLoginProgress.Add([&](LoginProgress p) { others.push_back(p); });
    LogoLoading::Init();
    // With the call in SetUp this is the third Init, so a count of 1 below means that each call
    // removed the previous subscription before adding its own.
    LogoLoading::Init();
    EXPECT_EQ(LoginUIProxy::OnShowProgress.Count(), 1u);
    EXPECT_EQ(LoginUIProxy::OnHideProgress.Count(), 1u);
    EXPECT_EQ(LoginUIProxy::IsHideProgress.Count(), 1u);
    EXPECT_EQ(LoginUIProxy::ToggleNetworkErrorMark.Count(), 1u);
    // The test's own handler plus the screen's single one.
    EXPECT_EQ(LoginUIProxy::SyncLoginProgress.Count(), 2u);
    EXPECT_EQ(LoginUIProxy::ShowUserProtocol.Count(), 1u);
    LoginUIProxy::SetLoginProcess(LoginProgress::EntranceFetched);
    // One entry only: the foreign handler is still bound and was called once for the step.
    EXPECT_EQ(others, std::vector<LoginProgress>{LoginProgress::EntranceFetched});
    EXPECT_EQ(Marks(), "1000");
    LoginUIProxy::ToggleCustomServiceEntry(true);  // bound: no longer the throwing default
}

TEST_F(LogoLoadingTest, BackgroundComponentHidesTheLogoAndPutsTheEditionPictureFirst) {
    EXPECT_TRUE(Qvn::UI::LogoBackground::IsChannelOfQF());
    EXPECT_EQ(Qvn::UI::LogoBackground::GetBackgroundTemplatePath(), kRoot + "BackgroundJ4.prefab");
    // The root is named "Picture", unlike its asset path, so the check on the first child shows
    // that it came from this template.
    Serve("BackgroundJ4", QvnBootUITest::BackgroundTemplate("Picture"));

    auto tpl = QvnBootUITest::TemplateChild("Edition", nullptr);
    QvnBootUITest::TemplateChild("Logo", tpl.get());
    auto frame = QvnBootUITest::TemplateChild("Frame", tpl.get());
    tpl->AddComponent<Qvn::UI::LogoBackground>()->m_DomesticDeActiveObjects = {frame.get()};
    // Goes through the template form and back before instantiating, so the listed object has to be
    // carried over as a reference inside the new copy, which the last check compares with that
    // copy's own "Frame".
    auto edition = Engine::Instantiate(
        *Engine::ComponentFields::Build(Engine::ComponentFields::ToTemplate(*tpl)), logo.get());
    scene.Frames(1);
    EXPECT_FALSE(edition->FindChild("Logo")->ActiveSelf());
    EXPECT_TRUE(edition->FindChild("Frame")->ActiveSelf()) << "the domestic lists apply to that edition only";
    // "Logo" and "Frame" come from the template; the third child is the picture added by the
    // component.
    ASSERT_GE(edition->ChildCount(), 3u);
    // Tests for a name that starts with "Picture", so a suffix added on instantiation would not
    // matter. Index 0 places it before its siblings.
    EXPECT_EQ(edition->GetChild(0)->Name().rfind("Picture", 0), 0u);
    const auto& deactivated = edition->GetComponent<Qvn::UI::LogoBackground>()->m_DomesticDeActiveObjects;
    ASSERT_EQ(deactivated.size(), 1u);
    EXPECT_EQ(deactivated[0].Get(), edition->FindChild("Frame"));
}

}  // namespace
