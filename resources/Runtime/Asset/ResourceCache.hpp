#pragma once
// Objects given back by path, kept for reuse: the next load of the path takes a pooled one
// before loading through the facade. Pooled scene objects are parked under a hidden root
// that survives scene loads. A load that makes a new scene object binds the path's
// reference to it, so destroying the object releases it. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include "common/Runtime/Collection/ObjectPool.hpp"
#include "common/Runtime/Timer/TimerManager.hpp"
#include "engine/Object.hpp"
#include "engine/SceneObject.hpp"
#include "resources/Runtime/Asset/ResourceMgr.hpp"

namespace Qvn {

class ResourceCache {
public:
    static constexpr float OffsetPos = -100;
    // Seconds after which a pooled object reaches an asynchronous load's callback.
    static constexpr double HitDelay = 0.01;

    // `capacity` bounds each path's stack (the pool's rule); the root is named after the
    // cache, or "ResourceCache".
    explicit ResourceCache(int capacity, std::string cacheName = {});
    virtual ~ResourceCache() = default;
    ResourceCache(const ResourceCache&) = delete;
    ResourceCache& operator=(const ResourceCache&) = delete;

    template <class T>
    std::shared_ptr<T> Load(const std::string& path);
    // Never calls back inside the call: a pooled object arrives HitDelay seconds later
    // (the timer service), a loaded one when its load ends (nothing when it failed).
    template <class T>
    void LoadAsync(const std::string& path, std::function<void(std::shared_ptr<T>)> onOver);
    // Pools the object under the path; false (the object stays where it is) for an empty
    // path, no object or a full stack.
    bool Unload(const std::string& path, const std::shared_ptr<Engine::Object>& obj);
    // Empties the pool, destroying the pooled scene objects.
    void Clear();
    // Clear, then the root goes.
    void Destroy();

    Engine::SceneObject* Root() const { return m_Root.lock().get(); }
    int Count(const std::string& path) const { return m_Pool.Count(path); }

protected:
    // After each load through the facade (not after a pooled hit), with what the load gave:
    // nothing when it failed.
    virtual void OnCreateObject(const std::shared_ptr<Engine::Object>&) {}
    virtual void OnReleaseObject(const std::shared_ptr<Engine::Object>&) {}

private:
    // The pooled object of the path as a T, or nothing (a taken object of another type or
    // destroyed is dropped).
    template <class T>
    std::shared_ptr<T> Take(const std::string& path);
    void Created(const std::string& path, const std::shared_ptr<Engine::Object>& obj);

    ObjectPool m_Pool;
    std::weak_ptr<Engine::SceneObject> m_Root;
    // Lets callbacks of loads that end after the cache went skip its hooks.
    std::shared_ptr<ResourceCache*> m_Self = std::make_shared<ResourceCache*>(this);
};

template <class T>
std::shared_ptr<T> ResourceCache::Take(const std::string& path) {
    static_assert(std::is_base_of_v<Engine::Object, T>, "the cache keeps engine objects");
    auto pooled = m_Pool.Get(path);
    if (!pooled) return nullptr;
    auto object = std::dynamic_pointer_cast<T>(std::static_pointer_cast<Engine::Object>(pooled));
    return Engine::IsAlive(object) ? object : nullptr;
}

template <class T>
std::shared_ptr<T> ResourceCache::Load(const std::string& path) {
    if (auto hit = Take<T>(path)) return hit;
    auto loaded = ResourceMgr::LoadResource<T>(path);
    Created(path, loaded);
    return loaded;
}

template <class T>
void ResourceCache::LoadAsync(const std::string& path, std::function<void(std::shared_ptr<T>)> onOver) {
    if (auto hit = Take<T>(path)) {
        TimerManager::CountDown(HitDelay, [hit, onOver = std::move(onOver)] {
            if (onOver) onOver(hit);
        });
        return;
    }
    std::weak_ptr<ResourceCache*> self = m_Self;
    ResourceMgr::LoadResourceAsync<T>(
        path, ResourceMgr::Callback<T>([self, path, onOver = std::move(onOver)](std::shared_ptr<T> loaded) {
            auto cache = self.lock();
            if (cache) (*cache)->OnCreateObject(loaded);
            if (onOver) onOver(loaded);
            if constexpr (std::is_same_v<T, Engine::SceneObject>) {
                if (Engine::IsAlive(loaded)) ResourceMgr::BindAsset(AssetOwner(loaded), path);
            }
        }),
        true);
}

}  // namespace Qvn
