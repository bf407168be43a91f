/*
 * Runs scene loads and unloads as frame-loop coroutines over one shared state holding the busy
 * flag, progress, scene names and events. An asynchronous load passes Busy, records its scene,
 * follows the engine operation frame by frame while raising progress, and closes in Finish, which
 * clears the flag before announcing the loaded scene. Synchronous loads skip the following but
 * close in Finish too. Unloads don't consult the busy flag and end in Unloaded.
 */
#include "infrastructure/Scene/GameSceneMgr.hpp"

#include <functional>
#include <stdexcept>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Bundle/AssetBundle.hpp"
#include "engine/MainThread.hpp"
#include "engine/Scene.hpp"
#include "engine/Text/Format.hpp"
#include "resources/Runtime/Asset/ResourceMgr.hpp"

namespace Qvn {
namespace {

using EventPtr = std::shared_ptr<SceneLoadingEvent>;

struct State {
    bool isLoading = false;
    float loadingProgress = 0;
    EventPtr startLoading, loading, loaded, unloading, unloaded;
    std::string currentLevelScene;
    std::string targetLevelScene;
    std::string additiveScene;
    bool isAsync = true;
};

State& S() {
    static State state;
    return state;
}

// Creates the event on first use, so listeners can be added before Init has run.
SceneLoadingEvent& Get(EventPtr& event) {
    if (!event) event = std::make_shared<SceneLoadingEvent>();
    return *event;
}

// A listener may call Init and so replace the event it is raised from.
void Raise(EventPtr& event, const std::string& first, const std::string& second, float progress) {
    EventPtr held = event;
    if (held) held->Raise(first, second, progress);
}

// The first step of every load: true (with a warning) while another load runs.
bool Busy(const std::string& sceneName, const char* memberName) {
    // Only the flag decides; the caller sets it after this check. The warning names the last level
    // target, even if the running load is an additive one.
    if (!S().isLoading) return false;
    if (auto* d = D::I())
        d->Warning(Engine::Format("场景 {0} 申请加载失败，当前尚未完成 {1} 场景的加载操作.\n", sceneName,
                                  S().targetLevelScene),
                   memberName);
    return true;
}

// Waits for the operation, reporting its progress whenever it differs from the last report.
Engine::Task<void> Follow(std::shared_ptr<Engine::SceneOperation> op, float last,
                          std::function<void(float)> onChange) {
    // With last at 0, progress values 0, 0.4, 0.4, 0.9 give two calls, 0.4 and 0.9. A value first
    // reached when the operation is done is not reported, so the final 1 comes from Finish or
    // Unloaded.
    while (!op->IsDone()) {
        const float progress = op->Progress();
        if (progress != last) {
            last = progress;
            onChange(progress);
        }
        // Gives the frame back between polls; without it the loop would hold the main thread.
        co_await Engine::NextFrame();
    }
    co_await op->Completion();
}

// Does nothing if the scene isn't found or hasn't finished loading.
void MakeActive(const std::string& sceneName) {
    auto* scene = Engine::SceneManager::GetSceneByName(sceneName);
    if (scene && scene->IsLoaded()) Engine::SceneManager::SetActiveScene(scene);
}

// Takes its arguments by value because the coroutine can outlive the caller's scope, as when it is
// started with Forget.
Engine::Task<void> Finish(std::string sceneName, std::function<void()> step) {
    co_await Engine::NextFrame();
    // The flag is cleared before the event so that a listener of the loaded event can start the
    // next load. The step also comes first, so listeners already see the new current or active
    // scene.
    S().isLoading = false;
    S().loadingProgress = 1;
    step();
    Raise(S().loaded, sceneName, sceneName, 1);
}

std::runtime_error NotLoaded(const std::string& sceneName) {
    return std::runtime_error("Scene '" + sceneName + "' couldn't be loaded");
}

Engine::Task<void> LoadLevel() {
    auto& s = S();
    // Nothing to load: the flag set by LoadScene is given back here, since Finish won't run.
    if (s.targetLevelScene.empty() || s.targetLevelScene == s.currentLevelScene) {
        s.isLoading = false;
        co_return;
    }
    s.loadingProgress = 0;
    // A copy, so the error text and the final step keep this load's name whatever the shared state
    // holds later.
    const std::string target = s.targetLevelScene;
    if (!s.isAsync) {
        if (!Engine::SceneManager::LoadScene(target, Engine::LoadSceneMode::Single)) throw NotLoaded(target);
    } else {
        auto op = Engine::SceneManager::LoadSceneAsync(target, Engine::LoadSceneMode::Single);
        if (!op) throw NotLoaded(target);
        auto follow = Follow(op, s.loadingProgress, [](float progress) {
            S().loadingProgress = progress;
            Raise(S().loading, S().currentLevelScene, S().targetLevelScene, progress);
        });
        co_await follow;
    }
    // Nothing to collect without a managed heap; the engine lets go of what nothing holds.
    Engine::UnloadUnusedAssets().Forget();
    // The current scene changes only here, at the end: while loading, and after a failed load,
    // CurrentLevelScene still gives the old name.
    auto finish = Finish(target, [target] { S().currentLevelScene = target; });
    co_await finish;
}

// The rest of an asynchronous additive load, once its asset has loaded.
Engine::Task<void> LoadAdditiveAfterAsset(std::string assetPath) {
    auto& s = S();
    try {
        s.loadingProgress = 0;
        auto again = ResourceMgr::LoadResourceAsync<Engine::AssetObject>(assetPath, true);
        co_await again;
        // Copied because the lambdas below run in later frames.
        const std::string scene = s.additiveScene;
        auto op = Engine::SceneManager::LoadSceneAsync(scene, Engine::LoadSceneMode::Additive);
        if (!op) throw NotLoaded(scene);
        auto follow = Follow(op, s.loadingProgress, [scene](float progress) {
            S().loadingProgress = progress;
            Raise(S().loading, scene, scene, progress);
        });
        co_await follow;
        auto finish = Finish(scene, [scene] { MakeActive(scene); });
        co_await finish;
    } catch (...) {
        // The task is started with Forget, so no caller resets the flag on failure; left set, it
        // would make Busy refuse each later load.
        s.isLoading = false;
        throw;
    }
}

// Common end of both unloads. Lightmaps and light probes are reset before the event, and the
// current level name is cleared after it, so listeners can still compare against that name.
void Unloaded(const std::string& sceneName) {
    Engine::LightmapSettings::SetLightmaps({});
    Engine::LightmapSettings::SetLightProbes(nullptr);
    Raise(S().unloaded, sceneName, sceneName, 1);
    if (S().currentLevelScene == sceneName) S().currentLevelScene.clear();
}

}  // namespace

void GameSceneMgr::Init() {
    QVN_ASSERT_MAIN_THREAD();
    auto& s = S();
    s.isLoading = false;
    s.startLoading = std::make_shared<SceneLoadingEvent>();
    s.loading = std::make_shared<SceneLoadingEvent>();
    s.loaded = std::make_shared<SceneLoadingEvent>();
    s.unloading = std::make_shared<SceneLoadingEvent>();
    s.unloaded = std::make_shared<SceneLoadingEvent>();
}

Engine::Task<void> GameSceneMgr::LoadScene(std::string sceneName, bool async, std::string /*assetPath*/) {
    QVN_ASSERT_MAIN_THREAD();
    auto& s = S();
    // Busy is asked first, so a request during a load logs its warning even for the scene that is
    // already current. Neither early return raises an event.
    if (Busy(sceneName, "LoadScene") || sceneName == s.currentLevelScene) co_return;
    Raise(s.startLoading, s.currentLevelScene, s.targetLevelScene, 0);
    s.isLoading = true;
    s.targetLevelScene = sceneName;
    s.isAsync = async;
    try {
        auto level = LoadLevel();
        co_await level;
    } catch (...) {
        // Covers engine failures and errors thrown while following; without the reset the manager
        // would stay busy.
        s.isLoading = false;
        throw;
    }
}

bool GameSceneMgr::LoadAdditiveSceneAsync(std::string sceneName, std::string assetPath) {
    QVN_ASSERT_MAIN_THREAD();
    auto& s = S();
    if (Busy(sceneName, "LoadAdditiveSceneAsync") || sceneName == s.additiveScene) return false;
    // Set before the start event, so a load requested by one of its listeners is refused as busy.
    s.isLoading = true;
    s.additiveScene = sceneName;
    Raise(s.startLoading, sceneName, sceneName, 0);
    auto handle = ResourceMgr::LoadResourceAsync<Engine::AssetObject>(
        assetPath,
        [assetPath](const std::shared_ptr<Engine::AssetObject>&) {
            // Runs once the asset callback arrives, which may be after this function has returned;
            // assetPath is therefore captured by value.
            LoadAdditiveAfterAsset(assetPath).Forget();
        },
        true);
    // The load has started; a path the resource facade refused (it said why) ends it here
    // with no callback to come, so the manager takes further loads again.
    if (!handle) s.isLoading = false;
    return true;
}

bool GameSceneMgr::LoadAdditiveSceneSync(std::string sceneName, std::string assetPath) {
    QVN_ASSERT_MAIN_THREAD();
    auto& s = S();
    if (Busy(sceneName, "LoadAdditiveSceneSync") || sceneName == s.additiveScene) return false;
    s.additiveScene = sceneName;
    ResourceMgr::LoadResource<Engine::AssetObject>(assetPath);
    ResourceMgr::LoadResource<Engine::AssetObject>(assetPath);
    s.loadingProgress = 1;
    Engine::SceneManager::LoadScene(s.additiveScene, Engine::LoadSceneMode::Additive);
    // Not awaited: the function returns true first, and a frame later Finish activates the scene
    // if it has loaded by then.
    Finish(s.additiveScene, [sceneName] { MakeActive(sceneName); }).Forget();
    return true;
}

Engine::Task<void> GameSceneMgr::UnloadAdditiveSceneAsync(std::string sceneName) {
    QVN_ASSERT_MAIN_THREAD();
    // Without an operation there is no progress to report, but the names are still cleared and the
    // unloaded event still raised.
    if (auto op = Engine::SceneManager::UnloadSceneAsync(sceneName)) {
        auto follow = Follow(
            op, 0, [sceneName](float progress) { Raise(S().unloading, sceneName, sceneName, progress); });
        co_await follow;
    }
    // Forgetting the name lets the same scene be loaded additively again; another additive scene's
    // name is left alone.
    if (S().additiveScene == sceneName) S().additiveScene.clear();
    Unloaded(sceneName);
}

void GameSceneMgr::UnloadAdditiveSceneSync(const std::string& sceneName) {
    QVN_ASSERT_MAIN_THREAD();
    Engine::SceneManager::UnloadScene(sceneName);
    if (S().additiveScene == sceneName) S().additiveScene.clear();
    Unloaded(sceneName);
}

// Returns a reference to the live state, so its text changes when a load finishes; copy it to keep
// the old name.
const std::string& GameSceneMgr::CurrentLevelScene() { return S().currentLevelScene; }
const std::string& GameSceneMgr::TargetLevelScene() { return S().targetLevelScene; }
bool GameSceneMgr::IsLoading() { return S().isLoading; }
float GameSceneMgr::LoadingProgress() { return S().loadingProgress; }

SceneLoadingEvent& GameSceneMgr::onSceneStartLoading() { return Get(S().startLoading); }
SceneLoadingEvent& GameSceneMgr::onSceneLoading() { return Get(S().loading); }
SceneLoadingEvent& GameSceneMgr::onSceneLoaded() { return Get(S().loaded); }
SceneLoadingEvent& GameSceneMgr::onSceneUnloading() { return Get(S().unloading); }
SceneLoadingEvent& GameSceneMgr::onSceneUnloaded() { return Get(S().unloaded); }

// Drops the held events too, so an event reference taken earlier may dangle.
void GameSceneMgr::ReleaseForTests() { S() = State{}; }

}  // namespace Qvn
