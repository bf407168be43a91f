#pragma once
// The table of live asset handles: the one place where an asset path becomes a handle.
// Addresses and paths in another letter case resolve to the manifest's asset path, which
// keys the table (without regard to case), so every way of naming an asset shares one
// handle. Loads count references; the sweeping proxy on the persistent scene object
// "Assets" releases handles at 0 and sweeps bundles.
//
// Synchronous loads complete before they return; asynchronous ones are polled once per
// frame and call back in the frame that finds them done (before returning when the handle
// is done already). Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/Event.hpp"
#include "engine/Scene.hpp"
#include "engine/Task.hpp"
#include "engine/Text/StringCompare.hpp"
#include "resources/Runtime/Asset/Asset.hpp"
#include "resources/Runtime/Asset/IAssetMgrImpl.hpp"

namespace Engine {
class Material;
class SceneObject;
}  // namespace Engine

namespace Qvn::ResourceManagement {

class AssetMgrProxy;

class AssetManager {
public:
    using AssetMap = std::map<std::string, std::shared_ptr<Asset>, Engine::ILess>;
    // Called once per created handle with the requested path, the type, the async flag and
    // 1 when the asset is in the package or the download cache, else 0.
    using GenericLoadHook = std::function<void(const std::string& path, const AssetTypeInfo& type, bool async,
                                               int32_t available)>;
    // Every handler runs, in the order added, each time a load completes for its caller.
    using GenericOnLoadedHook = Engine::Event<const std::string& /*assetPath*/>;
    using LoadedCallback = std::function<void(const std::shared_ptr<Asset>& handle)>;

    static Engine::Event<const std::vector<UpdateType>&>& ManifestPulled();
    static GenericLoadHook& GenericLoad();
    static GenericOnLoadedHook& GenericOnLoaded();

    // The implementation, created on first use as the bundle-backed one.
    static IAssetMgrImpl& Impl();
    static void SetImplForTests(std::shared_ptr<IAssetMgrImpl> impl);

    // Creates "Assets" with its proxy, the path table and the root provider of the bundle
    // addresses, then awaits the implementation's start-up.
    static Engine::Task<void> Initialize();
    // Forgets every handle without disposing it.
    static void DeInitialize();
    static Engine::Task<void> UsePackageManifest();
    static Engine::Task<void> PullManifest(std::vector<UpdateType> updateTypes);
    static Engine::Task<void> OnPreUpdateChanges();
    static Engine::Task<void> OnPostUpdateChanges();
    static int64_t GetChangedSize();
    static Engine::Task<void> UpdateChanges(DownloadingCallback onDownloading, FinishedCallback onFinished,
                                            RetrieveErrorHandler error);
    static bool Exists(const std::string& path, bool localExist);

    // Never null.
    static std::shared_ptr<Asset> LoadAsset(const std::string& path, const AssetTypeInfo& type,
                                            LoadedCallback onLoaded = {}, bool asyncMode = false,
                                            bool returnOnCacheHit = true);
    template <class T>
    static std::shared_ptr<Asset> LoadAsset(const std::string& path, LoadedCallback onLoaded = {},
                                            bool asyncMode = false, bool returnOnCacheHit = true) {
        return LoadAsset(path, AssetTypeOf<T>(), std::move(onLoaded), asyncMode, returnOnCacheHit);
    }
    // Nothing for a path never loaded; creates nothing.
    static std::shared_ptr<Asset> FindAsset(const std::string& assetName);
    static void Unload(const std::shared_ptr<Asset>& asset);
    static void Unload(const std::string& assetName);
    static void UnloadAll();
    static void RemoveBundleAssets(const std::string& bundleName);
    // The handles of assets of those bundles leave the table, so the next load of their
    // paths builds a new handle on the current manifest; an unused one is disposed, one still
    // referenced stays with its holders until they give it back.
    static void ForgetBundleAssets(const std::vector<std::string>& bundleNames);
    // An immediate release of unused handles and sweep of bundles.
    static void Collect();
    // The shared material of the object's renderers (active or not) and of each active
    // descendant's takes the engine's shader of its current shader's name (materials from
    // bundles then use the player's own shaders). A name the engine does not know keeps the
    // shader it has.
    static void FixShader(Engine::SceneObject* sceneObject);
    // The same for one material (when it is alive).
    static void FixMaterialShader(Engine::Material* material);

    static const AssetMap& AllAssets();
    static int32_t AssetCount();
    static int32_t UnusedAssetCount();

    static Engine::Task<void> LoadSceneAsync(std::string path, Engine::LoadSceneMode mode);
    static void UnloadScene(const std::string& scenePath);
    static Engine::Task<void> UnloadSceneAsync(std::string scenePath);
    // Whether an unload of that scene path is running.
    static bool IsUnloadingScene(const std::string& scenePath);

    // The run-time root, else the resource settings' placeholder root.
    static std::string AssetRootPath();
    static void SetAssetRootPath(std::optional<std::string> root);

    // The live proxy, created (with "Assets") when missing; null without a loop.
    static AssetMgrProxy* Proxy();
    // The table itself, for the proxy's sweep.
    static AssetMap& MutableAssets();

private:
    static std::shared_ptr<Asset> GetOrCreate(const std::string& path, const AssetTypeInfo& type, bool async);
    static Engine::Task<void> WaitAndCallBack(std::shared_ptr<Asset> handle, LoadedCallback onLoaded);
};

}  // namespace Qvn::ResourceManagement
