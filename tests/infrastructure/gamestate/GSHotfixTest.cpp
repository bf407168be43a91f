// The hot-update state over the real assembly loader: test modules served as downloaded text
// assets through the resource system, the gameplay registered with the app shell, and the
// state driven by the state machine on a driven loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/Runtime/UI/Window/AppShellSeam.hpp"
#include "infrastructure/App/AppInfos.hpp"
#include "infrastructure/App/GameApp.hpp"
#include "infrastructure/GameState/GSHotfix.hpp"
#include "infrastructure/GameState/GameStateManager.hpp"
#include "infrastructure/boot/RecordingTrace.hpp"
#include "infrastructure/hotfix/HotFixFixture.hpp"
#include "resources/Runtime/Asset/AssetManager.hpp"
#include "resources/Runtime/Asset/ResourceMgr.hpp"
#include "resources/Runtime/Bundle/BundleDatas.hpp"
#include "resources/Runtime/Bundle/BundleManager.hpp"
#include "resources/Runtime/Bundle/BundleManifest.hpp"
#include "resources/Runtime/Streaming/StreamingManager.hpp"
#include "support/TextAssetContent.hpp"

namespace {

namespace RM = Qvn::ResourceManagement;
using Qvn::GameApp;
using Qvn::GameState::GameStateManager;
using Qvn::GameState::GSBase;
using Qvn::GameState::GSHotfix;
using Strings = std::vector<std::string>;

class Gameplay : public Qvn::IGameApp {
public:
    bool Reconnecting() const override { return false; }
    void ResolveGameState(GSBase* current) override {
        resolved.push_back(current ? current->Name() : "null");
    }
    void Init() override {}
    void DeInit() override {}
    void Quit() override {}
    void Restart() override {}
    void LogoutAccount(bool) override {}
    Strings resolved;
};

class GSHotfixTest : public QvnTest::HotFixFixture {
protected:
    void SetUp() override {
        HotFixFixture::SetUp();
        // The served files reach the state as text assets of the resource system.
        m_assets = std::make_shared<QvnTest::TextAssetContent>();
        RM::AssetManager::SetImplForTests(m_assets);
        GameApp::ResetForTests();
        GameStateManager::ResetForTests();
        GSHotfix::ResetForTests();
        m_gameplay = std::make_shared<Gameplay>();
        GameApp::I()->Register(m_gameplay);
    }
    void TearDown() override {
        GameStateManager::ResetForTests();
        GSHotfix::ResetForTests();
        GameApp::ResetForTests();
        RM::AssetManager::UnloadAll();
        Qvn::ResourceMgr::Release();
        RM::AssetManager::SetImplForTests(nullptr);
        RM::BundleManager::ReleaseForTests();  // a merged test manifest
        Qvn::AppShellSeam::HotupdateAsmdefNames.clear();
        Qvn::AppInfos::ResetForTests();
        HotFixFixture::TearDown();
    }
    void ClientVersion(const std::string& version) {
        auto app = Engine::Application::Current();
        app.version = version;
        ASSERT_EQ(Engine::Application::Apply(app), std::nullopt);
        Qvn::AppInfos::ResetForTests();
    }
    // Queues the state and runs frames until the gameplay was asked for the next state.
    void EnterAndResolve(std::shared_ptr<GSHotfix> state) {
        const size_t before = m_gameplay->resolved.size();
        GameStateManager::AddState(std::move(state));
        for (int i = 0; i < 100 && m_gameplay->resolved.size() == before; ++i) {
            Frames(1);
            GameStateManager::Update();
        }
        ASSERT_EQ(m_gameplay->resolved.size(), before + 1);
        EXPECT_EQ(m_gameplay->resolved.back(), "GSHotfix");
    }
    static Strings LoadedNames() {
        Strings names;
        for (const auto& [name, assembly] : HotFix::HotFixMgr::LoadedDlls()) names.push_back(name);
        return names;
    }
    static Strings Parameters(const QvnBootTest::RecordingTrace& trace) {
        Strings out;
        for (const auto& r : trace.records) {
            EXPECT_EQ(r.eventName, "Game Boot");
            out.push_back(r.parameter);
        }
        return out;
    }
    // The served files, as the resource system holds them.
    void Publish() { m_assets->files = m_content.files; }
    std::shared_ptr<Gameplay> m_gameplay;
    std::shared_ptr<QvnTest::TextAssetContent> m_assets;
};

TEST_F(GSHotfixTest, FirstEntryLoadsWhatIsOnTheDeviceDefersTheRestAndAsksForTheNextState) {
    struct Case {
        const char* version;
        Strings loaded;
    };
    // Clients before 0.69 never load the SDK's hot-update assembly.
    const Case cases[] = {{"0.68.9", {"GameA"}}, {"0.69.0", {"GameA", "Zel.HotUpdate"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        HotFix::HotFixMgr::ResetForTests();
        GSHotfix::ResetForTests();
        ClientVersion(c.version);
        UseConfig([](Qvn::HotUpdateConfig& config) {
            config.HotupdateDllNames = {"GameA", "Zel.HotUpdate", "Later"};
            config.HotupdateAsmdefNames = {"GameUI"};
        });
        m_content.files.clear();
        Serve("GameA", "GameA");
        Serve("Zel.HotUpdate", "GameB");
        Publish();
        QvnBootTest::TraceScope trace;
        Engine::LogCapture log;

        auto state = std::make_shared<GSHotfix>();
        EnterAndResolve(state);
        EXPECT_EQ(LoadedNames(), c.loaded);
        EXPECT_EQ(Parameters(*trace),
                  (Strings{"GSHotFix Start. Await HotResourcesTask.", "GSHotFix HotResourcesTask End True.",
                           "GSHotFix HotFixMgr Initialize.", "GSHotFix HotFixMgr Initialize End."}));
        // Not on the device and in no download group: deferred with nothing to release it.
        ASSERT_EQ(state->DynamicLoadAssemblies().size(), 2u);
        EXPECT_TRUE(state->DynamicLoadAssemblies().at("Later").empty());
        EXPECT_TRUE(state->DynamicLoadAssemblies().at("GameUI").empty());
        EXPECT_TRUE(log.Contains("Add Dynamic Assembly: Later"));
        EXPECT_EQ(log.Contains("Filter Assembly: Zel.HotUpdate.0.68.9."), c.loaded.size() == 1);
        EXPECT_TRUE(log.Contains("entry of GameA"));
        EXPECT_TRUE(log.Contains("HotFix Initialize cost: "));
        EXPECT_EQ(Qvn::AppShellSeam::HotupdateAsmdefNames, Strings{"GameUI"}) << "for the window framework";
    }
}

TEST_F(GSHotfixTest, TheStateWaitsForTheResourceUpdateGivesUpWhenItFailsAndTheRetryLoads) {
    UseConfig([](Qvn::HotUpdateConfig& config) { config.HotupdateDllNames = {"GameA"}; });
    Serve("GameA", "GameA");
    Publish();
    QvnBootTest::TraceScope trace;
    Engine::TaskCompletionSource<void> update;
    GameStateManager::AddState(std::make_shared<GSHotfix>(update.Task()));
    for (int i = 0; i < 10; ++i) {
        Frames(1);
        GameStateManager::Update();
    }
    EXPECT_TRUE(m_gameplay->resolved.empty()) << "still waiting for the update";
    update.TrySetException(std::make_exception_ptr(std::runtime_error("cdn down")));
    for (int i = 0; i < 20 && m_gameplay->resolved.empty(); ++i) {
        Frames(1);
        GameStateManager::Update();
    }
    EXPECT_EQ(m_gameplay->resolved, Strings{"GSHotfix"});
    EXPECT_TRUE(LoadedNames().empty());
    EXPECT_EQ(Parameters(*trace),
              (Strings{"GSHotFix Start. Await HotResourcesTask.", "GSHotFix HotResourcesTask End False.",
                       "GSHotFix HotResourcesTask End false."}));

    // The boot's retry queues a new state: its update succeeds and this entry loads.
    trace->records.clear();
    Engine::TaskCompletionSource<void> retried;
    retried.TrySetResult();
    {
        Engine::LogCapture log;
        EnterAndResolve(std::make_shared<GSHotfix>(retried.Task()));
        EXPECT_EQ(LoadedNames(), Strings{"GameA"});
        EXPECT_TRUE(log.Contains("entry of GameA"));
    }
    EXPECT_EQ(Parameters(*trace),
              (Strings{"GSHotFix Start. Await HotResourcesTask.", "GSHotFix HotResourcesTask End True.",
                       "GSHotFix HotFixMgr Initialize.", "GSHotFix HotFixMgr Initialize End."}));

    // A restart's state after that: no waiting for its (pending) update, no loading, only
    // the next state.
    trace->records.clear();
    Engine::TaskCompletionSource<void> never;
    Engine::LogCapture log;
    EnterAndResolve(std::make_shared<GSHotfix>(never.Task()));
    EXPECT_TRUE(trace->records.empty());
    EXPECT_FALSE(log.Contains("entry of GameA"));
}

TEST_F(GSHotfixTest, AnAssemblyWaitingForItsGroupLoadsWhenTheGroupArrives) {
    // Client 0.64.0 files VadroShoot under two groups whatever its bundle says; both are known
    // to the download manager and not on the device yet.
    ClientVersion("0.64.0");
    UseConfig([](Qvn::HotUpdateConfig& config) { config.HotupdateDllNames = {"GameA", "VadroShoot"}; });
    Serve("GameA", "GameA");
    Serve("VadroShoot", "GameB");
    Publish();
    auto bundle = std::make_shared<RM::BundleData>();
    bundle->bundleName = "vadro.ab";
    bundle->bundleHash = "0123456789abcdef0123456789abcdef";
    std::vector<std::shared_ptr<RM::BundleData>> datas{bundle};
    RM::StreamingManager::AddGroup("VadroShoot", &datas);
    RM::StreamingManager::AddGroup("VadroMiniGame", &datas);
    ASSERT_FALSE(RM::StreamingManager::IsGroupReady("VadroMiniGame"));
    Engine::LogCapture log;

    auto state = std::make_shared<GSHotfix>();
    EnterAndResolve(state);
    EXPECT_EQ(LoadedNames(), Strings{"GameA"});
    ASSERT_EQ(state->DynamicLoadAssemblies().size(), 1u);
    EXPECT_EQ(state->DynamicLoadAssemblies().at("VadroShoot"), (Strings{"VadroShoot", "VadroMiniGame"}));

    // Another group releases nothing; one of its own loads it with its entry.
    RM::StreamingManager::OnGroupRetrieveCompleted().Raise("Other");
    EXPECT_EQ(LoadedNames(), Strings{"GameA"});
    RM::StreamingManager::OnGroupRetrieveCompleted().Raise("VadroMiniGame");
    EXPECT_EQ(LoadedNames(), (Strings{"GameA", "VadroShoot"}));
    EXPECT_TRUE(state->DynamicLoadAssemblies().empty());
    EXPECT_TRUE(log.Contains("Load Dynamic Assembly: VadroShoot, group = VadroMiniGame"));
    EXPECT_TRUE(log.Contains("entry of GameB"));

    // The state is kept by its subscription after the state machine has let it go.
    GameStateManager::ResetForTests();
    std::weak_ptr<GSHotfix> weak = state;
    state.reset();
    EXPECT_FALSE(weak.expired());
}

TEST_F(GSHotfixTest, AssembliesOfOneGroupLoadInConfiguredOrderWhenItArrives) {
    // Both assembly files lie in late.ab of the group "late", which is not on the device.
    RM::BundleDatas datas;
    auto late = std::make_shared<RM::BundleData>();
    late->bundleName = "late.ab";
    late->bundleHash = "fedcba9876543210fedcba9876543210";
    late->groups = "late";
    datas.Datas.Set("late.ab", late);
    auto name = std::make_shared<const RM::BundleName>(RM::BundleName{"late.ab"});
    datas.Names.Set("Assets/Domain/GameA.dll.bytes", name);
    datas.Names.Set("Assets/Domain/GameB.dll.bytes", name);
    auto manifest = RM::BundleManifest::Create(RM::BundleDatas::SerializeToBytes(datas));
    ASSERT_TRUE(manifest);
    RM::BundleManager::MergeBundleManifest(manifest.get());
    std::vector<std::shared_ptr<RM::BundleData>> group{late};
    RM::StreamingManager::AddGroup("late", &group);
    ASSERT_FALSE(RM::StreamingManager::IsGroupReady("late"));

    UseConfig([](Qvn::HotUpdateConfig& config) { config.HotupdateDllNames = {"GameB", "GameA"}; });
    Serve("GameA", "GameA");
    Serve("GameB", "GameB");
    Publish();
    Engine::LogCapture log;
    auto state = std::make_shared<GSHotfix>();
    EnterAndResolve(state);
    EXPECT_TRUE(LoadedNames().empty());
    EXPECT_EQ(state->DynamicLoadAssemblies().size(), 2u);

    RM::StreamingManager::OnGroupRetrieveCompleted().Raise("late");
    EXPECT_EQ(LoadedNames(), (Strings{"GameB", "GameA"}));
    auto lines = Lines(log, {"Load Dynamic Assembly", "entry of"});
    for (auto& line : lines)  // the framework logger's prefix
        if (auto at = line.find("Load Dynamic"); at != std::string::npos) line.erase(0, at);
    EXPECT_EQ(lines, (Strings{"Load Dynamic Assembly: GameB, group = late", "entry of GameB",
                              "Load Dynamic Assembly: GameA, group = late", "entry of GameA"}));
}

TEST_F(GSHotfixTest, WithoutRegisteredGameplayTheEntryFailsAndTheMachineGoesOn) {
    GameApp::ResetForTests();
    UseConfig([](Qvn::HotUpdateConfig& config) { config.HotupdateDllNames = {}; });
    Engine::LogCapture log;
    GameStateManager::AddState(std::make_shared<GSHotfix>());
    for (int i = 0; i < 10; ++i) {
        Frames(1);
        GameStateManager::Update();
    }
    EXPECT_TRUE(log.Contains("Game state resolver is null"));
}

}  // namespace
