// The whole boot on a live boot component: creation-time set-up, the pipeline, the failure
// policy and its prompts, restarts, the version gate, consent, and the hand-over to the
// hot-update state. The entrance answer comes from the local back end or from the local
// override file; content from nginx.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "BootWorld.hpp"
#include "apps/DemoPhone/ChannelFakes.hpp"
#include "core/Runtime/UI/Component/EventTrigger/EventTriggerListener.hpp"
#include "engine/Analytics/VendorSdks.hpp"
#include "engine/Browser/SystemBrowser.hpp"
#include "engine/BundleCache/BundleCache.hpp"
#include "engine/Network.hpp"
#include "engine/SystemInfo.hpp"
#include "engine/UI/Screen.hpp"
#include "infrastructure/App/AppInfos.hpp"
#include "infrastructure/App/DeepLinkManager.hpp"
#include "infrastructure/App/GameApp.hpp"
#include "infrastructure/Boot/BootTrace.hpp"
#include "infrastructure/Boot/DownloadStatistics.hpp"
#include "infrastructure/Boot/LoginExceptions.hpp"
#include "infrastructure/Boot/UI/CommonMsgUIProxy.hpp"
#include "infrastructure/Boot/UI/LoginUIProxy.hpp"
#include "infrastructure/GameState/GSHotfix.hpp"
#include "infrastructure/GameState/GameStateManager.hpp"
#include "infrastructure/app/StartupFixture.hpp"
#include "sdk/BackendPeer.hpp"
#include "sdkhost/Analytics/AdjustAnalytics.hpp"
#include "sdkhost/Analytics/FirebaseAnalytics.hpp"
#include "sdkhost/SDK/SDKHandler.hpp"
#include "sdkhost/SDK/SDKManager.hpp"
#include "sdkhost/Statistics/SDKStatistics.hpp"

namespace {

using namespace QvnBootTest;
using Qvn::GameApp;
using Qvn::GameBoot;
using Qvn::GameState::GameStateManager;
using Qvn::UI::CommonMsgUIProxy;
using Qvn::UI::LoginUIProxy;

// Fixture for a boot without the game service: the SDK starter is replaced, the entrance answer is
// a file, and prompts go into lists. A test writes the answer, calls StartBoot, steps the loop
// with RunUntil and reads Steps() and m_prompts. Several tests call TearDown and SetUp themselves
// between table rows, so both must leave the object ready for another round.
class BootPipelineTest : public BootWorld {
public:
    void SetUp() override {
        BootWorld::SetUp();
        // A skip or a fatal failure inside BootWorld::SetUp leaves only that function, so it has
        // to be asked for here before going on.
        if (IsSkipped() || HasFatalFailure()) return;
        auto app = Engine::Application::Current();
        app.identifier = "com.qvn.j4client";
        // This is the version the gate compares with the answer's minimum; the rows of the version
        // gate test are chosen around 1.2.0.
        app.version = "1.2.0";
        ASSERT_FALSE(Engine::Application::Apply(app));
        ResetShell();
        ASSERT_FALSE(Qvn::AppInfos::SetClientKeys({{"j4",
                                                    {{Qvn::EnvironmentType::Beta, kClientKey},
                                                     {Qvn::EnvironmentType::Dev, kClientKey},
                                                     {Qvn::EnvironmentType::Gold, kClientKey}}}})
                         .has_value());
        DemoPhone::JavaFakes::InstallGoogleApiAvailability();
        DemoPhone::ChannelFakes::InstallAll();
        // The advertising id is there already: no 3-second wait for it.
        Engine::Prefs::SetString("player_adid", "adid-1");
        Engine::Network::SetReachability(Engine::NetworkReachability::ReachableViaLocalAreaNetwork);
        // Without a back end the SDK reports its start at once; the answer is the local file.
        Qvn::SDKHandler::SetZelStarterForTests(
            [this](const Zel::SDKAppInfo&, Zel::V3SDKManager::ManagerCallback report) {
                // The recorder has to be back in place before the report, because the report lets
                // the pipeline go on and its next steps would otherwise be missing from Steps().
                TakeTraceSeam();
                report(true, "", std::nullopt);
            });
        // The lists are members and SetUp can run several times on one fixture object, so prompts
        // of an earlier round must go.
        m_prompts.clear();
        m_clicks.clear();
        RecordPrompts();
    }

    // The boot object goes first, while the shell and the prompt hooks it may use still stand. The
    // hooks hold a pointer to this fixture and are put back before it ends; reachability is
    // process-wide and is restored for tests that went offline.
    void TearDown() override {
        // The object is missing when set-up ended early or the test created no boot.
        if (m_live) Engine::DestroyImmediate(m_live.get());
        m_live.reset();
        ResetShell();
        CommonMsgUIProxy::ResetToDefaults();
        LoginUIProxy::ResetToDefaultsForTests();
        Engine::Network::SetReachability(Engine::NetworkReachability::ReachableViaLocalAreaNetwork);
        BootWorld::TearDown();
    }

