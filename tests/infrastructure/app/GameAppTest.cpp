// The app shell: the framework comes up with Init and the pumps run only between Init and
// DeInit; the gameplay's registration, restart and state resolution; the engine's pause,
// resume and quit; resource preparation; the SDK's exit codes and the store link.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "apps/DemoPhone/JavaFakes.hpp"
#include "common/Runtime/Timer/FrameUpdateRegistry.hpp"
#include "common/Runtime/Timer/ThreadMgr.hpp"
#include "common/Runtime/Timer/TimerManager.hpp"
#include "core/Runtime/Config/CfgRecycle.hpp"
#include "core/Runtime/Device/OnDemandRendingMgr.hpp"
#include "core/Runtime/Net/GameServer.hpp"
#include "core/Runtime/Net/NetConnector.hpp"
#include "core/Runtime/UI/Window/AppShellSeam.hpp"
#include "core/Runtime/UI/Window/UIMgr.hpp"
#include "engine/Analytics/CrashReportSdk.hpp"
#include "engine/Application.hpp"
#include "engine/Java/JavaBridge.hpp"
#include "engine/Loop.hpp"
#include "engine/Prefs.hpp"
#include "engine/SystemInfo.hpp"
#include "engine/Task.hpp"
#include "infrastructure/App/AppInfos.hpp"
#include "infrastructure/App/DeepLinkManager.hpp"
#include "infrastructure/App/GameApp.hpp"
#include "infrastructure/GameState/GSHotfix.hpp"
#include "infrastructure/GameState/GameStateManager.hpp"
#include "infrastructure/boot/RecordingTrace.hpp"
#include "sdk/pay/Stores/AggregatePay.hpp"
#include "sdkhost/SDK/FirebaseCrashlytics.hpp"
#include "sdkhost/SDK/SDKHandler.hpp"
#include "sdkhost/SDK/SDKManager.hpp"
#include "sdkhost/SDK/StatisticsModule.hpp"
#include "sdkhost/Statistics/KinesisAnalytics.hpp"
#include "sdkhost/Statistics/SDKStatistics.hpp"
#include "support/RunOrder.hpp"
#include "support/TestSupport.hpp"

namespace {

using Qvn::GameApp;
using Qvn::GameState::GameStateManager;
using Qvn::GameState::GSBase;
using Qvn::GameState::GSHotfix;

// Values for the platform field of the system facts. OnPlatform installs them, and the exit-code
// and store-link tests show the shell branching on them.
constexpr int kWindowsPlayer = 2, kIPhone = 8, kAndroid = 11;

class RecordingApp : public Qvn::IGameApp {
public:
    RecordingApp(std::string name, std::vector<std::string>& journal)
        : m_name(std::move(name)), m_journal(journal) {}
    // Answered from a public field and not journaled, so polling it does not disturb the recorded
    // order.
    bool Reconnecting() const override { return reconnecting; }
    void ResolveGameState(GSBase* current) override {
        m_journal.push_back(m_name + " resolve " + (current ? current->Name() : "null"));
    }
    void Init() override { m_journal.push_back(m_name + " init"); }
    void DeInit() override { m_journal.push_back(m_name + " deinit"); }
    void Quit() override { m_journal.push_back(m_name + " quit"); }
    void Restart() override { m_journal.push_back(m_name + " restart"); }
    void LogoutAccount(bool restart) override {
        m_journal.push_back(m_name + " logout " + (restart ? "restart" : "stay"));
    }
    bool reconnecting = false;

private:
    std::string m_name;
    std::vector<std::string>& m_journal;
};

// Player facts with fixed answers. Only login can be changed, which lets a test see whether the
// shell asks again or remembers.
class Player : public Qvn::IPlayerInfoProvider {
public:
    int64_t PlayerID() const override { return 42; }
    int32_t ServerID() const override { return 7; }
    bool IsLogin() const override { return login; }
    float PayTotal() const override { return 0; }
    bool login = true;
};

// A state that stays put until something else ends it. It notes its abort and then calls the base,
// so the state machine's normal handling still takes place.
class Idle : public GSBase {
public:
    Idle() : GSBase(false) { m_Name = "Idle"; }
    void Abort() override {
        aborted = true;
        GSBase::Abort();
    }
    bool aborted = false;
};

// The shell and the managers it starts are process-wide, so Reset runs both before and after each
// test. The loop sits behind a pointer because some tests destroy it and create a new one midway.
struct GameAppTest : ::testing::Test {
    QvnTest::TempDir dir{"gameapp"};
    Engine::ApplicationSettings saved = Engine::Application::Current();
    std::unique_ptr<Engine::Loop> loop;
    std::vector<std::string> journal;
    int zelStarts = 0;

