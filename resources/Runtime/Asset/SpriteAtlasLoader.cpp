/*
 * Answers atlas requests by turning the tag into a path, loading the atlas and passing it to the
 * requester. Init and DeInit share one event handle, kept in Registration.
 */
#include "resources/Runtime/Asset/SpriteAtlasLoader.hpp"

#include "common/Runtime/Debug/D.hpp"
#include "resources/Runtime/Asset/AssetManager.hpp"
#include "resources/Runtime/Asset/ResourceMgr.hpp"
#include "resources/Runtime/Bundle/BundleManager.hpp"

namespace Qvn {

namespace {

// Zero stands for no registration.
Engine::EventHandle& Registration() {
    static Engine::EventHandle handle = 0;
    return handle;
}

}  // namespace

void SpriteAtlasLoader::Init() {
    // Without this a second Init would add the handler twice and lose the first handle.
    DeInit();
    Registration() = AtlasRequested().Add(&SpriteAtlasLoader::OnAtlasRequested);
}

void SpriteAtlasLoader::DeInit() {
    AtlasRequested().Remove(Registration());
    Registration() = 0;
}

void SpriteAtlasLoader::OnAtlasRequested(const std::string& tag, const AtlasCallback& callback) {
    D::Assert(!tag.empty(), "[SpriteAtlasLoader] Null sprite atlas tag");
    const std::string path = ResourceManagement::BundleManager::GetAtlasPath(tag);
    // An unknown tag reaches the facade's empty-path error too.
    auto atlas = ResourceMgr::LoadResource<Engine::SpriteAtlas>(path);
    if (!atlas) {
        D::Error("[SpriteAtlasLoader] Failed to load atlas = " + tag + ", atlasPath = " + path);
    } else if (callback) {
        // Delivered while the load's reference is still held; the unload below must come after it.
        callback(atlas);
    }
    // A failed load took its reference too.
    if (!path.empty()) ResourceManagement::AssetManager::Unload(path);
}

}  // namespace Qvn