    // The SDK's statistics module registered itself as the records' seam while the app shell
    // started (just before the SDK's start): the recorder takes it back.
    void TakeTraceSeam() { m_trace->Install(); }

    // Called from SetUp as well as TearDown, so a test does not depend on what ran before it in
    // the same process.
    static void ResetShell() {
        QvnStartupTest::ResetAppShell();
        Qvn::DownloadStatistics::DeInit();
    }

    // Every prompt is recorded with its text; its button is kept for a later click.
    void RecordPrompts() {
        CommonMsgUIProxy::ShowInternalErrorMessage = [this](auto onClick, std::string error) {
            Prompt("internal: " + error, std::move(onClick));
        };
        CommonMsgUIProxy::ShowNetworkError = [this](auto onClick) { Prompt("network", std::move(onClick)); };
        // This prompt passes no click, so an empty function is stored; whoever uses m_clicks has
        // to check an entry before calling it.
        CommonMsgUIProxy::ShowForceUpdateMessage = [this] { Prompt("force update", nullptr); };
        CommonMsgUIProxy::ShowCommonRetryMessage = [this](auto onClick, std::string message) {
            Prompt("retry: " + message, std::move(onClick));
        };
    }
    // Text and click are added together, so index i in m_prompts and in m_clicks belongs to the
    // same prompt.
    void Prompt(std::string text, std::function<void()> onClick) {
        m_prompts.push_back(std::move(text));
        m_clicks.push_back(std::move(onClick));
    }

public:
    // The local override file of the entrance answer.
    void WriteEntranceFile(const nlohmann::json& answer) {
        // The file has to be written before the pipeline requests the entrance answer, which is
        // why tests call this ahead of StartBoot.
        QvnTest::WriteFile(Qvn::Entrance::LocalEntranceFile(), answer.dump());
    }
    // The default minimum 1.0.0 lies below the app's 1.2.0, so the gate passes unless a test asks
    // for more. The single source "hotfix" at version 2 leads to the manifest path
    // /manifest/hotfix/2 on the content server.
    nlohmann::json LocalAnswer(const std::string& minVersion = "1.0.0") const {
        return {{"cdn_url", CdnUrl()},
                {"bundle_source", {{{"name", "hotfix"}, {"update_type", 2}, {"version", "2"}}}},
                {"iso_code", "US"},
                {"min_compatible_version", minVersion},
                {"sdk_config", R"({"cache_watcher_collect_sync": true})"}};
    }

protected:
    // The boot component in the first scene: set up asleep, then woken.
    GameBoot* StartBoot(const std::function<void(Engine::SceneObject&, GameBoot&)>& scene = {}) {
        m_live = Engine::SceneObject::Create("GameBoot");
        // The component is added to an inactive object so that it does not wake yet. Load type,
        // buttons and child objects can then be put in place; waking it first would run its set-up
        // without them.
        m_live->SetActive(false);
        auto* boot = m_live->AddComponent<GameBoot>();
        boot->SetLoadType(Qvn::AssetType::RemoteBundle);
        if (scene) scene(*m_live, *boot);
        m_live->SetActive(true);
        return boot;
    }
    // The pipeline run that is current now, to its end.
    bool RunBootToEnd(GameBoot* boot, double seconds = 60) {
        // StartRun() is asked again on each turn, so after a restart the wait follows the new run.
        // Awaked() comes first because there is no run to judge before that. Completed also covers
        // failed runs, so callers check success separately.
        return RunUntil([&] { return boot->Awaked() && boot->StartRun().IsCompleted(); }, seconds);
    }
    bool HotfixStateQueued() const {
        // No current state counts as not queued, which is what the version gate test relies on for
        // a stopped boot.
        auto* state = GameStateManager::CurrentState();
        return state && state->Name() == "GSHotfix";
    }
    // The list keeps growing over restarts within one set-up, so the number of "Launch" entries is
    // the number of pipeline runs.
    std::vector<std::string> Steps() { return Params(Qvn::BootTrace::GameBootEvent); }
    size_t Count(const std::vector<std::string>& list, const std::string& item) {
        return static_cast<size_t>(std::count(list.begin(), list.end(), item));
    }

