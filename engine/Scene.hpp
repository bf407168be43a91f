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

namespace Engine {

class SceneObject;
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

    static Scene* GetActiveScene();
    // False for a scene that is not loaded.
    static bool SetActiveScene(Scene* scene);
    static Scene* GetSceneByName(std::string_view name);
    // Loaded scenes in load order, without the don't-destroy-on-load scene.
    static std::vector<Scene*> LoadedScenes();
    // The scene of objects kept across loads ("DontDestroyOnLoad").
    static Scene* DontDestroyOnLoadScene();
};

}  // namespace Engine
