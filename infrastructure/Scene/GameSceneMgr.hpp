#pragma once
// The one place through which the game changes scenes: a level scene (replacing everything
// loaded) and one additive scene at a time on top of it. A new load is refused while one
// runs; every step is announced through the five loading events. Static, main thread only;
// every step runs in the frame loop.

#include <memory>
#include <string>

#include "engine/Event.hpp"
#include "engine/Task.hpp"

namespace Qvn {

// Listeners take (scene, scene, progress); what each carries depends on the event.
class SceneLoadingEvent : public Engine::Event<const std::string&, const std::string&, float> {};

class GameSceneMgr {
public:
    // Clears the loading flag and makes five new, empty events (earlier listeners are
    // dropped). Scene names are kept.
    static void Init();
    static void AddListener() {}
    static void RemoveListener() {}

    // Loads a level scene in single mode; `assetPath` is not used. Completes at once when
    // refused (a load is running) or when the scene is already the current one. An engine
    // failure ends the task with that error and leaves the manager idle.
    static Engine::Task<void> LoadScene(std::string sceneName, bool async = true, std::string assetPath = {});
    // Loads the scene's asset, then the scene additively over frames; true when started.
    static bool LoadAdditiveSceneAsync(std::string sceneName, std::string assetPath);
    // The same at once, without start and progress events; the loaded event follows one
    // frame later.
    static bool LoadAdditiveSceneSync(std::string sceneName, std::string assetPath);
    static Engine::Task<void> UnloadAdditiveSceneAsync(std::string sceneName);
    static void UnloadAdditiveSceneSync(const std::string& sceneName);

    static const std::string& CurrentLevelScene();
    static const std::string& TargetLevelScene();
    static bool IsLoading();
    static float LoadingProgress();

    // The events; each made anew by Init.
    static SceneLoadingEvent& onSceneStartLoading();
    static SceneLoadingEvent& onSceneLoading();
    static SceneLoadingEvent& onSceneLoaded();
    static SceneLoadingEvent& onSceneUnloading();
    static SceneLoadingEvent& onSceneUnloaded();

    // Back to the state of process start (names, flags, events); tests.
    static void ReleaseForTests();
};

}  // namespace Qvn