    void SetUp() override {
        auto settings = saved;
        settings.persistentDataPath = (dir.Path() / "data").string();
        settings.identifier = "com.qvn.j4client";
        ASSERT_FALSE(Engine::Application::Apply(settings));
        Engine::Prefs::Reload();
        loop = std::make_unique<Engine::Loop>();
        // Reset also clears AppInfos, so the client keys have to be installed after it, not
        // before.
        Reset();
        const std::string key = "AbCdE12345";
        // Starting the SDK needs a client key for the game. All three environments get the same
        // one, so the start does not depend on which environment is in force.
        ASSERT_FALSE(Qvn::AppInfos::SetClientKeys({{"j4",
                                                    {{Qvn::EnvironmentType::Beta, key},
                                                     {Qvn::EnvironmentType::Dev, key},
                                                     {Qvn::EnvironmentType::Gold, key}}}})
                         .has_value());
        // Replaces the SDK start with a counter, so Init can run in full and the test can check
        // that the start was requested exactly once.
        Qvn::SDKHandler::SetZelStarterForTests([this](const Zel::SDKAppInfo&, auto) { ++zelStarts; });
    }
    void TearDown() override {
        // A test may end early on a failed assertion with the shell still up. DeInit is called
        // only in that state, and while the loop still exists.
        if (GameApp::Initialized()) GameApp::I()->DeInit();
        Reset();
        loop.reset();
        Engine::JavaBridge::Clear();
        Engine::SystemInfo::Reset();
        Engine::Application::Apply(saved);
    }
    static void Reset() {
        GameApp::ResetForTests();
        GameStateManager::ResetForTests();
        GSHotfix::ResetForTests();
        Qvn::SDKHandler::ResetForTests();
        SDK::SDKManager::ResetForTests();
        Qvn::StatisticsModule::SetStatistics(nullptr);
        Qvn::SDKStatistics::ResetForTests();
        Qvn::KinesisAnalytics::ResetForTests();
        Qvn::DeepLinkManager::ResetForTests();
        // The recycler's timer must go while the timer manager lives (not at exit).
        if (auto recycle = Qvn::Cfg::CfgRecycle::Ins()) recycle->DeInit();
        Qvn::Cfg::CfgRecycle::Release();
        Qvn::TimerManager::DeInit();
        Qvn::OnDemandRendingMgr::ResetForTests();
        Qvn::ThreadMgr::DeInit();
        Qvn::NetMgr::DestroyConnectorAll();
        Qvn::AppInfos::ResetForTests();
    }
    // Copies the current facts and changes only the platform, leaving the others as they were.
    // TearDown resets them all.
    static void OnPlatform(int platform) {
        auto facts = Engine::SystemInfo::Get();
        facts.platform = platform;
        Engine::SystemInfo::Set(facts);
    }
    // One engine frame: the loop's own step first, then the shell's two pumps. It does not ask
    // whether the shell is up, so tests also use it before Init and after DeInit to show that the
    // pumps stay idle.
    void Frame() {
        loop->Step(1.0 / 30);
        GameApp::I()->Update();
        GameApp::I()->LateUpdate();
    }
};

TEST_F(GameAppTest, InitBringsTheFrameworkUpAndThePumpsRunOnlyUntilDeInit) {
    auto app = GameApp::I();
    int updates = 0, lateUpdates = 0, deInits = 0;
    // Registered straight with the registry and before Init, so a count of zero after the first
    // frame means the shell did not pump, not that nobody was listening.
    Qvn::FrameUpdateRegistry::RegisterUpdate("GameAppTest", [&](float) { ++updates; });
    Qvn::FrameUpdateRegistry::RegisterLateUpdate("GameAppTest", [&](float) { ++lateUpdates; });
    GameApp::DeInitEvent().Add([&] { ++deInits; });

    Frame();
    EXPECT_FALSE(GameApp::Initialized());
    EXPECT_EQ(updates, 0);
    EXPECT_EQ(lateUpdates, 0);

    app->Init();
    EXPECT_TRUE(GameApp::Initialized());
    EXPECT_EQ(zelStarts, 1);
    EXPECT_NE(SDK::SDKManager::Get<Qvn::SDKStatistics>(), nullptr);
    EXPECT_NE(Qvn::UIMgr::UIRoot(), nullptr);
    EXPECT_NE(Qvn::GameServer::Connector(), nullptr);
    EXPECT_TRUE(Qvn::TimerManager::IsInitialized());
    EXPECT_NE(Zel::AggregatePay::Instance(), nullptr);

    // One frame: the main-thread queue, the state machine, the frame registry.
    int queued = 0;
    ASSERT_TRUE(Qvn::ThreadMgr::RunInMainThread([&] { ++queued; }));
    auto idle = std::make_shared<Idle>();
    GameStateManager::AddState(idle);
    // Several frames leave the state machine time to switch to the new state. The queued action
    // must still have run only once.
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(queued, 1);
    EXPECT_EQ(GameStateManager::CurrentState(), idle.get());
    // The exact number of updates is left open; what matters is that they ran and that each was
    // paired with a late update.
    EXPECT_GT(updates, 0);
    EXPECT_EQ(updates, lateUpdates);

    // Quitting leaves a breadcrumb in the crash report.
    auto* crashReports = SDK::SDKManager::Get<Qvn::FirebaseCrashlytics>();
    ASSERT_NE(crashReports, nullptr);
    crashReports->Initialized(true);  // as after the vendor's dependency check
    // Drops whatever the vendor log has gathered so far, so the comparison sees the quit
    // breadcrumb alone.
    Engine::Vendor::CrashReportSdk::Reset();
    app->OnApplicationQuit();
    EXPECT_EQ(Engine::Vendor::CrashReportSdk::Calls(),
              (std::vector<Engine::Vendor::Call>{{"Log", "OnApplicationQuit"}}));

    app->DeInit();
    EXPECT_FALSE(GameApp::Initialized());
    EXPECT_EQ(deInits, 1);
    // With the shell down the main-thread queue refuses work and says so through its return value,
    // so a caller can notice that its action will not run.
    EXPECT_FALSE(Qvn::ThreadMgr::RunInMainThread([] {}));
    // One number serves both counters below, because they were found equal above.
    const int seen = updates;
    Frame();
    EXPECT_EQ(updates, seen);
    EXPECT_EQ(lateUpdates, seen);
    // The registered callbacks refer to local variables of this test, so they must be gone before
    // it returns.
    Qvn::FrameUpdateRegistry::UnregisterUpdate("GameAppTest");
    Qvn::FrameUpdateRegistry::UnregisterLateUpdate("GameAppTest");
}

// Workers hand off through the one main-thread queue: the loop's actions come first in the
// frame, the shell's queue in its frame work; DeInit drops and refuses, and after the loop
// is gone nothing that was posted to it runs.
TEST_F(GameAppTest, WorkersHandOffInOrderAndNothingRunsAfterShutdown) {
    auto app = GameApp::I();
    app->Init();
    QvnTest::RunOrder run;
    auto record = [&](std::string name) { return run.Action(std::move(name)); };
    const std::vector<std::string>& order = run.names;
    // The worker queues shell1, loop1, shell2, loop2 in turn. Joining it before the frame makes
    // the outcome fixed: the loop's step runs loop1 and loop2, then the shell's Update runs shell1
    // and shell2.
    std::thread([&] {
        for (int i = 1; i <= 2; ++i) {
            EXPECT_TRUE(Qvn::ThreadMgr::RunInMainThread(record("shell" + std::to_string(i))));
            Engine::Loop::Post(record("loop" + std::to_string(i)));
        }
    }).join();
    Frame();
    EXPECT_EQ(order, (std::vector<std::string>{"loop1", "loop2", "shell1", "shell2"}));
    // Holds if no recorded action ran off the main thread, although a worker queued them all.
    EXPECT_FALSE(run.offMain);

    // Accepted while the shell is up but not yet pumped, so DeInit finds it waiting and discards
    // it.
    std::thread([&] { Qvn::ThreadMgr::RunInMainThread(record("dropped by DeInit")); }).join();
    app->DeInit();
    std::thread([&] {
        EXPECT_FALSE(Qvn::ThreadMgr::RunInMainThread(record("refused")));
        // The loop does not depend on the shell and still takes work after DeInit, so loop3 runs
        // in the next frame.
        Engine::Loop::Post(record("loop3"));
    }).join();
    Frame();
    EXPECT_EQ(order.back(), "loop3");
    // Four actions from the first frame plus loop3 make five; neither the dropped nor the refused
    // one is among them.
    EXPECT_EQ(order.size(), 5u);

    // Posted but never stepped: the loop is destroyed with this action still waiting.
    std::thread([&] { Engine::Loop::Post(record("posted to the loop that is going")); }).join();
    loop.reset();
    std::thread([&] { Engine::Loop::Post(record("posted after shutdown")); }).join();
    // A new loop must not inherit leftovers, neither the action the old loop never ran nor the one
    // posted while no loop existed. The count therefore stays at five.
    loop = std::make_unique<Engine::Loop>();
    loop->Step(1.0 / 30);
    EXPECT_EQ(order.size(), 5u) << order.back();
}

TEST_F(GameAppTest, AManagerThatFailsLeavesInitAndTheShellStaysDown) {
    Qvn::AppInfos::ResetForTests();  // no client keys: the SDK start cannot read one
    // An empty key table makes the lookup throw std::out_of_range. Init lets it through and does
    // not mark the shell as initialised, so TearDown skips DeInit.
    Qvn::AppInfos::SetClientKeys({});
    EXPECT_THROW(GameApp::I()->Init(), std::out_of_range);
    EXPECT_FALSE(GameApp::Initialized());
}

TEST_F(GameAppTest, TheGameplayRegistersItsAppAndPlayer) {
    auto shell = GameApp::I();
    GSBase* none = nullptr;
    // Written as try and catch because the message is checked too, not just the exception type.
    try {
        shell->ResolveGameState(none);
        ADD_FAILURE() << "no app registered";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Game state resolver is null");
    }
    // With no app or player registered these calls answer false or do nothing; of the calls made
    // here, only resolving a state treats the missing app as an error.
    EXPECT_FALSE(shell->Reconnecting());
    EXPECT_FALSE(shell->IsLogin());
    shell->LogoutAccount(true);  // nothing to tell

    auto first = std::make_shared<RecordingApp>("first", journal);
    auto second = std::make_shared<RecordingApp>("second", journal);
    // Register returns the shell itself so that calls can be chained; comparing addresses shows
    // that it is not a copy.
    EXPECT_EQ(&shell->Register(first), shell.get());
    EXPECT_EQ(&shell->Register(second), shell.get());
    // The old app is shut down before the new one starts, so two gameplays are never active
    // together.
    EXPECT_EQ(journal, (std::vector<std::string>{"first init", "first deinit", "second init"}));

    second->reconnecting = true;
    EXPECT_TRUE(shell->Reconnecting());
    auto player = std::make_shared<Player>();
    shell->SetPlayerInfoProvider(player);
    EXPECT_EQ(Qvn::AppShellSeam::PlayerInfo, player) << "the window framework reads the same";
    EXPECT_TRUE(shell->IsLogin());
    // Changing the provider is enough to change the shell's answer, so the login state is asked
    // for each time and not stored.
    player->login = false;
    EXPECT_FALSE(shell->IsLogin());

    journal.clear();
    Idle state;
    shell->ResolveGameState(&state);
    shell->LogoutAccount(false);
    EXPECT_EQ(journal, (std::vector<std::string>{"second resolve Idle", "second logout stay"}));

    // The default SDK facts: the application's, no player.
    ASSERT_NE(shell->SDKInfoProvider, nullptr);
    // The player registered above has id 42, yet the default SDK facts report 0: they are not
    // linked to the player provider.
    EXPECT_EQ(shell->SDKInfoProvider->PlayerID(), 0);
    EXPECT_EQ(shell->SDKInfoProvider->PlayerName(), "");
    EXPECT_EQ(shell->SDKInfoProvider->BundleID(), "com.qvn.j4client");
    EXPECT_EQ(shell->SDKInfoProvider->PayConfig(), nullptr);
}

TEST_F(GameAppTest, RestartWithoutGameplayQueuesAFreshHotUpdateState) {
    QvnBootTest::TraceScope trace;
    auto shell = GameApp::I();
    // Only the main-thread queue is started here, not the whole shell, so the test drives
    // GameStateManager::Update itself instead of using Frame.
    Qvn::ThreadMgr::Init();
    auto idle = std::make_shared<Idle>();
    GameStateManager::AddState(idle);
    // Stops as soon as the state is current. The limit of five rounds makes a failed switch end in
    // the assertion below instead of an endless loop.
    for (int i = 0; i < 5 && GameStateManager::CurrentState() != idle.get(); ++i) {
        loop->Step(1.0 / 30);
        GameStateManager::Update();
    }
    ASSERT_EQ(GameStateManager::CurrentState(), idle.get());

    std::vector<std::string> order;
    // The flag is read inside the callback, so the recorded text shows that the running state was
    // aborted before OnRestart was raised, not just by the end of Restart.
    GameApp::OnRestart().Add([&] {
        order.push_back(std::string("restarted, current aborted: ") + (idle->aborted ? "yes" : "no"));
    });
    shell->Restart();
    ASSERT_EQ(order.size(), 1u);
    EXPECT_EQ(order[0], "restarted, current aborted: yes");
    ASSERT_EQ(trace->records.size(), 1u);
    EXPECT_EQ(trace->records[0].eventName, "GameApp Restart");
    EXPECT_EQ(trace->records[0].parameter, "GatewayAddress:");

    // The queued state runs: no assemblies again, but it asks the gameplay for what follows.
    auto gameplay = std::make_shared<RecordingApp>("game", journal);
    // Registered after the restart but before the queued state runs, so the state can find a
    // gameplay to ask when it finishes.
    shell->Register(gameplay);
    for (int i = 0; i < 10 && !GameStateManager::IsCurrentState<GSHotfix>(); ++i) {
        loop->Step(1.0 / 30);
        GameStateManager::Update();
    }
    // The state is already current; these extra steps of the loop alone let its pending work go on
    // until it asks the gameplay to resolve what follows.
    for (int i = 0; i < 3; ++i) loop->Step(1.0 / 30);
    EXPECT_TRUE(GameStateManager::IsCurrentState<GSHotfix>());
    EXPECT_EQ(journal, (std::vector<std::string>{"game init", "game resolve GSHotfix"}));

    // With the gameplay registered the gameplay restarts, then OnRestart fires again.
    journal.clear();
    // Adds a second handler; the first stays subscribed but writes to the other list, so it does
    // not show up in this comparison.
    GameApp::OnRestart().Add([&] { journal.push_back("OnRestart"); });
    shell->Restart();
    // With an app registered, Restart hands over to it first and raises OnRestart afterwards.
    EXPECT_EQ(journal, (std::vector<std::string>{"game restart", "OnRestart"}));
}

TEST_F(GameAppTest, PauseResumeAndQuitReachTheSubscribersThenTheGameplay) {
    auto shell = GameApp::I();
    shell->Register(std::make_shared<RecordingApp>("game", journal));
    // Drops the "game init" entry that registration has just written.
    journal.clear();
    GameApp::ApplicationPauseEvent().Add([&] { journal.push_back("pause"); });
    GameApp::ApplicationResumeEvent().Add(
        [&](int64_t ms) { journal.push_back("resume " + std::to_string(ms)); });
    GameApp::ApplicationPostResumeEvent().Add([&] { journal.push_back("post resume"); });
    GameApp::ApplicationQuitEvent().Add([&] { journal.push_back("quit event"); });

    // The window framework has its own pause event, which the shell raises from the same call
    // after its own subscribers have run.
    Qvn::AppShellSeam::ApplicationPauseEvent().Add([&] { journal.push_back("window framework pause"); });
    shell->OnApplicationPause();
    shell->OnApplicationResume(12345);
    shell->OnApplicationPostResume();
    shell->OnApplicationQuit();
    // Of these four calls only quit reaches the gameplay, and only after the quit event, so
    // subscribers still see a running game. The resume time is passed on unchanged.
    EXPECT_EQ(journal, (std::vector<std::string>{"pause", "window framework pause", "resume 12345",
                                                 "post resume", "quit event", "game quit"}));

    // The events outlive the instance's DeInit and a new registration.
    journal.clear();
    // The journal is empty before this call, so the comparison below also shows that DeInit on a
    // shell that was never initialised writes no "game deinit".
    shell->DeInit();
    shell->OnApplicationPause();
    EXPECT_EQ(journal, (std::vector<std::string>{"pause", "window framework pause"}));
}

TEST_F(GameAppTest, PrepareResourcesWaitsForTheUpdateAndTheLastReadyHandler) {
    auto shell = GameApp::I();
    // These two sources let the test decide when the update and the second handler finish, so it
    // can look at the states in between.
    Engine::TaskCompletionSource<void> update;
    Engine::TaskCompletionSource<void> lastReady;
    std::vector<std::string> calls;
    // One handler is a coroutine that finishes at once, the other returns a task that stays open.
    // Both forms must be awaited alike.
    GameApp::ResourcesReadyEvent().Add([&]() -> Engine::Task<void> {
        calls.push_back("first");
        co_return;
    });
    GameApp::ResourcesReadyEvent().Add([&]() {
        calls.push_back("second");
        return lastReady.Task();
    });

    auto prepared = shell->PrepareResources(update.Task());
    loop->Step(1.0 / 30);
    // The update is still pending, so no handler may have started: they rely on the updated
    // resources.
    EXPECT_TRUE(calls.empty());
    update.TrySetResult();
    for (int i = 0; i < 3; ++i) loop->Step(1.0 / 30);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
    // Both handlers have been called, but the second one's task is open, and that alone must hold
    // back the result.
    EXPECT_FALSE(prepared.IsCompleted());
    lastReady.TrySetResult();
    for (int i = 0; i < 3 && !prepared.IsCompleted(); ++i) loop->Step(1.0 / 30);
    EXPECT_TRUE(prepared.IsCompletedSuccessfully());

    // A failed update ends the preparation with its exception; no handler runs.
    calls.clear();
    Engine::TaskCompletionSource<void> failing;
    auto failed = shell->PrepareResources(failing.Task());
    failing.TrySetException(std::make_exception_ptr(std::runtime_error("cdn down")));
    for (int i = 0; i < 3 && !failed.IsCompleted(); ++i) loop->Step(1.0 / 30);
    ASSERT_TRUE(failed.IsFaulted());
    // Reading the result throws the update's own exception again, so a caller sees the original
    // error type.
    EXPECT_THROW(failed.Result(), std::runtime_error);
    EXPECT_TRUE(calls.empty());
}

TEST_F(GameAppTest, TheSdkExitCodeDecidesBetweenQuitLogoutAndNothing) {
    struct Case {
        Zel::Login::ResultCode code;
        int platform;
        bool quits;
        const char* gameplay;
    };
    using Zel::Login::ResultCode;
    // The platform matters for ExitGame: Windows quits the application, while the iPhone keeps
    // running and logs the gameplay out with a restart. Switching account and OK do neither.
    const Case cases[] = {
        {ResultCode::RejectPrivacyProtocol, kWindowsPlayer, true, ""},
        {ResultCode::MustUpdate, kWindowsPlayer, true, ""},
        {ResultCode::ExitGame, kWindowsPlayer, true, ""},
        {ResultCode::ExitGame, kIPhone, false, "game logout restart"},
        {ResultCode::SwitchAccount, kWindowsPlayer, false, ""},
        {ResultCode::OK, kIPhone, false, ""},
    };
    auto shell = GameApp::I();
    shell->Register(std::make_shared<RecordingApp>("game", journal));
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        OnPlatform(c.platform);
        // A quit request stays with the loop that received it, so each case gets a new one. The
        // old loop is destroyed first, so that two never exist side by side.
        loop.reset();
        loop = std::make_unique<Engine::Loop>();
        journal.clear();
        shell->OnSDKExit(c.code, "bye");
        EXPECT_EQ(loop->IsQuitting(), c.quits);
        // Only the first entry is compared, and an empty journal counts as an empty string, which
        // is how the table writes "gameplay not called".
        EXPECT_EQ(journal.empty() ? std::string() : journal[0], c.gameplay);
    }
}

