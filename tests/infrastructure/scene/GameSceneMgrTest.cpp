// The scene manager on a driven loop: event order and arguments, refusals, additive scenes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/Scene.hpp"
#include "infrastructure/Scene/GameSceneMgr.hpp"
#include "resources/Runtime/Asset/AssetManager.hpp"
#include "resources/Runtime/Asset/ResourceMgr.hpp"
#include "support/AssetContentStub.hpp"

namespace {

using namespace Qvn::ResourceManagement;
using Qvn::GameSceneMgr;

// An asset that is done after `frames` polls; a synchronous load finishes it at once.
struct SlowAsset : Asset {
    using Asset::Asset;
    // Counts polls, not loop frames: with 2, the first two isDone calls answer false and the third
    // true. Later calls go on decrementing below zero and keep answering true.
    int frames = 2;
    bool isDone() override { return frames-- <= 0; }
    void WaitForComplete() override { frames = 0; }
};

// Scene assets that take two frames to load; records the paths asked for.
struct SceneContent : QvnTest::AssetContentStub {
    std::vector<std::string> created;
    // Every path exists, so a load is never turned down here for a missing asset.
    bool Exists(const std::string&, bool) override { return true; }
    std::shared_ptr<Asset> CreateAsset(const std::string& path, const AssetTypeInfo& type, bool) override {
        created.push_back(path);
        // A new asset each time, so a path asked for twice shows up twice in `created`. That is
        // how the tests tell a reused handle from a second load.
        return std::make_shared<SlowAsset>(path, "scenes.ab", type);
    }
    std::shared_ptr<Asset> CreateSceneAsset(const std::string& path, Engine::LoadSceneMode) override {
        return CreateAsset(path, {}, true);
    }
};

// Whole percents keep float noise out of the compared strings: 0.45f becomes "45".
std::string Pct(float progress) { return std::to_string(std::lround(progress * 100)); }

// Turns the manager's events into strings of the form "tag first|second|percent", so that a test
// compares order, arguments and progress in one expectation. Manager, asset layer and engine
// scenes are static, hence the resetting on both sides of each test.
class GameSceneMgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_loop = std::make_unique<Engine::Loop>();
        Qvn::ResourceMgr::Release();
        m_content = std::make_shared<SceneContent>();
        AssetManager::SetImplForTests(m_content);
        // With two frames, an engine load reports 0.45 and then 0.9, which is where the 45 and 90
        // in the expected events come from. TearDown sets the count to 3.
        Engine::SceneManager::SetAsyncFrames(2);
        // Only registered names can be loaded by the engine; "NoSuchLevel" and "Nowhere" are left
        // out so that they fail.
        for (const char* name : {"LevelA", "LevelB", "LevelC", "Overlay"})
            Engine::SceneManager::RegisterScene(name, {});
        Qvn::D::SetEnable(true);
        GameSceneMgr::ReleaseForTests();
        // Init drops the listeners, so it has to come before the recorders are added below.
        GameSceneMgr::Init();
        Record(GameSceneMgr::onSceneStartLoading(), "start");
        Record(GameSceneMgr::onSceneLoading(), "loading");
        // This listener also notes the current level and the loading flag at the moment of the
        // event, which shows that the manager's state is already up to date when listeners run.
        GameSceneMgr::onSceneLoaded().Add([this](const std::string& a, const std::string& b, float p) {
            m_events.push_back("loaded " + a + "|" + b + "|" + Pct(p) +
                               " current=" + GameSceneMgr::CurrentLevelScene() +
                               (GameSceneMgr::IsLoading() ? " loading" : " idle"));
        });
        Record(GameSceneMgr::onSceneUnloading(), "unloading");
        Record(GameSceneMgr::onSceneUnloaded(), "unloaded");
    }
    void TearDown() override {
        // The manager is released while the loop and the stubbed asset layer still exist. The stub
        // goes only after the assets have been unloaded and the loop is gone.
        GameSceneMgr::ReleaseForTests();
        Qvn::D::SetEnable(false);
        AssetManager::UnloadAll();
        Qvn::ResourceMgr::Release();
        m_loop.reset();
        AssetManager::SetImplForTests(nullptr);
        Engine::SceneManager::SetAsyncFrames(3);
    }
    void Record(Qvn::SceneLoadingEvent& event, std::string tag) {
        // The tag is captured by value because the listener outlives this call.
        event.Add([this, tag](const std::string& a, const std::string& b, float p) {
            m_events.push_back(tag + " " + a + "|" + b + "|" + Pct(p));
        });
    }
    // Hands over the events and leaves the list empty, so each expectation covers just what
    // happened since the previous Take.
    std::vector<std::string> Take() { return std::exchange(m_events, {}); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) m_loop->Step(0.02);
    }
    template <class T>
    void Complete(const Engine::Task<T>& task) {
        // The limit of 50 frames turns a task that never finishes into a failure instead of a
        // hang. A faulted task counts as completed, so failing loads can be passed in too.
        for (int i = 0; i < 50 && !task.IsCompleted(); ++i) Frames(1);
        ASSERT_TRUE(task.IsCompleted());
    }
    void CompleteAdditive() {
        // Additive loads answer with a bool and give no task to wait for, so the loading flag is
        // polled. One more frame is stepped for what is announced after the flag drops.
        for (int i = 0; i < 50 && GameSceneMgr::IsLoading(); ++i) Frames(1);
        Frames(1);
    }
    static std::string Active() { return Engine::SceneManager::GetActiveScene()->Name(); }

    using V = std::vector<std::string>;
    std::unique_ptr<Engine::Loop> m_loop;
    std::shared_ptr<SceneContent> m_content;
    std::vector<std::string> m_events;
};

