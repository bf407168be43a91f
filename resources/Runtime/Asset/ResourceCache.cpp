/*
 * Keeps released objects in a pool by path and parks the scene objects among them under a far-off
 * root that survives scene changes. A created scene object becomes the owner of its asset
 * reference, and clearing the pool destroys the scene objects but only lets go of shared assets.
 */
#include "resources/Runtime/Asset/ResourceCache.hpp"

namespace Qvn {

ResourceCache::ResourceCache(int capacity, std::string cacheName) : m_Pool(capacity) {
    auto root =
        Engine::SceneObject::Create(cacheName.empty() ? std::string("ResourceCache") : std::move(cacheName));
    if (!root) return;
    Engine::DontDestroyOnLoad(root.get());
    root->SetPosition({OffsetPos, OffsetPos, OffsetPos});
    m_Root = root;
}

void ResourceCache::Created(const std::string& path, const std::shared_ptr<Engine::Object>& obj) {
    OnCreateObject(obj);
    if (auto sceneObject = std::dynamic_pointer_cast<Engine::SceneObject>(obj))
        ResourceMgr::BindAsset(AssetOwner(sceneObject), path);
}

bool ResourceCache::Unload(const std::string& path, const std::shared_ptr<Engine::Object>& obj) {
    // When the pool does not take the object, it is neither moved nor reported as released, and
    // the caller learns this from false.
    if (!m_Pool.Add(path, obj)) return false;
    if (auto* sceneObject = dynamic_cast<Engine::SceneObject*>(obj.get())) {
        if (auto root = m_Root.lock(); Engine::IsAlive(root)) sceneObject->SetParent(root.get(), false);
    }
    OnReleaseObject(obj);
    return true;
}

void ResourceCache::Clear() {
    // Scene objects pooled here are this cache's own copies; shared assets (textures,
    // sprites) stay alive for their other users and are only let go.
    m_Pool.Clear([](const ObjectPool::Object& pooled) {
        auto object = std::static_pointer_cast<Engine::Object>(pooled);
        if (auto* sceneObject = dynamic_cast<Engine::SceneObject*>(object.get());
            Engine::IsAlive(sceneObject))
            Engine::Destroy(sceneObject);
    });
}

void ResourceCache::Destroy() {
    // Pooled copies go first, while their parent still exists. With the root reset, a later Unload
    // can still pool objects but no longer reparents them.
    Clear();
    if (auto root = m_Root.lock()) Engine::Destroy(root.get());
    m_Root.reset();
}

}  // namespace Qvn