TEST_F(GameAppTest, TheStoreLinkFollowsPlatformEditionAndManifest) {
    // Works on a copy and changes two templates, so the remaining links keep their defaults when
    // the set is stored back.
    auto links = GameApp::GetStoreLinks();
    links.webSearch = "https://search.test/?q={0}";
    links.appStoreGlobal = "https://store.test/app/{1}";
    GameApp::SetStoreLinks(links);

    OnPlatform(kWindowsPlayer);
    // {0} in a template is replaced by the bundle id and {1} by the game id, so the same
    // identifier gives "com.qvn.j4client" here and "j4" in the App Store link.
    EXPECT_EQ(GameApp::MarketUrl(), "https://search.test/?q=com.qvn.j4client");
    OnPlatform(kIPhone);
    EXPECT_EQ(GameApp::MarketUrl(), "https://store.test/app/j4");
    OnPlatform(kAndroid);
    EXPECT_EQ(GameApp::MarketUrl(), "market://details?id=com.qvn.j4client");

    // The alternative-store package reads its link from the manifest.
    auto settings = Engine::Application::Current();
    settings.identifier = "com.orvel.j4.flexion";
    ASSERT_FALSE(Engine::Application::Apply(settings));
    DemoPhone::JavaFakes::InstallPlayer();
    auto utility = Engine::JavaBridge::Register("com.qvn.android.AndroidUtility");
    // The fake method below reads these two by reference, so each row of the table changes what
    // the manifest answers without registering the method again.
    std::string storeIntent, channel;
    utility->SetMethod("getStringFromMetaData",
                       [&](const std::vector<Engine::JavaValue>& args) -> Engine::JavaValue {
                           // The key is the second argument. Any key other than the two handled
                           // here gets an empty Java value.
                           const auto& key = std::get<std::string>(args.at(1));
                           if (key == "STOREINTENT") return storeIntent;
                           if (key == "CHANNEL") return channel;
                           return std::monostate{};
                       });
    struct Case {
        const char* storeIntent;
        const char* channel;
        const char* url;
    };
    // A link in STOREINTENT wins over the channel, as the first row shows with "amazon". Without
    // one the channel picks the scheme, an unknown channel gets the general market link, and
    // "onestore" gives an empty string.
    const Case cases[] = {
        {"https://alt.test/page", "amazon", "https://alt.test/page"},
        {"", "amazon", "amzn://apps/android?p=com.orvel.j4.flexion"},
        {"", "samsungapps", "samsungapps://ProductDetail/com.orvel.j4.flexion"},
        {"", "xiaomi", "mimarket://details?id=com.orvel.j4.flexion"},
        {"", "other", "market://details?id=com.orvel.j4.flexion"},
        {"", "onestore", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        // Both values are set before each call. As the rows expect different links, the URL has to
        // be worked out anew each time.
        storeIntent = c.storeIntent;
        channel = c.channel;
        EXPECT_EQ(GameApp::MarketUrl(), c.url);
    }
}

TEST_F(GameAppTest, ConnectionTracesReportTheServerAndStampTheConnectTime) {
    Qvn::GameApp::I()->Init();
    QvnBootTest::TraceScope trace;  // after the statistics module has registered itself
    Qvn::GameServer::Connecting().Raise("127.0.0.1", 7001);
    ASSERT_EQ(trace->records.size(), 1u);
    EXPECT_EQ(trace->records[0].eventName, "Connecting Server");
    EXPECT_EQ(trace->records[0].parameter, "Connecting Server: 127.0.0.1:7001");

    // Zero means that no connect result has been reported yet; the Connecting event raised above
    // does not set the time.
    EXPECT_EQ(GameApp::LastConnectedTime(), 0);
    Qvn::GameServer::Connected().Raise(10057);  // a failed connect stamps the time too
    // The value comes from a clock, so the test only checks that it has left zero.
    EXPECT_GT(GameApp::LastConnectedTime(), 0);
}

}  // namespace