TEST_F(GameSceneMgrTest, LevelLoadsAnnounceEachStepAndRefuseOverlaps) {
    auto first = GameSceneMgr::LoadScene("LevelA", true, "unused");
    EXPECT_TRUE(GameSceneMgr::IsLoading());
    // The target has changed by the time the call returns, yet the start event below was raised
    // with the names from before it, both empty here.
    EXPECT_EQ(GameSceneMgr::TargetLevelScene(), "LevelA");
    Complete(first);
    EXPECT_EQ(first.Status(), Engine::TaskStatus::Succeeded);
    // The engine holds 0.9 for its activation frame too: reported once.
    EXPECT_EQ(Take(), (V{"start ||0", "loading |LevelA|45", "loading |LevelA|90",
                         "loaded LevelA|LevelA|100 current=LevelA idle"}));
    EXPECT_EQ(GameSceneMgr::LoadingProgress(), 1.f);
    EXPECT_EQ(Active(), "LevelA");

    // The current scene again: nothing happens.
    auto same = GameSceneMgr::LoadScene("LevelA");
    EXPECT_TRUE(same.IsCompleted());
    EXPECT_FALSE(GameSceneMgr::IsLoading());

    // While B loads, C and an additive load are refused with the warning naming both.
    auto second = GameSceneMgr::LoadScene("LevelB", true, {});
    EXPECT_EQ(Take(), V{"start LevelA|LevelA|0"}) << "previous target, not the new one";
    {
        Engine::LogCapture log;
        auto refused = GameSceneMgr::LoadScene("LevelC");
        // A refused level load still hands back a task, one already completed, so a caller that
        // waits on it is not stuck. The additive calls answer false instead.
        EXPECT_TRUE(refused.IsCompleted());
        EXPECT_FALSE(GameSceneMgr::LoadAdditiveSceneAsync("Overlay", "Assets/Overlay.unity"));
        EXPECT_FALSE(GameSceneMgr::LoadAdditiveSceneSync("Overlay", "Assets/Overlay.unity"));
        EXPECT_TRUE(log.Contains("] [LoadScene] "));
        EXPECT_TRUE(log.Contains(": 场景 LevelC 申请加载失败，当前尚未完成 LevelB 场景的加载操作.\n"));
        EXPECT_TRUE(log.Contains("场景 Overlay 申请加载失败，当前尚未完成 LevelB 场景的加载操作.\n"));
        // One warning for each refused request: LevelC, then Overlay asynchronously and
        // synchronously.
        EXPECT_EQ(log.Count(Engine::LogType::Warning), 3u);
    }
    EXPECT_EQ(GameSceneMgr::TargetLevelScene(), "LevelB");
    Complete(second);
    EXPECT_EQ(Take(), (V{"loading LevelA|LevelB|45", "loading LevelA|LevelB|90",
                         "loaded LevelB|LevelB|100 current=LevelB idle"}));
    EXPECT_TRUE(m_content->created.empty()) << "level loads take no asset";

    // Synchronous: the scene is there at once, the loaded event a frame later, no progress.
    auto sync = GameSceneMgr::LoadScene("LevelA", false, {});
    EXPECT_EQ(Active(), "LevelA");
    // A level load replaces what was there: LevelB is gone as soon as the synchronous call
    // returns.
    EXPECT_EQ(Engine::SceneManager::LoadedScenes().size(), 1u);
    Complete(sync);
    EXPECT_EQ(Take(), (V{"start LevelB|LevelB|0", "loaded LevelA|LevelA|100 current=LevelA idle"}));
}

