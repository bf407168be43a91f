#pragma once
// Scenes: named sets of root objects, built by registered builder functions.
//
// The loop starts with one empty active scene named "". LoadScene() builds a scene
// synchronously, inside the call: with LoadSceneMode::Single every loaded scene is first
// unloaded (except the don't-destroy-on-load scene), then the new scene becomes the active
// one and its builder runs (objects it creates go into it; their Awake/OnEnable run as
// they are made). Unloading destroys every object of the scene at once, as
// DestroyImmediate does. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Task.hpp"

namespace Engine {

class SceneObject;
class SceneOperationRunner;
namespace detail {
class World;
}

class Scene {
public:
    const std::string& Name() const { return m_name; }
    bool IsLoaded() const { return m_loaded; }
    const std::vector<std::shared_ptr<SceneObject>>& GetRootObjects() const { return m_roots; }
    std::size_t RootCount() const { return m_roots.size(); }

    explicit Scene(std::string name) : m_name(std::move(name)) {}

private:
    friend class SceneObject;
    friend class SceneManager;
    friend class detail::World;
    friend std::shared_ptr<SceneObject> Instantiate(const SceneObject& original, SceneObject* parent);
    friend void DontDestroyOnLoad(SceneObject* object);
    void AddRoot(std::shared_ptr<SceneObject> root);
    std::shared_ptr<SceneObject> RemoveRoot(SceneObject* root);

    std::string m_name;
    bool m_loaded = true;
    std::vector<std::shared_ptr<SceneObject>> m_roots;
};

enum class LoadSceneMode { Single, Additive };

// A scene load or unload spread over frames (LoadSceneAsync, UnloadSceneAsync). Progress
// rises to 0.9 in the task phase of the first AsyncFrames() frames; the scene changes in the
// frame after (after one more for a load's activation), where the operation becomes done
// with progress 1. Main thread only.
class SceneOperation {
public:
    bool IsDone() const { return m_done; }
    float Progress() const { return m_progress; }
    // Ends when the operation is done; faulted when the scene could not be built.
    Task<void> Completion() const { return m_completion; }

private:
    friend class SceneManager;
    friend class SceneOperationRunner;
    bool m_done = false;
    float m_progress = 0;
    Task<void> m_completion;
};

class SceneManager {
public:
    // Builds the scene's objects into the (then active) scene. Registering a name again
    // replaces its builder. Process-wide, survives loops.
    using Builder = std::function<void(Scene& scene)>;
    static void RegisterScene(std::string name, Builder builder);
    static bool IsRegistered(std::string_view name);

    // nullptr (error logged) for an unknown name or without a loop. Loading a scene that is
    // loaded already loads another instance of it (as the engine does).
    static Scene* LoadScene(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
    // Destroys the first loaded scene of that name; false when none. The active scene moves
    // to the first remaining one.
    static bool UnloadScene(std::string_view name);

    // The same over frames: the operation, or nullptr (error logged) for an unknown name or
    // without a loop. The scene is built as LoadScene builds it, when the operation ends.
    static std::shared_ptr<SceneOperation> LoadSceneAsync(std::string_view name,
                                                          LoadSceneMode mode = LoadSceneMode::Single);
    // Unloads the first loaded scene of that name at the end of the operation; nullptr when
    // no such scene is loaded.
    static std::shared_ptr<SceneOperation> UnloadSceneAsync(std::string_view name);
    // Frames an asynchronous operation spends before its last one (at least 1; 3 at start).
    static void SetAsyncFrames(int frames);
    static int AsyncFrames();

    static Scene* GetActiveScene();
    // False for a scene that is not loaded.
    static bool SetActiveScene(Scene* scene);
    static Scene* GetSceneByName(std::string_view name);
    // Loaded scenes in load order, without the don't-destroy-on-load scene.
    static std::vector<Scene*> LoadedScenes();
    // The scene of objects kept across loads ("DontDestroyOnLoad").
    static Scene* DontDestroyOnLoadScene();
};

// The baked lighting the renderer would use; scenes that bring their own replace it.
// Process-wide, main thread only.
struct LightmapData {
    std::string lightmapColor;
    std::string lightmapDir;
};
struct LightProbes {
    std::vector<float> coefficients;
};
class LightmapSettings {
public:
    static const std::vector<LightmapData>& Lightmaps();
    static void SetLightmaps(std::vector<LightmapData> maps);
    static const std::shared_ptr<LightProbes>& GetLightProbes();
    static void SetLightProbes(std::shared_ptr<LightProbes> probes);
};

}  // namespace Engine
