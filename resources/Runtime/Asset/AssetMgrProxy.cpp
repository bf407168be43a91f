/*
 * Puts the bundle manager behind the asset manager's interface and runs the periodic clean-up of
 * handles and bundles. Creating a handle resolves its path to a bundle and sets a shared modified
 * flag, and that flag is what lets a later pass sweep. A pass runs the update hook, updates the
 * resource manager, disposes finished handles without references, then marks and sweeps bundles if
 * nothing is still loading. The binding component feeds this by unloading the references it
 * counted when its object goes.
 */
#include "resources/Runtime/Asset/AssetMgrProxy.hpp"

#include "common/Runtime/Collection/ListPool.hpp"
#include "engine/Time.hpp"
#include "resources/Runtime/Asset/AssetManager.hpp"
#include "resources/Runtime/Asset/ResourceMgr.hpp"
#include "resources/Runtime/Bundle/BundleManager.hpp"
#include "resources/Runtime/Bundle/BundleSource.hpp"
#include "resources/Runtime/Streaming/StreamingManager.hpp"

namespace Qvn::ResourceManagement {

// ---- AssetMgrImpl_AB ------------------------------------------------------------------------

Engine::Task<void> AssetMgrImpl_AB::Initialize() { return BundleManager::Initialize(); }

Engine::Task<void> AssetMgrImpl_AB::UsePackageManifest() { return BundleManager::UsePackageManifest(); }

Engine::Task<void> AssetMgrImpl_AB::PullManifest(std::vector<UpdateType> updateTypes) {
    auto pull = BundleManager::PullAndMergeBundleManifest(std::move(updateTypes));
    co_await pull;
}

int64_t AssetMgrImpl_AB::GetChangedSize() { return BundleManager::GetChangedBundleSize(); }

Engine::Task<void> AssetMgrImpl_AB::UpdateChanges(DownloadingCallback onDownloading,
                                                  FinishedCallback onFinished, RetrieveErrorHandler error) {
    auto upgrade = BundleManager::UpgradeChangedBundles(std::move(onDownloading), std::move(onFinished),
                                                        std::move(error));
    co_await upgrade;
    // Waits for the upgrade to finish, so expired cache files are not cleared while bundles are
    // still being fetched.
    auto clear = BundleSourceMgr::ClearExpiredCacheFiles();
    co_await clear;
}

// A path without a bundle record is false in both modes. A known path is true at once unless
// localExist is set; then its bundle must also be in the package or the cache under the hash the
// manager gives for it.
bool AssetMgrImpl_AB::Exists(const std::string& path, bool localExist) {
    auto record = BundleManager::GetBundleName(path);
    if (!record) return false;
    if (!localExist) return true;
    return BundleManager::IsBundleInPackOrCached(record->bundleName,
                                                 BundleManager::GetBundleHash(record->bundleName));
}

// The bundle, the sprite and the handle all go by the resolved path, not the requested one. A path
// without a bundle record still gets a handle, with an empty bundle name.
std::shared_ptr<Asset> AssetMgrImpl_AB::CreateAsset(const std::string& requested,
                                                    const AssetTypeInfo& requestedType, bool async) {
    const std::string path = BundleManager::GetAssetPath(requested);
    auto record = BundleManager::GetBundleName(path);
    auto sprite = BundleManager::GetSpriteInfo(path);
    AssetTypeInfo type = requestedType;
    // An image packed into an atlas loads as its sprite; the facade hands out its texture.
    if (sprite && !sprite->spriteName.empty() && type == AssetTypeInfo::Texture())
        type = AssetTypeInfo::SpriteType();
    std::string bundle = record ? record->bundleName : std::string();
    std::shared_ptr<Asset> handle;
    if (async)
        handle = std::make_shared<PackageAssetAsync>(path, std::move(bundle), type);
    else
        handle = std::make_shared<PackageAsset>(path, std::move(bundle), type);
    // Without this flag SweepAssets returns early, and the new handle would not be collected after
    // its references are gone.
    AssetCollectUtility::SetAssetModified(true);
    return handle;
}

std::shared_ptr<Asset> AssetMgrImpl_AB::CreateSceneAsset(const std::string& requested,
                                                         Engine::LoadSceneMode mode) {
    const std::string path = BundleManager::GetAssetPath(requested);
    auto record = BundleManager::GetBundleName(path);
    auto handle =
        std::make_shared<ScenePackageAssetAsync>(path, record ? record->bundleName : std::string(), mode);
    AssetCollectUtility::SetAssetModified(true);
    return handle;
}

// ---- AssetMgrProxy --------------------------------------------------------------------------

namespace {
int64_t g_ManagedCollects = 0;
}

std::function<void()>& AssetMgrProxy::OnUpdate() { return ResourceMgr::OnUpdate(); }

// Returned by reference so that a caller installs the step by assigning to it.
std::function<void(int64_t)>& AssetMgrProxy::ManagedCollect() {
    static std::function<void(int64_t)> collect;
    return collect;
}

int64_t AssetMgrProxy::ManagedCollectCount() { return g_ManagedCollects; }

void AssetMgrProxy::Update() { Pass(false); }

void AssetMgrProxy::UpdateImmediate() {
    // Opens both gates of SweepAssets: the flag is set and the timer already stands at the full
    // interval, so the next addition of frame time passes the test. A load in progress still holds
    // back the bundle sweep.
    AssetCollectUtility::SetAssetModified(true);
    m_MarkSweepTimer = MarkSweepInterval;
    Pass(true);
}

void AssetMgrProxy::Pass(bool immediate) {
    if (auto& hook = OnUpdate()) hook();
    if (immediate)
        ResourceMgr::UpdateImmediate();
    else
        ResourceMgr::Update();
    // Comes after the resource manager's update, so a handle whose last reference went there is
    // released in this same pass.
    if (SweepAssets()) {
        GCMark();
        GCSweep();
    }
    UpdateManagedGCTimer();
}

void AssetMgrProxy::OnDestroy() { AssetManager::DeInitialize(); }

void AssetMgrProxy::OnApplicationPause(bool paused) {
    // Coming back from a pause does nothing here.
    if (paused && StreamingManager::IsGroupsInit()) StreamingManager::OnApplicationPause();
}

void AssetMgrProxy::OnApplicationQuit() {
    if (StreamingManager::IsGroupsInit()) StreamingManager::OnApplicationQuit();
}

// Returns true only when a sweep ran and found no unfinished handle, which is the caller's sign to
// mark and sweep bundles. Time counts only while the modified flag is set: with frames of 0.5 s,
// the fourth such frame brings the timer to 2 and sweeps.
bool AssetMgrProxy::SweepAssets() {
    if (!AssetCollectUtility::AssetModified()) return false;
    m_MarkSweepTimer += Engine::Time::DeltaTime();
    if (m_MarkSweepTimer < MarkSweepInterval) return false;
    m_MarkSweepTimer = 0;
    bool pending = false;
    auto released = Utility::ListPool<std::string>::Get();
    auto& assets = AssetManager::MutableAssets();
    for (auto& [key, handle] : assets) {
        if (!handle->isDone()) {
            // An unfinished handle is kept even with no references, and it blocks the bundle sweep
            // for this round. The modified flag then stays set, so another try follows after a
            // further interval.
            pending = true;
            continue;
        }
        if (handle->references > 0) continue;
        handle->Dispose();
        // Keys are gathered and erased after the loop, because erasing here would invalidate the
        // iterator the loop stands on.
        released->push_back(key);
    }
    for (const auto& key : *released) assets.erase(key);
    Utility::ListPool<std::string>::Release(std::move(released));
    return !pending;
}

void AssetMgrProxy::GCMark() {
    // Released handles have already left the table, so only the remaining ones mark.
    for (auto& [key, handle] : AssetManager::MutableAssets()) handle->GCMark();
}

void AssetMgrProxy::GCSweep() {
    BundleManager::Sweep();
    // Cleared only after a full mark and sweep; from here the sweep timer rests until something
    // sets the flag again.
    AssetCollectUtility::SetAssetModified(false);
}

void AssetMgrProxy::UpdateManagedGCTimer() {
    m_ManagedGCTimer += Engine::Time::DeltaTime();
    // Exactly 60 s does not fire yet, unlike the sweep timer, which fires on reaching its
    // interval. The step is counted even when no collector is installed.
    if (m_ManagedGCTimer <= ManagedGCInterval) return;
    m_ManagedGCTimer = 0;
    ++g_ManagedCollects;
    if (auto& collect = ManagedCollect()) collect(ManagedGCSliceNanoseconds);
}

// ---- AssetBinding ---------------------------------------------------------------------------

AssetBinding::~AssetBinding() {
    // An object that never became active gets no OnDestroy; its references still go back.
    ReleaseAll();
}

void AssetBinding::BindAsset(const std::shared_ptr<Asset>& asset) {
    if (asset) ++m_AssetBindings[asset];
}

// A path for which no handle is found records nothing, since the overload skips null.
void AssetBinding::BindAsset(const std::string& assetPath) { BindAsset(AssetManager::FindAsset(assetPath)); }

int32_t AssetBinding::Count(const std::shared_ptr<Asset>& asset) const {
    auto it = m_AssetBindings.find(asset);
    return it == m_AssetBindings.end() ? 0 : it->second;
}

void AssetBinding::ReleaseAll() {
    // The table is emptied before the first unload, so a nested or second call, such as the
    // destructor's after OnDestroy, finds nothing to give back twice. A handle bound three times
    // is unloaded three times.
    auto held = std::move(m_AssetBindings);
    m_AssetBindings.clear();
    for (auto& [handle, count] : held)
        for (int32_t i = 0; i < count; ++i) AssetManager::Unload(handle);
}

}  // namespace Qvn::ResourceManagement