TEST_F(GameSceneMgrTest, EmptyOrFailingLevelLoadsLeaveTheManagerIdle) {
    // At start the empty name is the current scene: nothing at all.
    EXPECT_TRUE(GameSceneMgr::LoadScene("").IsCompleted());
    EXPECT_EQ(Take(), V{});
    Complete(GameSceneMgr::LoadScene("LevelA"));
    Take();
    // With LevelA current, the empty name is no longer the current scene. The request therefore
    // gets as far as the start event and sets the target to "", then ends without loading.
    auto empty = GameSceneMgr::LoadScene("");
    EXPECT_TRUE(empty.IsCompleted());
    EXPECT_FALSE(GameSceneMgr::IsLoading());
    // The frames give a late loaded event the chance to appear before its absence is checked.
    Frames(3);
    EXPECT_EQ(Take(), V{"start LevelA|LevelA|0"}) << "no loaded event";
    EXPECT_EQ(GameSceneMgr::CurrentLevelScene(), "LevelA");
    EXPECT_EQ(GameSceneMgr::TargetLevelScene(), "");
    // Unloading the current level clears CurrentLevelScene, so the loop below starts with no
    // current scene.
    GameSceneMgr::UnloadAdditiveSceneSync("LevelA");

    for (bool async : {true, false}) {
        Engine::LogCapture log;
        auto failed = GameSceneMgr::LoadScene("NoSuchLevel", async);
        Complete(failed);
        EXPECT_EQ(failed.Status(), Engine::TaskStatus::Faulted) << async;
        (void)failed.Exception();
        // The loading flag has to drop on failure as well; otherwise each later request would be
        // refused as overlapping.
        EXPECT_FALSE(GameSceneMgr::IsLoading()) << async;
        EXPECT_EQ(GameSceneMgr::CurrentLevelScene(), "");
        Take();
        // The next request goes ahead.
        auto next = GameSceneMgr::LoadScene("LevelA", async);
        Complete(next);
        EXPECT_EQ(GameSceneMgr::CurrentLevelScene(), "LevelA");
        // Without this, the second pass would ask for LevelA while it is still current, and that
        // load would do nothing.
        GameSceneMgr::UnloadAdditiveSceneSync("LevelA");
        Take();
    }
}

TEST_F(GameSceneMgrTest, AdditiveScenesLoadOnceUntilUnloaded) {
    Complete(GameSceneMgr::LoadScene("LevelA", false));
    Take();
    // Non-empty values are planted here so that the unload further down can be seen to clear them.
    Engine::LightmapSettings::SetLightmaps({{"color", "dir"}});
    Engine::LightmapSettings::SetLightProbes(std::make_shared<Engine::LightProbes>());

    EXPECT_TRUE(GameSceneMgr::LoadAdditiveSceneSync("Overlay", "Assets/Overlay.unity"));
    EXPECT_FALSE(GameSceneMgr::IsLoading());
    EXPECT_EQ(Take(), V{});
    EXPECT_EQ(m_content->created, V{"Assets/Overlay.unity"}) << "loaded twice through one handle";
    Frames(1);
    EXPECT_EQ(Take(), V{"loaded Overlay|Overlay|100 current=LevelA idle"});
    // The additive scene becomes the engine's active one while the manager's current level stays
    // LevelA; the two are tracked apart.
    EXPECT_EQ(Active(), "Overlay");
    EXPECT_FALSE(GameSceneMgr::LoadAdditiveSceneSync("Overlay", "Assets/Overlay.unity"));
    EXPECT_FALSE(GameSceneMgr::LoadAdditiveSceneAsync("Overlay", "Assets/Overlay.unity"));

    GameSceneMgr::UnloadAdditiveSceneSync("Overlay");
    // A synchronous unload announces within the call, without progress steps. The synchronous load
    // above needed one more frame for its event.
    EXPECT_EQ(Take(), V{"unloaded Overlay|Overlay|100"});
    EXPECT_TRUE(Engine::LightmapSettings::Lightmaps().empty());
    EXPECT_EQ(Engine::LightmapSettings::GetLightProbes(), nullptr);
    EXPECT_EQ(Active(), "LevelA");

    // Accepted again, now over frames: the asset first, then the engine's progress.
    AssetManager::UnloadAll();
    // The cached asset has just been unloaded, so the next load must ask for it again. Emptying
    // the list lets the later check count that request alone.
    m_content->created.clear();
    EXPECT_TRUE(GameSceneMgr::LoadAdditiveSceneAsync("Overlay", "Assets/Overlay.unity"));
    EXPECT_TRUE(GameSceneMgr::IsLoading());
    // Additive events carry the scene's own name in both places, where level events carry the
    // current and the target level.
    EXPECT_EQ(Take(), V{"start Overlay|Overlay|0"});
    // SlowAsset answers "not done" to its first two polls, so after two frames the engine has not
    // begun on the scene.
    Frames(2);
    EXPECT_EQ(Engine::SceneManager::GetSceneByName("Overlay"), nullptr) << "waits for its asset";
    CompleteAdditive();
    // Waiting for the asset raises no progress event; the 45 and 90 belong to the engine's part.
    EXPECT_EQ(Take(), (V{"loading Overlay|Overlay|45", "loading Overlay|Overlay|90",
                         "loaded Overlay|Overlay|100 current=LevelA idle"}));
    EXPECT_EQ(m_content->created, V{"Assets/Overlay.unity"});
    EXPECT_EQ(Active(), "Overlay");
    EXPECT_EQ(Engine::SceneManager::LoadedScenes().size(), 2u);

    auto unload = GameSceneMgr::UnloadAdditiveSceneAsync("Overlay");
    Complete(unload);
    EXPECT_EQ(unload.Status(), Engine::TaskStatus::Succeeded);
    EXPECT_EQ(Take(), (V{"unloading Overlay|Overlay|45", "unloading Overlay|Overlay|90",
                         "unloaded Overlay|Overlay|100"}));
    EXPECT_EQ(Engine::SceneManager::LoadedScenes().size(), 1u);
    // Accepted once more, so the asynchronous unload also removes the name from the scenes that
    // count as loaded.
    EXPECT_TRUE(GameSceneMgr::LoadAdditiveSceneSync("Overlay", "Assets/Overlay.unity"));
}