    std::shared_ptr<Engine::SceneObject> m_live;
    std::vector<std::string> m_prompts;
    // Holding the clicks lets a test look at the state while a prompt is open and press the button
    // later.
    std::vector<std::function<void()>> m_clicks;
};

TEST_F(BootPipelineTest, BootsThroughEveryStepAndHandsOverToTheHotUpdateState) {
    WriteEntranceFile(LocalAnswer());
    // Starting from another value shows that the boot itself set NeverSleep.
    Engine::Screen::SetSleepTimeout(Engine::SleepTimeout::SystemSetting);
    auto* boot = StartBoot();
    ASSERT_TRUE(RunBootToEnd(boot));
    EXPECT_EQ(Engine::Screen::GetSleepTimeout(), Engine::SleepTimeout::NeverSleep) << "the screen never dims";
    ASSERT_TRUE(boot->StartRun().IsCompletedSuccessfully());
    // The message part is evaluated on failure only, so front() is not called on an empty list.
    EXPECT_TRUE(m_prompts.empty()) << m_prompts.front();
    EXPECT_TRUE(GameApp::Initialized());
    EXPECT_EQ(GameBoot::Instance(), boot);

    // The full order is compared, so a step that is repeated, missing or new makes the test fail.
    // A step added to the pipeline on purpose has to be added here too.
    const std::vector<std::string> want = {
        "Launch", "Initialize Runtime Environment", "Entrance Request start", "Entrance Requested",
        "LoadLanguageAsync end", "Version Checked",
        // The queued hot-update state starts waiting.
        "GSHotFix Start. Await HotResourcesTask.", "Resource Manifests Pulled", "Patches Loaded"};
    auto steps = Steps();
    // The loading progress runs beside the entrance request: its place between them is free.
    std::erase(steps, "LoadLanguageAsync end");
    auto ordered = want;
    std::erase(ordered, "LoadLanguageAsync end");
    EXPECT_EQ(steps, ordered);
    EXPECT_EQ(Count(Steps(), "LoadLanguageAsync end"), 1u);
    EXPECT_TRUE(boot->IsLoadingProgressInitialized());
    // The answer's switches and consent (a country outside the EU grants everything).
    EXPECT_EQ(Engine::Prefs::GetInt("CacheWatcherCollectSync"), 1);
    ASSERT_TRUE(Qvn::FirebaseAnalytics::Permissions().has_value());
    EXPECT_EQ(static_cast<int>(*Qvn::FirebaseAnalytics::Permissions()), 15);
    // The value comes from the default minimum in LocalAnswer, parsed into its three parts.
    EXPECT_EQ(boot->MinimumCompatibleVersion(), Qvn::Version(1, 0, 0));
    // The hot-update state waited for the resources and goes on once they are in.
    ASSERT_TRUE(RunUntil([&] { return HotfixStateQueued(); }, 10));
    // The path is built from the answer's source name and version, and exactly one request is
    // expected, so a second pull of the manifest would fail here.
    EXPECT_EQ(Cdn().AwaitLog("/manifest/hotfix/2", 1).size(), 1u);
}

TEST_F(BootPipelineTest, VersionGateLetsTheSameVersionPassAndStopsAnOlderOne) {
    struct Case {
        const char* minimum;
        bool passes;
    };
    for (const Case c :
         {Case{"1.2.0", true}, Case{"1.2.1", false}, Case{"2.0", false}, Case{"1.1.9", true}}) {
        SCOPED_TRACE(c.minimum);
        WriteEntranceFile(LocalAnswer(c.minimum));
        auto* boot = StartBoot();
        ASSERT_TRUE(RunBootToEnd(boot));
        // Being stopped by the gate is a normal end of the run, not a failure, so success is
        // expected in all four rows.
        EXPECT_TRUE(boot->StartRun().IsCompletedSuccessfully());
        // Ten more frames of 0.02 s give a late prompt or a queued state the chance to appear
        // before the checks.
        for (int i = 0; i < 10; ++i) m_loop->Step(0.02);
        EXPECT_EQ(Count(Steps(), "Version Checked"), c.passes ? 1u : 0u);
        EXPECT_EQ(m_prompts,
                  c.passes ? std::vector<std::string>{} : std::vector<std::string>{"force update"});
        // Below the minimum no hot-update state is queued.
        EXPECT_EQ(HotfixStateQueued(), c.passes);
        // The next row needs a new boot object, an empty step list and no prompts. The framework's
        // own TearDown later matches the SetUp of the last row.
        TearDown();
        SetUp();
    }
}

// Each row arranges one failure and states the whole list of prompts expected for it. Afterwards
// the button, if there is one, is pressed to show that the pipeline runs again.
TEST_F(BootPipelineTest, FailuresBecomeOnePromptEachByKind) {
    struct Case {
        const char* name;
        // Runs after SetUp and before StartBoot, so it can replace the SDK starter, write the
        // answer file or add event handlers.
        std::function<void(BootPipelineTest&)> arrange;
        bool online;
        std::vector<std::string> prompts;
        size_t launches;  // pipeline runs by the end
    };
    // Makes an arrange step that lets the boot get as far as the resources and then fails in a
    // handler of the ready event. The co_return turns the handler into a coroutine, so raise()
    // throws inside the task the event gets back.
    auto failInGameplay = [](std::function<void()> raise) {
        return [raise](BootPipelineTest& t) {
            t.WriteEntranceFile(t.LocalAnswer());
            GameApp::ResourcesReadyEvent().Add([raise]() -> Engine::Task<void> {
                raise();
                co_return;
            });
        };
    };
    // Declared outside the table because one row captures it by reference; the loop sets it back
    // to 0 for each row.
    int certifications = 0;
    // Without a network the prompt is "network" whatever was thrown: "Account frozen" shows its
    // text online but not offline. Online, a time-out also counts as a network problem, while an
    // interruption shows the general text and not its own "stop".
    const std::vector<Case> cases = {
        {"sdk start failed",
         [](BootPipelineTest& t) {
             // Replaces the fixture's starter, so it has to take the recorder back itself before
             // it reports the failed start.
             Qvn::SDKHandler::SetZelStarterForTests([&t](const Zel::SDKAppInfo&, auto report) {
                 t.TakeTraceSeam();
                 report(false, "no names", std::nullopt);
             });
         },
         true,
         {"network"},
         1},
        {"bad local answer",
         [](BootPipelineTest&) { QvnTest::WriteFile(Qvn::Entrance::LocalEntranceFile(), ""); },
         true,
         {"internal: Internal Error"},
         1},
        {"bad local answer offline",
         [](BootPipelineTest&) { QvnTest::WriteFile(Qvn::Entrance::LocalEntranceFile(), ""); },
         false,
         {"network"},
         1},
        {"login failed",
         failInGameplay([] { throw K5::LoginFailedMessage("Account frozen"); }),
         true,
         {"internal: Account frozen"},
         1},
        {"login failed offline",
         failInGameplay([] { throw K5::LoginFailedMessage("Account frozen"); }),
         false,
         {"network"},
         1},
        {"login time-out", failInGameplay([] { throw K5::LoginTimeOutException(); }), true, {"network"}, 1},
        {"interrupted",
         failInGameplay([] { throw K5::LoginInterruptException("stop"); }),
         true,
         {"internal: Internal Error"},
         1},
        // Certification restarts at once; the second run passes.
        {"certification",
         failInGameplay([&certifications] {
             // The first call sees 0, throws and raises the count to 1; the call in the restarted
             // run sees 1 and passes. That gives two launches and no prompt.
             if (certifications++ == 0) throw K5::CertificationException("again");
         }),
         true,
         {},
         2},
        {"certification offline",
         failInGameplay([] { throw K5::CertificationException("again"); }),
         false,
         {"network"},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        certifications = 0;
        c.arrange(*this);
        auto* boot = StartBoot();
        if (!c.online) {
            // The network is cut after the component woke, so its set-up still runs online and the
            // failure is judged offline.
            ASSERT_TRUE(RunUntil([&] { return boot->Awaked(); }, 30));
            Engine::Network::SetReachability(Engine::NetworkReachability::NotReachable);
        }
        // Ends at the first prompt or, in the row without one, when the expected number of runs
        // was launched and the latest is over. Without the launch count the certification row
        // could stop at the end of its first run.
        ASSERT_TRUE(RunUntil(
            [&] {
                return !m_prompts.empty() ||
                       (Count(Steps(), "Launch") == c.launches && boot->StartRun().IsCompleted());
            },
            60));
        // The extra frames would bring out a second prompt for the same failure, which the
        // comparison of the whole list then catches.
        for (int i = 0; i < 10; ++i) m_loop->Step(0.02);
        EXPECT_EQ(m_prompts, c.prompts);
        EXPECT_EQ(Count(Steps(), "Launch"), c.launches);
        // The button restarts the pipeline.
        if (!m_clicks.empty() && m_clicks.front()) {
            // The function is copied before the call because the restarted run can fail again and
            // add to m_clicks, which may move the stored functions.
            auto click = m_clicks.front();
            click();
            // One more launch than before shows that the button started a run: a row with 1 launch
            // reaches 2. The new run only has to end, since the arranged failure may still be in
            // place.
            EXPECT_TRUE(RunUntil(
                [&] { return Count(Steps(), "Launch") == c.launches + 1 && boot->StartRun().IsCompleted(); },
                30));
        }
        TearDown();
        SetUp();
    }
}

TEST_F(BootPipelineTest, RestartDuringTheProgressWaitEndsTheOldRunQuietly) {
    WriteEntranceFile(LocalAnswer());
    // The first loading progress fails: the pipeline waits for it.
    auto failing = LoginUIProxy::OnShowProgress.Add(
        [](float, std::string, std::string) { throw std::runtime_error("no loading screen yet"); });
    auto* boot = StartBoot();
    // The entrance answer is in by now, so what still holds the run is the loading progress; the
    // frames that follow give it time to go on wrongly.
    ASSERT_TRUE(RunUntil([&] { return Count(Steps(), "Entrance Requested") == 1; }, 30));
    for (int i = 0; i < 10; ++i) m_loop->Step(0.02);
    // The task is kept because StartRun() gives the new run after the restart, and the old one is
    // checked at the end.
    auto oldRun = boot->StartRun();
    ASSERT_FALSE(oldRun.IsCompleted());
    EXPECT_FALSE(boot->IsLoadingProgressInitialized());

    // The throwing handler must go before the restart, or the new run would wait for its loading
    // progress as well.
    LoginUIProxy::OnShowProgress.Remove(failing);
    boot->RestartBoot();
    ASSERT_TRUE(RunBootToEnd(boot));
    // The old run ended with its cancellation, logged only; the new one went through.
    EXPECT_TRUE(oldRun.IsCompletedSuccessfully());
    EXPECT_TRUE(boot->StartRun().IsCompletedSuccessfully());
    EXPECT_TRUE(m_prompts.empty());
    EXPECT_EQ(Count(Steps(), "Launch"), 2u);
    // Two launches but one version check: the old run was ended before it reached the gate.
    EXPECT_EQ(Count(Steps(), "Version Checked"), 1u);
    EXPECT_TRUE(RunUntil([&] { return HotfixStateQueued(); }, 10));
}

// A module of the SDK host that asks for focus changes.
class FocusListener : public SDK::SDKBase, public SDK::IApplicationFocus {
public:
    std::string Name() const override { return "FocusListener"; }
    void OnApplicationFocus(bool isFocus) override { seen.push_back(isFocus); }
    // Holds the values in the order they arrived, so repeated calls would show as repeated
    // entries.
    std::vector<bool> seen;
};

TEST_F(BootPipelineTest, FocusChangesReachTheSdkModulesThroughTheHost) {
    WriteEntranceFile(LocalAnswer());
    auto* boot = StartBoot();
    // The module is registered after the component woke, so the later focus changes reach an SDK
    // host that is already set up.
    ASSERT_TRUE(RunUntil([&] { return boot->Awaked(); }, 30));
    auto listener = std::make_shared<FocusListener>();
    ASSERT_TRUE(SDK::SDKManager::Register(listener));
    // The second false changes nothing and must not be passed on: false, false, true arrives as
    // false, true.
    m_loop->SetFocused(false);
    m_loop->SetFocused(false);
    m_loop->SetFocused(true);
    EXPECT_EQ(listener->seen, (std::vector<bool>{false, true})) << "one call per change, from the engine";
}

TEST_F(BootPipelineTest, PauseAndResumeReachTheShellWithTheTimeAway) {
    WriteEntranceFile(LocalAnswer());
    auto* boot = StartBoot();
    ASSERT_TRUE(RunUntil([&] { return boot->Awaked(); }, 30));
    std::vector<int64_t> resumes;
    int pauses = 0, postResumes = 0;
    GameApp::ApplicationPauseEvent().Add([&] { ++pauses; });
    GameApp::ApplicationResumeEvent().Add([&](int64_t duration) { resumes.push_back(duration); });
    GameApp::ApplicationPostResumeEvent().Add([&] { ++postResumes; });

    m_loop->SetPaused(true);
    // The pause lasts at least 30 ms. The lower bound of 25 leaves room for rounding of the clock,
    // and the upper bound of 5000 would expose a timestamp passed in place of a duration.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    m_loop->SetPaused(false);
    ASSERT_EQ(resumes.size(), 1u);
    EXPECT_GE(resumes[0], 25);
    EXPECT_LT(resumes[0], 5000);
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(postResumes, 1);
    EXPECT_NE(boot->LastPauseTimestamp(), std::numeric_limits<int64_t>::max());
}

// In debug mode the version overrides of the preferences land in the entrance answer the
// boot received, which the resource update reads.
TEST_F(BootPipelineTest, DebugVersionOverridesChangeTheAnswerItself) {
    // The link switches debug mode on, and the loop step after it lets the link be handled before
    // the boot starts.
    Engine::Browser::ActivateDeepLink("qvn://open?vorlundtest=true");
    m_loop->Step(0.02);
    // The preference is named after a bundle source and holds the version wanted for it. The local
    // answer has no "dynamic" source, so this covers adding one.
    Engine::Prefs::SetString("dynamic", "9");
    WriteEntranceFile(LocalAnswer());
    StartBoot();
    ASSERT_TRUE(RunUntil([&] { return Count(Steps(), "Entrance Requested") == 1; }, 30));
    const auto* answer = Qvn::Entrance::entranceInfo();
    ASSERT_NE(answer, nullptr);
    ASSERT_TRUE(answer->BundleSource.has_value());
    std::vector<std::string> items;
    for (const auto& item : *answer->BundleSource)
        items.push_back(item.Name.value_or("-") + " " + item.Version.value_or("-") + " " +
                        std::to_string(item.UpdateType));
    // Entries read name, version, update type. "hotfix" has no override and stays 2 with type 2;
    // "dynamic" is added at the end with version 9 and type 1.
    EXPECT_EQ(items, (std::vector<std::string>{"hotfix 2 2", "dynamic 9 1"}));
    // The flag is static and would leave debug mode on for the tests that follow.
    Qvn::AppInfos::IsDebug = false;
}

// The value of the link is compared without regard to case, so TRUE works like true, while "yes"
// does not count. Remote debugging alone starts the evaluation server but leaves the debug objects
// and strict mode off.
TEST_F(BootPipelineTest, DeveloperToolsFollowDebugModeAndTheRemoteDebugLink) {
    struct Case {
        const char* link;
        bool starts, debugObjects;
    };
    const Case cases[] = {
        {"qvn://open?remote-debug=TRUE", true, false},
        {"qvn://open?remote-debug=true", true, false},
        {"qvn://open?remote-debug=yes", false, false},
        {"qvn://open?other=1", false, false},
        // The debug link switches debug mode on: everything starts.
        {"qvn://open?vorlundtest=true", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        std::vector<std::pair<int, bool>> starts;
        // The starter notes the call in a local list instead of opening a port. It refers to that
        // list, so it is taken out again before the row ends.
        GameBoot::SetRemoteEvaluationStarterForTests(
            [&](int port, bool discovery) { starts.emplace_back(port, discovery); });
        // Strict mode is a static setting; without this a row could see the value left by an
        // earlier one.
        GameBoot::SetStrictModeOpened(false);
        Engine::Browser::ActivateDeepLink(c.link);
        m_loop->Step(0.02);
        WriteEntranceFile(LocalAnswer());
        std::shared_ptr<Engine::SceneObject> dev, reporter;
        // The two children are created before the root is activated, so the boot finds them when
        // it wakes. They start inactive, so being active later is the work of the boot.
        auto* boot = StartBoot([&](Engine::SceneObject& root, GameBoot&) {
            dev = Engine::SceneObject::Create("Dev", &root);
            reporter = Engine::SceneObject::Create("Reporter", &root);
            dev->SetActive(false);
            reporter->SetActive(false);
        });
        ASSERT_TRUE(RunUntil([&] { return Count(Steps(), "Initialize Runtime Environment") == 1; }, 30));
        using Starts = std::vector<std::pair<int, bool>>;
        // One start on port 9999 with discovery, or none; the comparison also catches a second
        // start.
        const Starts want = c.starts ? Starts{{9999, true}} : Starts{};
        EXPECT_EQ(starts, want);
        EXPECT_EQ(dev->ActiveSelf(), c.debugObjects);
        EXPECT_EQ(reporter->ActiveSelf(), c.debugObjects);
        EXPECT_EQ(GameBoot::StrictModeOpened(), c.debugObjects);
        ASSERT_TRUE(RunBootToEnd(boot));
        GameBoot::SetRemoteEvaluationStarterForTests(nullptr);
        TearDown();
        SetUp();
    }
}

TEST_F(BootPipelineTest, ConsentOnEveryPlatformAndAttributionOnIosFromTheBoot) {
    constexpr int kIPhone = 8, kAndroid = 11;
    for (const int platform : {kAndroid, kIPhone}) {
        SCOPED_TRACE(platform);
        auto facts = Engine::SystemInfo::Get();
        facts.platform = platform;
        // The platform is changed before StartBoot, because the boot chooses its services while it
        // runs.
        Engine::SystemInfo::Set(facts);
        // Attribution state belongs to the process. Without the reset, the iOS round could pass on
        // what the Android round had started.
        Qvn::AdjustAnalytics::ResetForTests();
        WriteEntranceFile(LocalAnswer());
        auto* boot = StartBoot();
        ASSERT_TRUE(RunBootToEnd(boot));
        EXPECT_TRUE(boot->StartRun().IsCompletedSuccessfully());
        EXPECT_TRUE(m_prompts.empty());
        // The answer's country is outside the EU: consent is given whole.
        ASSERT_TRUE(Qvn::FirebaseAnalytics::Permissions().has_value());
        EXPECT_EQ(static_cast<int>(*Qvn::FirebaseAnalytics::Permissions()), 15);
        // Attribution starts on both: on Android with the statistics module, on iOS only
        // through the boot.
        EXPECT_TRUE(Qvn::AdjustAnalytics::IsInited());
        EXPECT_TRUE(Engine::Vendor::AttributionSdk::IsStarted());
        // The boot is taken down while the chosen platform still applies; the system facts are
        // restored before the next SetUp.
        TearDown();
        Engine::SystemInfo::Reset();
        SetUp();
    }
}

// Covers both ends of the repair: a flag found at the start removes the downloads, and a confirmed
// click writes the flag for the next start.
TEST_F(BootPipelineTest, RepairFlagClearsTheDownloadsAtTheNextStartAndTheButtonWritesIt) {
    WriteEntranceFile(LocalAnswer());
    // Downloads of an earlier run, and the flag the repair left.
    const fs::path bundles = Engine::BundleCache::Path();
    QvnTest::WriteFile(bundles / "old" / "__data", "bundle");
    QvnTest::WriteFile(fs::path(RM::BundleSourceMgr::ManifestCachePath()) / "hotfix" / "1", "manifest");
    QvnTest::WriteFile(GameBoot::FixAssetsFlagFile(), "");
    std::vector<std::string> confirms;
    std::function<void()> confirm;
    // The confirmation is kept and not called, so the test can check that a click alone writes
    // nothing.
    CommonMsgUIProxy::ShowFixAssetConfirm = [&](auto onConfirm) {
        confirms.push_back("confirm");
        confirm = std::move(onConfirm);
    };
    std::shared_ptr<Engine::SceneObject> button;
    auto* boot = StartBoot([&](Engine::SceneObject& root, GameBoot& component) {
        button = Engine::SceneObject::Create("FixAsset", &root);
        // The nesting gives the path Button1/Button1 below the button object, where the click
        // listener is looked up later.
        auto outer = Engine::SceneObject::Create("Button1", button.get());
        Engine::SceneObject::Create("Button1", outer.get());
        component.SetFixAssetButton(button);
    });
    ASSERT_TRUE(RunUntil([&] { return boot->Awaked(); }, 30));
    // The flag is gone once the component is awake, so a later start does not clear the downloads
    // again. The old bundle and manifest are gone at the same point.
    EXPECT_FALSE(fs::exists(GameBoot::FixAssetsFlagFile()));
    EXPECT_FALSE(fs::exists(bundles / "old"));
    EXPECT_FALSE(fs::exists(fs::path(RM::BundleSourceMgr::ManifestCachePath()) / "hotfix"));
    ASSERT_TRUE(RunBootToEnd(boot));
    // The first loading progress hid the button.
    EXPECT_FALSE(button->ActiveSelf());

    // A click asks first; the confirmation writes the flag and restarts the process.
    auto* listener = button->FindChild("Button1/Button1")->GetComponent<Qvn::EventTriggerListener>();
    ASSERT_NE(listener, nullptr);
    Engine::PointerEventData pointer(nullptr);
    listener->onClick().Invoke(nullptr, pointer);
    EXPECT_EQ(confirms, std::vector<std::string>{"confirm"});
    EXPECT_FALSE(fs::exists(GameBoot::FixAssetsFlagFile()));
    confirm();
    EXPECT_TRUE(fs::exists(GameBoot::FixAssetsFlagFile()));
    // The phone's system calls go to a fake that writes them down, so the exit is recorded and the
    // test process lives on.
    const auto journal = DemoPhone::SystemFakes::Journal();
    // The activity is started again as a new task and the process ends.
    EXPECT_EQ(Count(journal, "startActivity"), 1u);
    EXPECT_EQ(Count(journal, "exit 0"), 1u);

    // A flag that cannot be written: the failure's code, and a retry that tries again.
    fs::remove(GameBoot::FixAssetsFlagFile());
    // A folder with content now stands where the flag file should go, so the file cannot be
    // written.
    fs::create_directories(fs::path(GameBoot::FixAssetsFlagFile()) / "in-the-way");
    confirm();
    ASSERT_EQ(m_prompts, std::vector<std::string>{"internal: -2147467259"});
    m_clicks.front()();
    // The obstacle is still there, so the retry fails again; the second prompt proves that the
    // write was tried anew.
    EXPECT_EQ(m_prompts.size(), 2u);
}

// ---- against the local back end ----

class BootBackendTest : public BootPipelineTest {
protected:
    // The base set-up comes first and installs the starter that reports at once; this one then
    // replaces it with the real SDK. No entrance file is written, so the answer has to come from
    // the back end.
    void SetUp() override {
        BootPipelineTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (QvnTest::BackendProcess::Binary().empty()) GTEST_SKIP() << "qvn-backend not built";
        ASSERT_TRUE(
            ZelTest::StartBackend(m_backend, m_dir->Path() / "backend",
                                  BootSeed(CdnUrl(), "1.1", R"({"enable_download_statistics": true})")));
        ZelTest::ResetSdkNetwork(m_backend, 3);
        DemoPhone::JavaFakes::InstallAll();
        DemoPhone::DeviceFakes::Install({});
        DemoPhone::SystemFakes::Install();
        DemoPhone::JavaFakes::InstallGoogleApiAvailability();
        DemoPhone::ChannelFakes::InstallAll();
        // The real game-service SDK starts against the back end's name service.
        const std::string names = m_backend.HttpsUrl(0) + "/zel/name";
        // The info arrives const, so a copy gets the local name service address. The recorder is
        // taken back before Init for the same reason as in the base fixture: steps after the
        // report must be recorded.
        Qvn::SDKHandler::SetZelStarterForTests([this, names](const Zel::SDKAppInfo& info, auto report) {
            TakeTraceSeam();
            auto started = info;
            started.NameAddress = names;
            Zel::V3SDKManager::Instance().Init(started, report, nullptr);
        });
    }
    // The boot object is destroyed before the SDK it uses is logged out, and the Java fakes are
    // cleared last because both may still call them.
    void TearDown() override {
        BootPipelineTest::TearDown();
        Zel::V3SDKManager::Instance().Logout();
        Engine::JavaBridge::Clear();
    }

    QvnTest::BackendProcess m_backend;
};

TEST_F(BootBackendTest, TheBackEndsAnswerDrivesTheBoot) {
    auto* boot = StartBoot();
    // The run gets 90 seconds in place of 60, since a real SDK start against another process is
    // part of it.
    ASSERT_TRUE(RunBootToEnd(boot, 90));
    EXPECT_TRUE(boot->StartRun().IsCompletedSuccessfully());
    EXPECT_TRUE(m_prompts.empty()) << m_prompts.front();
    EXPECT_FALSE(Qvn::Entrance::IsLocal());
    EXPECT_EQ(m_backend.RequestLog("/entrance").size(), 1u);
    // The back end sends "1.1"; the missing third part counts as 0.
    EXPECT_EQ(boot->MinimumCompatibleVersion(), Qvn::Version(1, 1, 0));
    EXPECT_EQ(GameBoot::CDNUrls(), std::vector<std::string>{CdnUrl()});
    EXPECT_EQ(Count(Steps(), "Resource Manifests Pulled"), 1u);
    EXPECT_TRUE(RunUntil([&] { return HotfixStateQueued(); }, 10));
}

TEST_F(BootBackendTest, AnEntranceErrorIsShownOnceAndEndsTheRun) {
    // Without any accepted answer an error answer leaves no entrance info: that failure
    // comes first and is an internal error.
    m_backend.AddKnob(
        {{"path", "/zel/gateway2/entrance"}, {"error_code", 1001}, {"error_msg", "no such game"}});
    // The error answer set before this serves one request: the next run below gets a good answer
    // without anything being removed.
    auto* boot = StartBoot();
    ASSERT_TRUE(RunBootToEnd(boot, 90));
    EXPECT_EQ(m_prompts, std::vector<std::string>{"internal: Internal Error"});
    EXPECT_EQ(Params(Qvn::BootTrace::GameBootEvent).back(), "Entrance info is null");

    // After an accepted answer (a good run), the error answer of a later run is shown with
    // its text, once, and that run ends there.
    // The SDK refuses a request less than 0.1 s of real time after the last one.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    // The prompt's button starts the second run, which gets a good answer and so leaves the
    // accepted entrance info the third run needs.
    m_clicks.front()();
    ASSERT_TRUE(RunBootToEnd(boot, 90));
    ASSERT_TRUE(boot->StartRun().IsCompletedSuccessfully());
    m_backend.AddKnob(
        {{"path", "/zel/gateway2/entrance"}, {"error_code", 1001}, {"error_msg", "no such game"}});
    // Dropping the first run's prompt lets the comparison below show exactly what the third run
    // adds.
    m_prompts.clear();
    m_clicks.clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    boot->RestartBoot();
    ASSERT_TRUE(RunBootToEnd(boot, 90));
    for (int i = 0; i < 20; ++i) m_loop->Step(0.02);
    // The text is the prefix "Entrance : " followed by the back end's error_msg; the error code is
    // not shown.
    EXPECT_EQ(m_prompts, std::vector<std::string>{"internal: Entrance : no such game"});
    EXPECT_EQ(Params("Login_Entrance_Error"), std::vector<std::string>{""});
    EXPECT_EQ(Count(Steps(), "Launch"), 3u);
    // Of the three runs, the second alone got as far as the manifests; the first and third ended
    // at the entrance answer.
    EXPECT_EQ(Count(Steps(), "Resource Manifests Pulled"), 1u);
    // One request per run, three in all, so neither error answer was retried within its run.
    EXPECT_EQ(m_backend.RequestLog("/entrance").size(), 3u);
}

}  // namespace
