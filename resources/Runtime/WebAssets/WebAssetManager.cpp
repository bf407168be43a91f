/*
 * Finds or creates the component that owns the web assets, and ties the cache's start and last
 * index save to its life. Instance() tries the remembered component first, then the scene kept
 * across loads, then the loaded scenes, and creates an object last. WebAsset starts its own
 * routines through the same lookup.
 */
#include "resources/Runtime/WebAssets/WebAssetManager.hpp"

#include "common/Runtime/Debug/D.hpp"
#include "engine/Backtrace.hpp"
#include "engine/Http/HttpRequest.hpp"
#include "engine/MainThread.hpp"
#include "engine/Scene.hpp"
#include "engine/SceneObject.hpp"
#include "resources/Runtime/WebAssets/WebAssetsCaching.hpp"

namespace Qvn {

namespace {
// Weak, so that remembering the manager does not keep it in memory once its object is gone.
std::weak_ptr<Engine::Component>& Remembered() {
    static std::weak_ptr<Engine::Component> instance;
    return instance;
}

WebAssetManager* FindInScene(const Engine::Scene* scene) {
    if (!scene) return nullptr;
    for (const auto& root : scene->GetRootObjects())
        if (auto* found = root->GetComponentInChildren<WebAssetManager>()) return found;
    return nullptr;
}
}  // namespace

WebAssetManager* WebAssetManager::Instance() {
    QVN_ASSERT_MAIN_THREAD();
    // A lock can succeed on a destroyed component that something still holds, hence the extra
    // IsAlive check.
    if (auto live = Remembered().lock(); Engine::IsAlive(live))
        return static_cast<WebAssetManager*>(live.get());
    WebAssetManager* found = FindInScene(Engine::SceneManager::DontDestroyOnLoadScene());
    for (Engine::Scene* scene : Engine::SceneManager::LoadedScenes()) {
        if (found) break;
        found = FindInScene(scene);
    }
    if (!found) {
        auto object = Engine::SceneObject::Create(ObjectName);
        if (!object) return nullptr;
        found = object->AddComponent<WebAssetManager>();
        Engine::DontDestroyOnLoad(object.get());
    }
    Remembered() = Engine::Weak<Engine::Component>(found);
    return found;
}

Engine::Routine WebAssetManager::Initialize() {
    QVN_ASSERT_MAIN_THREAD();
    // Only the map's references go: an asset whose routine still runs lives on until that ends.
    m_Assets.clear();
    return WebAssetsCaching::Initialize();
}

void WebAssetManager::OnDestroy() { m_Assets.clear(); }

// An index save still queued for the main thread may not get its turn any more, so the index is
// written here directly.
void WebAssetManager::OnApplicationQuit() { WebAssetsCaching::SaveManifest(); }

bool WebAsset::StartOnManager(Engine::Routine routine) {
    WebAssetManager* manager = WebAssetManager::Instance();
    return manager && manager->StartRoutine(std::move(routine)).IsRunning();
}

void WebAssetManager::KindMismatch(const std::string& url, const WebAsset& held,
                                   const std::type_info& asked) {
    throw WebAssetCastError("[WebAsset] " + Engine::Http::UrlForLog(url) + " is a " +
                            Engine::TypeName(typeid(held)) + ", not a " + Engine::TypeName(asked) + ".");
}

}  // namespace Qvn