TEST_F(GameSceneMgrTest, UnloadingAnnouncesEvenMissingScenesAndClearsTheCurrentLevel) {
    auto missing = GameSceneMgr::UnloadAdditiveSceneAsync("Nowhere");
    // There is nothing to wait for, so the task is complete on return and no "unloading" step
    // appears, though the unloaded event still does.
    EXPECT_TRUE(missing.IsCompleted());
    GameSceneMgr::UnloadAdditiveSceneSync("Nowhere");
    EXPECT_EQ(Take(), (V{"unloaded Nowhere|Nowhere|100", "unloaded Nowhere|Nowhere|100"}));

    Complete(GameSceneMgr::LoadScene("LevelA"));
    // The additive unload accepts a level too. It must clear the current name, because a request
    // for the current level is ignored and LevelA could not be loaded again.
    Complete(GameSceneMgr::UnloadAdditiveSceneAsync("LevelA"));
    EXPECT_EQ(GameSceneMgr::CurrentLevelScene(), "");
    // With no current scene, the same level loads again.
    Take();
    Complete(GameSceneMgr::LoadScene("LevelA"));
    EXPECT_EQ(Take().back(), "loaded LevelA|LevelA|100 current=LevelA idle");
}

TEST_F(GameSceneMgrTest, InitDropsListenersAndAnEmptyAssetPathStartsNothing) {
    GameSceneMgr::Init();
    Complete(GameSceneMgr::LoadScene("LevelA"));
    // A whole level load leaves the list empty: the second Init has dropped the fixture's
    // recorders. The test adds its own listener below for that reason.
    EXPECT_EQ(Take(), V{});

    // A path the resource facade refuses at once: the load has started (announced, answered
    // true) and ends there; the manager is free again and the scene is the additive one
    // until unloaded.
    std::vector<std::string> started;
    GameSceneMgr::onSceneStartLoading().Add([&](const std::string& a, const std::string& b, float p) {
        started.push_back(a + "|" + b + "|" + std::to_string(p));
    });
    Engine::LogCapture log;
    EXPECT_TRUE(GameSceneMgr::LoadAdditiveSceneAsync("Overlay", ""));
    EXPECT_EQ(started, V{"Overlay|Overlay|" + std::to_string(0.f)});
    EXPECT_FALSE(GameSceneMgr::IsLoading());
    EXPECT_TRUE(log.Contains("empty asset path"));
    EXPECT_FALSE(GameSceneMgr::LoadAdditiveSceneAsync("Overlay", "Assets/Overlay.unity"));
    GameSceneMgr::UnloadAdditiveSceneSync("Overlay");
    EXPECT_TRUE(GameSceneMgr::LoadAdditiveSceneAsync("Overlay", "Assets/Overlay.unity"));
    CompleteAdditive();
    EXPECT_EQ(Active(), "Overlay");
}

}  // namespace
