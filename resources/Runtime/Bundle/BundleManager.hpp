#pragma once
// The static heart of the bundle system: the one merged manifest every lookup consults,
// the package's bundle table, and the table of loaded bundle handles.
//
// Start-up (Initialize): the cache watcher starts (not awaited), the cache expiry is set
// from the resource settings, the source lists are read, and the merged manifest becomes
// the package's manifests overlaid with the cached ones. Remote manifests enter it through
// PullAndMergeBundleManifest, lowest version first; a boot-time or in-game source only once
// all its bundles are in the package or the download cache (else its cached version, when
// that is complete).
//
// Loading: one handle per bundle name; the kind (package or downloaded, synchronous or
// asynchronous) is fixed when the handle is created. The loading chain holds every bundle
// asked for since the last root load, so a dependency cycle or a shared dependency is
// walked once. Handles go by Sweep (done and not marked since the last sweep) or by the
// unload calls, never by their reference count.
//
// Main thread only, except IsBundleInPack (and the cache tests built on it), which workers
// may call.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Bundle/Hash128.hpp"
#include "engine/Cancellation.hpp"
#include "engine/Event.hpp"
#include "engine/Task.hpp"
#include "resources/Runtime/Bundle/BundleManifest.hpp"
#include "resources/Runtime/Bundle/UpdateType.hpp"
#include "resources/Runtime/Utility/RetrieveResult.hpp"

namespace Qvn::ResourceManagement {

class Bundle;
class BundleSource;

class BundleManager {
public:
    static constexpr int MaxDownloadTryCount = 5;

    static bool IsDynamicBundleInitialized();
    static void SetIsDynamicBundleInitialized(bool value);

    // Raised after the merged manifest changed, with the bundles whose hash it changed (or
    // that it dropped); their loaded handles are gone by then, so the next load reads the
    // new version. Asset handles built on them must go too (the asset manager listens).
    static Engine::Event<const std::vector<std::string>&>& BundlesReplaced();

    // The merged manifest (never null).
    static const std::shared_ptr<BundleManifest>& Manifest();
    static const BundleManifest::DataMap& Datas();
    // A copy of the package's bundles: name -> hash text.
    static std::map<std::string, std::string> LocalBundles();

    // ---- start-up and manifests ----
    static Engine::Task<void> Initialize();
    static void SetCacheExpirationDelay();
    // A new, empty loading chain; the handle table is kept.
    static void Reset();
    static Engine::Task<void> UsePackageManifest();
    static Engine::Task<void> UseCachedManifest();
    static Engine::Task<std::shared_ptr<BundleManifest>> ReadLocalBundleManifests();
    static Engine::Task<std::shared_ptr<BundleManifest>> ReadCachedBundleManifests();
    // One source's manifest of one version; the empty version asks for the package's copy.
    static Engine::Task<std::shared_ptr<BundleManifest>> PullBundleManifest(std::string manifestName,
                                                                            std::string version);
    // Several sources at the given versions, merged into a new manifest lowest version first;
    // pulls that give nothing are left out.
    static Engine::Task<std::shared_ptr<BundleManifest>> PullBundleManifest(
        std::vector<std::pair<std::string, std::string>> sourceToVersion);
    static Engine::Task<void> PullAndMergeBundleManifest(std::vector<UpdateType> updateTypes);
    static void MergeBundleManifest(const BundleManifest* manifest);
    static void MergeBundleManifest(const std::vector<std::shared_ptr<BundleSource>>& sources);
    // Every manifest of the sources into `bundleManifest`, in ascending version order
    // (64-bit, stable: equal versions keep source and list order).
    static void MergeBundleManifest(BundleManifest* bundleManifest,
                                    const std::vector<std::shared_ptr<BundleSource>>& sources);

    // ---- in the package or the download cache ----
    static bool IsBundleInPack(std::string_view bundleName, std::string_view bundleHash);
    static bool IsBundleInPackOrCached(std::string_view bundleName, std::string_view bundleHash);
    static bool IsAllBundlesInPackOrCached(const BundleManifest::DataMap& bundleDatas);
    static bool IsAllBundlesInPackOrCached(const BundleManifest* manifest);
    static bool IsAllBundlesInPackOrCached(const BundleSource* bundleSource);

    // ---- changes and upgrades ----
    using BundleMap = BundleManifest::DataMap;  // bundle name -> record
    using DownloadingCallback = std::function<void(float downloadedBytes, float totalBytes)>;
    using FinishedCallback = std::function<void(bool allSucceeded)>;
    using ErrorCallback = std::function<Engine::Task<void>(RetrieveResult result)>;
    using ProgressHandle = std::function<void(const std::string& bundleName, float progress, bool finished)>;
    // What the resource facade lends the upgrade: extraction of a downloaded bundle's
    // streamed assets (false or a throw is a failure) and the report of a finished download.
    struct UpgradeServices {
        std::function<Engine::Task<bool>(const std::string& bundleName)> extractBundle;
        std::function<void(const std::string& url, float speedAvg, uint64_t size)> traceAssetDownload;
    };
    static void SetUpgradeServices(UpgradeServices services);

