/*
 * Keeps the scene list of the running world and the process-wide tables of scene builders,
 * lightmaps and light probes. A load looks up a builder by name, unloads the old scenes in Single
 * mode, adds a new scene, makes it active and only then runs the builder, so that root objects
 * land in it. The asynchronous calls wait a number of frames in a coroutine and then go through
 * the same synchronous load or unload. Unloaded scenes move to a retired list instead of being
 * freed, because callers hold raw Scene pointers.
 */
#include "engine/Scene.hpp"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "engine/Log.hpp"
#include "engine/SceneObject.hpp"
#include "engine/World.hpp"

namespace Engine {
namespace {

// Built on first use, so a registration made during static initialisation of another file finds a
// ready map. The transparent std::less<> lets lookups take a string_view without building a
// string.
std::map<std::string, SceneManager::Builder, std::less<>>& Builders() {
    static std::map<std::string, SceneManager::Builder, std::less<>> builders;
    return builders;
}

// Destroys the scene's objects and retires it (the Scene stays valid, not loaded).
void Unload(detail::World& world, std::size_t index) {
    Scene* scene = world.scenes[index].get();
    // A copy, because destroying a root takes it out of the scene's own list, which would break a
    // loop over that list.
    auto roots = scene->GetRootObjects();
    for (auto& root : roots) DestroyImmediate(root.get());
    // The scene is searched for again by address: an OnDisable or OnDestroy hook may have loaded
    // or unloaded scenes, so the index can be stale. Not finding it means a nested unload has
    // already retired it.
    auto it = std::find_if(world.scenes.begin(), world.scenes.end(),
                           [&](const auto& s) { return s.get() == scene; });
    if (it == world.scenes.end()) return;
    world.retiredScenes.push_back(std::move(*it));
    world.scenes.erase(it);
}

// Read once when an operation starts; a later change affects new operations only.
int g_asyncFrames = 3;

std::vector<LightmapData>& LightmapStore() {
    static std::vector<LightmapData> maps;
    return maps;
}

std::shared_ptr<LightProbes>& ProbeStore() {
    static std::shared_ptr<LightProbes> probes;
    return probes;
}

}  // namespace

// Steps an operation frame by frame; `finish` changes the scene in the last frame and says
// whether it could. The frame holds the operation until it is done.
class SceneOperationRunner {
public:
    // The parameters are taken by value because the coroutine outlives the call that started it.
    // With 3 frames, progress reads 0.3, 0.6 and 0.9 after the first three waits; `finish` then
    // runs after the fourth wait, or after the fifth with `activation`.
    static Task<void> Run(std::shared_ptr<SceneOperation> op, int frames, bool activation,
                          std::function<bool()> finish, std::string failure) {
        for (int i = 1; i <= frames; ++i) {
            co_await NextFrame();
            op->m_progress = 0.9f * static_cast<float>(i) / static_cast<float>(frames);
        }
        if (activation) co_await NextFrame();
        co_await NextFrame();
        const bool ok = finish();
        // Set before the throw, so a failed operation also ends with progress 1 and done, and only
        // its completion task carries the error.
        op->m_progress = 1;
        op->m_done = true;
        if (!ok) throw std::runtime_error(failure);
    }
};

void Scene::AddRoot(std::shared_ptr<SceneObject> root) { m_roots.push_back(std::move(root)); }

std::shared_ptr<SceneObject> Scene::RemoveRoot(SceneObject* root) {
    auto it = std::find_if(m_roots.begin(), m_roots.end(), [&](const auto& r) { return r.get() == root; });
    if (it == m_roots.end()) return nullptr;
    // Moved out before the erase, so the object survives leaving the list and the caller decides
    // where it goes next.
    auto owned = std::move(*it);
    m_roots.erase(it);
    return owned;
}

void SceneManager::RegisterScene(std::string name, Builder builder) {
    Builders()[std::move(name)] = std::move(builder);
}

bool SceneManager::IsRegistered(std::string_view name) { return Builders().count(name) > 0; }

Scene* SceneManager::LoadScene(std::string_view name, LoadSceneMode mode) {
    auto* world = detail::World::Get();
    if (!world) {
        Log::Error("LoadScene needs a running Engine::Loop");
        return nullptr;
    }
    auto found = Builders().find(name);
    if (found == Builders().end()) {
        Log::Error("Scene '" + std::string(name) + "' couldn't be loaded because it has not been registered");
        return nullptr;
    }
    auto builder = found->second;  // the builder may register scenes itself
    if (mode == LoadSceneMode::Single) {
        // Takes the front scene until none is left, which also covers scenes that hooks add
        // meanwhile. The loaded flag is cleared first, so hooks that run during the unload can't
        // make the dying scene active again.
        while (!world->scenes.empty()) {
            world->scenes.front()->m_loaded = false;
            Unload(*world, 0);
        }
    }
    world->scenes.push_back(std::make_unique<Scene>(std::string(name)));
    Scene* scene = world->scenes.back().get();
    // Must come before the builder runs: SceneObject::Create puts parentless objects into the
    // active scene.
    world->activeScene = scene;
    try {
        if (builder) builder(*scene);
    } catch (...) {
        // A builder that throws leaves its scene loaded and active with whatever it had made so
        // far, and the caller still gets the scene.
        detail::LogCaught("Scene builder", std::current_exception());
    }
    return scene;
}

bool SceneManager::UnloadScene(std::string_view name) {
    auto* world = detail::World::Get();
    if (!world) return false;
    for (std::size_t i = 0; i < world->scenes.size(); ++i) {
        Scene* scene = world->scenes[i].get();
        if (scene->Name() != name) continue;
        scene->m_loaded = false;
        Unload(*world, i);
        // Keeps the active scene from being null: after the last scene goes, an empty one named ""
        // takes its place. Unloading a scene that isn't active leaves the active one alone.
        if (world->activeScene == scene) {
            if (world->scenes.empty()) world->scenes.push_back(std::make_unique<Scene>(""));
            world->activeScene = world->scenes.front().get();
        }
        return true;
    }
    return false;
}

std::shared_ptr<SceneOperation> SceneManager::LoadSceneAsync(std::string_view name, LoadSceneMode mode) {
    if (!detail::World::Get()) {
        Log::Error("LoadSceneAsync needs a running Engine::Loop");
        return nullptr;
    }
    if (!IsRegistered(name)) {
        Log::Error("Scene '" + std::string(name) + "' couldn't be loaded because it has not been registered");
        return nullptr;
    }
    auto op = std::make_shared<SceneOperation>();
    // An owned copy, since the caller's string_view may be gone when the last frame comes.
    // LoadScene looks the builder up again then, so a builder replaced meanwhile is the one that
    // runs.
    std::string scene(name);
    op->m_completion = SceneOperationRunner::Run(
        op, g_asyncFrames, true, [scene, mode] { return LoadScene(scene, mode) != nullptr; },
        "Scene '" + scene + "' couldn't be loaded");
    return op;
}

std::shared_ptr<SceneOperation> SceneManager::UnloadSceneAsync(std::string_view name) {
    Scene* found = GetSceneByName(name);
    // A scene in the middle of its unload is still in the list but no longer loaded, so it gets no
    // second operation.
    if (!found || !found->IsLoaded()) return nullptr;
    auto op = std::make_shared<SceneOperation>();
    std::string scene(name);
    // Whatever unloaded the scene meanwhile, the operation still ends: nothing is left to do.
    op->m_completion = SceneOperationRunner::Run(op, g_asyncFrames, false,
                                                 [scene] {
                                                     UnloadScene(scene);
                                                     return true;
                                                 },
                                                 {});
    return op;
}

// Zero and negative values become 1, so an operation has at least one progress step.
void SceneManager::SetAsyncFrames(int frames) { g_asyncFrames = frames < 1 ? 1 : frames; }

int SceneManager::AsyncFrames() { return g_asyncFrames; }

Scene* SceneManager::GetActiveScene() {
    auto* world = detail::World::Get();
    return world ? world->activeScene : nullptr;
}

bool SceneManager::SetActiveScene(Scene* scene) {
    auto* world = detail::World::Get();
    // The don't-destroy-on-load scene is refused, so new root objects don't end up there by
    // default.
    if (!world || !scene || !scene->IsLoaded() || scene == world->dontDestroyScene.get()) return false;
    world->activeScene = scene;
    return true;
}

Scene* SceneManager::GetSceneByName(std::string_view name) {
    auto* world = detail::World::Get();
    if (!world) return nullptr;
    for (auto& s : world->scenes)
        if (s->Name() == name) return s.get();
    return nullptr;
}

// Returns a separate list, so a caller may load or unload scenes while walking it.
std::vector<Scene*> SceneManager::LoadedScenes() {
    std::vector<Scene*> out;
    if (auto* world = detail::World::Get())
        for (auto& s : world->scenes) out.push_back(s.get());
    return out;
}

Scene* SceneManager::DontDestroyOnLoadScene() {
    auto* world = detail::World::Get();
    return world ? world->dontDestroyScene.get() : nullptr;
}

// The reference is to the store itself, so its contents change with the next SetLightmaps.
const std::vector<LightmapData>& LightmapSettings::Lightmaps() { return LightmapStore(); }

void LightmapSettings::SetLightmaps(std::vector<LightmapData> maps) { LightmapStore() = std::move(maps); }

const std::shared_ptr<LightProbes>& LightmapSettings::GetLightProbes() { return ProbeStore(); }

void LightmapSettings::SetLightProbes(std::shared_ptr<LightProbes> probes) {
    ProbeStore() = std::move(probes);
}

}  // namespace Engine
