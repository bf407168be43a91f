#pragma once
// A typed load request: a path and an owner, loaded synchronously (Load) or by a routine
// on the engine loop (LoadAsync), which keeps the handle in m_Asset, binds it to the owner
// and leaves the loaded object in Object. A scene template arrives as an instance: the one
// the facade's wait made (through the instantiation queue), not a second copy.
//
//   auto request = AssetLoadRequest<Engine::Texture2D>::Get("Assets/UI/bg.png", owner);
//   component->StartRoutine(request->LoadAsync());   // request->Object once it ends

#include <memory>
#include <string>

#include "engine/Routine.hpp"
#include "resources/Runtime/Asset/ResourceMgr.hpp"

namespace Qvn::ResourceManagement {

template <class T>
class AssetLoadRequest {
public:
    AssetLoadRequest(std::string assetPath, AssetOwner owner)
        : m_AssetPath(std::move(assetPath)), m_Owner(std::move(owner)) {}
    static std::shared_ptr<AssetLoadRequest> Get(std::string assetPath, AssetOwner owner) {
        return std::make_shared<AssetLoadRequest>(std::move(assetPath), std::move(owner));
    }

    // ResourceMgr::Load<T> for the owner; Object is not set.
    std::shared_ptr<T> Load() { return ResourceMgr::Load<T>(m_Owner, m_AssetPath); }

    // Must be run while the request lives (the routine refers to it).
    Engine::Routine LoadAsync() {
        // The awaitable form hands over the object (or the template's instance); the handle
        // it took is this request's, bound to the owner as ResourceMgr::LoadAsync does.
        auto load = ResourceMgr::LoadResourceAsync<T>(m_AssetPath, true);
        m_Asset = m_AssetPath.empty() ? nullptr : AssetManager::FindAsset(m_AssetPath);
        if (m_Asset) ResourceMgr::BindAsset(m_Owner, m_Asset);
        co_yield load;
        Object = load.Result();
    }

    std::string m_AssetPath;
    AssetOwner m_Owner;
    std::shared_ptr<Asset> m_Asset;
    std::shared_ptr<T> Object;
};

}  // namespace Qvn::ResourceManagement