    // The bundles of the remote sources of one update type (that have pulled manifests)
    // passing `predicate` (all when empty); a later manifest's record replaces an earlier one.
    static void GetRemoteBundleDatas(BundleMap& datas, UpdateType updateType,
                                     const std::function<bool(const BundleData&)>& predicate);
    // The boot-time bundles neither in the package nor in the download cache.
    static BundleMap GetChangedList();
    static size_t ChangedCount();
    static int64_t GetChangedBundleSize();
    // Disposes (keeping loaded objects) the handles of changed bundles.
    static void UnloadChangedBundles();
    // Downloads the changed list. An empty list calls onDownloadFinished(true) at once.
    static Engine::Task<void> UpgradeChangedBundles(DownloadingCallback onDownloading,
                                                    FinishedCallback onDownloadFinished,
                                                    ErrorCallback errorCallback,
                                                    Engine::CancellationToken token = {});
    // One bundle after the other, at most MaxDownloadTryCount attempts each (download and
    // extraction), each failure followed by a wait until the network is reachable. The
    // token ends those waits (the task is then canceled).
    static Engine::Task<void> UpgradeBundles(BundleMap bundles, DownloadingCallback onDownloading,
                                             FinishedCallback onDownloadFinished, ErrorCallback errorCallback,
                                             Engine::CancellationToken token = {});
    // One download attempt into the cache (size and CRC checked); whether it succeeded.
    static Engine::Task<bool> UpgradeBundle(std::shared_ptr<BundleData> bundleData, ProgressHandle handle,
                                            ErrorCallback errorCallback);
    static Engine::Task<RetrieveResult> ExtractBundleAsync(std::shared_ptr<BundleData> bundle);

    // ---- lookups on the merged manifest ----
    static std::string GetAssetPath(std::string_view addressableName);
    static std::shared_ptr<const BundleName> GetBundleName(std::string_view addressableName);
    static std::shared_ptr<SpriteInfo> GetSpriteInfo(std::string_view addressableName);
    static bool IsAtlasSprite(std::string_view addressableName, std::shared_ptr<SpriteInfo>& spriteInfo);
    static std::shared_ptr<BundleData> GetBundleData(std::string_view addressableName);
    static std::vector<std::string> GetBundleGroups(std::string_view addressableName);
    static std::string GetAtlasPath(std::string_view atlasName);
    static std::string GetBundleHash(std::string_view bundleName);
    static Engine::Hash128 GetHash128(std::string_view bundleName);
    static uint32_t GetCrc32(std::string_view bundleName);
    static int64_t GetBundleSize(std::string_view bundleName);
    static std::vector<std::string> GetBundleDependencies(std::string_view bundleName);
    static bool IsInternalBundle(std::string_view bundleName);
    static void GetBundleAssets(std::string_view bundleName, std::vector<std::string>& assets);
    // `filter` is required (std::invalid_argument otherwise).
    static void GetBundleAssets(std::string_view bundleName, std::vector<std::string>& assets,
                                const std::function<bool(const std::string&)>& filter);
    static void GetBundleAssets(std::string_view bundleName, std::set<std::string>& assets);
    static std::string ConvertEditorPathToBundleName(std::string_view editorPath);
    static const std::string& UsingVariant();
    static void SetUsingVariant(std::string value);

    // ---- loading and unloading ----
    static std::shared_ptr<Bundle> FindBundle(const std::string& bundleName);
    static std::shared_ptr<Bundle> LoadBundle(const std::string& bundleName, bool isRoot);
    static std::shared_ptr<Bundle> LoadBundleAsync(const std::string& bundleName, bool isRoot);
    static std::shared_ptr<Bundle> LoadBundle(const std::string& bundleName, bool async, bool isRoot);
    static bool IsInDependenciesLoadingChain(const std::string& bundleName);
    static void UnloadAssetBundle(const std::string& bundleName);
    static void UnloadAllBundles(bool unloadAllLoadedObjects);
    // Disposes (with their objects) the done handles not marked since the last sweep.
    static void Sweep();
    // The asset manager's immediate collection: unused asset handles are released and,
    // when nothing is loading, the bundles no live handle reaches are swept.
    static void UnloadUnusedBundles();
    // Number of handles in the table.
    static size_t BundleCount();

    // Back to the state of process start: handles disposed with their objects, an empty
    // merged manifest and package table, no handle table (the host's shutdown, tests).
    static void ReleaseForTests();

private:
    static void InstallServices();
    static void ConstructVariantAddressableNames(const std::string& variant);
};

}  // namespace Qvn::ResourceManagement
