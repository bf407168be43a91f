/*
 * Serves text assets as streams by loading them through the asset manager and tying the asset
 * handle to the life of the stream. Existence, bundle group and completion event requests are
 * passed on to the resource managers. Install also gives DataFormatter a reader that works through
 * TextAssets and returns plain bytes.
 */
#include "core/Runtime/TextAssetEx/ResourceTextAssetSource.hpp"

#include "common/Runtime/Debug/D.hpp"
#include "core/Runtime/Utils/DataFormatter.hpp"
#include "engine/Bundle/AssetObjects.hpp"
#include "resources/Runtime/Asset/AssetManager.hpp"
#include "resources/Runtime/Asset/ResourceMgr.hpp"
#include "resources/Runtime/Bundle/BundleManager.hpp"
#include "resources/Runtime/Streaming/StreamingManager.hpp"

namespace Qvn::Misc {

using ResourceManagement::AssetManager;

std::unique_ptr<TextAssetExStream> ResourceTextAssetSource::LoadTextUnmanagedStream(
    const std::string& assetPath) {
    if (assetPath.empty()) {
        D::Error(TextAssets::FailedToLoadMessage(assetPath));
        return nullptr;
    }
    auto handle = AssetManager::LoadAsset<Engine::TextAsset>(assetPath, {}, false, true);
    auto text = ResourceMgr::Convert<Engine::TextAsset>(handle->asset);
    auto stream = Engine::IsAlive(text) ? TextAssetEx::GetStream(text) : nullptr;
    if (!stream) {
        // The handle was taken even though no text came out of it, so it is given back before
        // reporting the failure.
        AssetManager::Unload(handle);
        D::Error(TextAssets::FailedToLoadMessage(assetPath));
        return nullptr;
    }
    // The stream shares the bytes, so the text object may go with the handle.
    stream->OnDispoing = [handle] {
        // The callback's copy of the handle keeps it held while the stream is open. The flag is
        // set before Unload so that it is already in place when the reference is given back.
        handle->assetUnloadable = true;
        AssetManager::Unload(handle);
    };
    return stream;
}

bool ResourceTextAssetSource::Exists(const std::string& assetPath, bool localExist) {
    return ResourceMgr::Exists(assetPath, localExist);
}

std::vector<std::string> ResourceTextAssetSource::GetBundleGroups(const std::string& assetPath) {
    return ResourceManagement::BundleManager::GetBundleGroups(assetPath);
}

Engine::Event<const std::string&>& ResourceTextAssetSource::OnGroupRetrieveCompleted() {
    return ResourceManagement::StreamingManager::OnGroupRetrieveCompleted();
}

// Raises the same event that OnGroupRetrieveCompleted returns, so subscribers of either this
// source or StreamingManager are told.
void ResourceTextAssetSource::RaiseGroupRetrieveCompleted(const std::string& group) {
    ResourceManagement::StreamingManager::OnGroupRetrieveCompleted().Raise(group);
}

std::shared_ptr<ResourceTextAssetSource> ResourceTextAssetSource::Install() {
    auto source = std::make_shared<ResourceTextAssetSource>();
    TextAssets::SetSource(source);
    DataFormatter::SetAssetSource([](std::string_view path) -> std::optional<std::vector<uint8_t>> {
        auto stream = TextAssets::LoadTextUnmanagedStream(std::string(path));
        if (!stream) return std::nullopt;
        auto bytes = stream->Bytes();
        // Bytes() is only a view, and Dispose lets go of the memory behind it, so the copy must
        // come first. An empty stream yields an empty vector; nullopt means there was no stream.
        std::vector<uint8_t> copy(bytes.begin(), bytes.end());
        stream->Dispose();
        return copy;
    });
    return source;
}

}  // namespace Qvn::Misc
