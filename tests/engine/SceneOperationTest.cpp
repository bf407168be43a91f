// Scene loads and unloads spread over frames, on a driven loop.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/Scene.hpp"
#include "engine/SceneObject.hpp"

namespace {

using Engine::LoadSceneMode;
using Engine::SceneManager;

// The scene manager's settings are static and outlast a test. The constructor therefore sets the
// frame count to 3 and registers both scenes each time, which undoes what a test has changed. The
// loop is a member, so it is already alive when the constructor body runs.
struct SceneOperationTest : ::testing::Test {
    Engine::Loop loop;
    SceneOperationTest() {
        SceneManager::SetAsyncFrames(3);
        for (const char* name : {"OpA", "OpB"})
            SceneManager::RegisterScene(
                name, [n = std::string(name)](Engine::Scene&) { Engine::SceneObject::Create(n + "-root"); });
    }
    // Progress (in hundredths) and done after each of `frames` frames.
    std::vector<std::pair<int, bool>> Drive(const Engine::SceneOperation& op, int frames) {
        std::vector<std::pair<int, bool>> seen;
        for (int i = 0; i < frames; ++i) {
            loop.Step(0.02);
            // Rounded to whole hundredths so that results can be compared exactly: a float
            // progress near 0.3 becomes 30.
            seen.emplace_back(static_cast<int>(std::lround(op.Progress() * 100)), op.IsDone());
        }
        return seen;
    }
    // Keeps the order of LoadedScenes, and the tests compare that order too.
    static std::vector<std::string> Names() {
        std::vector<std::string> out;
        for (auto* scene : SceneManager::LoadedScenes()) out.push_back(scene->Name());
        return out;
    }
    using Seen = std::vector<std::pair<int, bool>>;
};

TEST_F(SceneOperationTest, SingleLoadStepsProgressThenBuildsAndWakesItsAwaiter) {
    SceneManager::LoadScene("OpA");
    auto op = SceneManager::LoadSceneAsync("OpB", LoadSceneMode::Single);
    ASSERT_NE(op, nullptr);
    bool resumed = false;
    std::vector<std::string> namesWhenResumed;
    // Captures by reference, which works because both the closure and the locals it names live
    // until the end of the test.
    auto body = [&]() -> Engine::Task<void> {
        co_await op->Completion();
        resumed = true;
        namesWhenResumed = Names();
    };
    auto waiter = body();  // the lambda outlives its coroutine
    EXPECT_FALSE(op->IsDone());
    EXPECT_EQ(op->Progress(), 0.f);
    // Three streaming frames, one activation frame at 0.9, then the build.
    auto seen = Drive(*op, 4);
    // The streaming frames share 0.9 evenly: with 3 of them each adds 30. The operation is still
    // not done at 90.
    EXPECT_EQ(seen, (Seen{{30, false}, {60, false}, {90, false}, {90, false}}));
    EXPECT_EQ(Names(), std::vector<std::string>{"OpA"}) << "nothing changes before the last frame";
    EXPECT_FALSE(resumed);
    EXPECT_EQ(Drive(*op, 1), (Seen{{100, true}}));
    EXPECT_TRUE(resumed);
    // The awaiter resumed within the Step that built the scene, and by then OpA was already gone.
    EXPECT_EQ(namesWhenResumed, std::vector<std::string>{"OpB"});
    EXPECT_EQ(SceneManager::GetActiveScene()->Name(), "OpB");
    EXPECT_EQ(SceneManager::GetActiveScene()->RootCount(), 1u);
}

TEST_F(SceneOperationTest, AdditiveLoadKeepsTheOthersAndUnloadEndsInItsLastFrame) {
    SceneManager::SetAsyncFrames(1);
    SceneManager::LoadScene("OpA");
    auto load = SceneManager::LoadSceneAsync("OpB", LoadSceneMode::Additive);
    ASSERT_NE(load, nullptr);
    // With one streaming frame the whole 0.9 comes at once, followed by the activation frame and
    // the build.
    EXPECT_EQ(Drive(*load, 3), (Seen{{90, false}, {90, false}, {100, true}}));
    EXPECT_EQ(Names(), (std::vector<std::string>{"OpA", "OpB"}));
    // An additive load makes the new scene the active one, even though the earlier scene stays
    // loaded.
    EXPECT_EQ(SceneManager::GetActiveScene()->Name(), "OpB");

    SceneManager::SetAsyncFrames(2);
    auto unload = SceneManager::UnloadSceneAsync("OpA");
    ASSERT_NE(unload, nullptr);
    // An unload has no activation frame: two frames of 45 each, then the end in the third. A load
    // with the same setting would take four.
    EXPECT_EQ(Drive(*unload, 2), (Seen{{45, false}, {90, false}}));
    EXPECT_EQ(Names(), (std::vector<std::string>{"OpA", "OpB"}));
    EXPECT_EQ(Drive(*unload, 1), (Seen{{100, true}}));
    EXPECT_EQ(Names(), std::vector<std::string>{"OpB"});
    EXPECT_EQ(unload->Completion().Status(), Engine::TaskStatus::Succeeded);
}

TEST_F(SceneOperationTest, UnknownOrMissingScenesGiveNoOperation) {
    Engine::LogCapture log;
    EXPECT_EQ(SceneManager::LoadSceneAsync("OpMissing"), nullptr);
    EXPECT_TRUE(log.Contains("'OpMissing' couldn't be loaded"));
    EXPECT_EQ(SceneManager::UnloadSceneAsync("OpA"), nullptr) << "registered but not loaded";
    // A scene unloaded by someone else meanwhile: the operation still ends, without error.
    SceneManager::LoadScene("OpA");
    // The operation is already under way when the direct unload below takes its scene away.
    auto unload = SceneManager::UnloadSceneAsync("OpA");
    SceneManager::UnloadScene("OpA");
    // Three streaming frames and the last one make four, so five are enough for the operation to
    // end.
    Drive(*unload, 5);
    EXPECT_TRUE(unload->IsDone());
    EXPECT_EQ(unload->Completion().Status(), Engine::TaskStatus::Succeeded);
}

}  // namespace
