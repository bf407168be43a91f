#include "resources/Runtime/Bundle/BundleManager.hpp"

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <unordered_set>

#include "common/Runtime/Debug/D.hpp"
#include "engine/BundleCache/BundleCache.hpp"
#include "engine/MainThread.hpp"
#include "engine/Text/StringCompare.hpp"
#include "resources/Runtime/Asset/AssetManager.hpp"
#include "resources/Runtime/Bundle/BundleHandle.hpp"
#include "resources/Runtime/Bundle/BundleManifestDownloader.hpp"
#include "resources/Runtime/Bundle/BundleSource.hpp"
#include "resources/Runtime/Settings/ProjectSettings.hpp"
#include "resources/Runtime/Settings/ResourceSettings.hpp"
#include "resources/Runtime/Streaming/CacheWatcher.hpp"
#include "resources/Runtime/Utility/BundleUtility.hpp"

namespace Qvn::ResourceManagement {
namespace {

using ManifestPtr = std::shared_ptr<BundleManifest>;
using SourcePtr = std::shared_ptr<BundleSource>;

struct State {
    bool dynamicInitialized = false;
    ManifestPtr manifest = std::make_shared<BundleManifest>();
    // Read by workers (IsBundleInPack) while the main thread may refill it.
    std::mutex localMutex;
    std::map<std::string, std::string> localBundles;
    std::unique_ptr<std::unordered_set<std::string>> chain;
    // Ordered by name, so sweeps and unloads run in a reproducible order.
    std::unique_ptr<std::map<std::string, std::shared_ptr<Bundle>>> bundles;
};
State& S() {
    static State s;
    return s;
}

void RequireTables() {
    if (!S().bundles || !S().chain) throw std::logic_error("BundleManager used before Initialize or Reset");
}

std::shared_ptr<BundleData> DataOf(std::string_view bundleName) {
    return S().manifest->GetBundleData(bundleName);
}

template <class Add>
void CollectBundleAssets(std::string_view bundleName, Add add) {
    const Engine::IEquals equals;
    for (const auto& [path, name] : S().manifest->Names())
        if (name && equals(name->bundleName, bundleName)) add(std::string(path));
}

// Runs `change` on the merged manifest; bundles whose hash it changed or dropped lose their
// loaded handles (objects already taken from them stay usable) and are announced, so no load
// after a manifest change reads a bundle of the previous version.
template <class Change>
void ChangeMerged(Change change) {
    std::map<std::string, std::string> before;
    for (const auto& [name, data] : S().manifest->Datas())
        if (data) before.emplace(name, data->bundleHash);
    change();
    std::vector<std::string> replaced;
    for (const auto& [name, hash] : before)
        if (BundleManager::GetBundleHash(name) != hash) replaced.push_back(name);
    if (replaced.empty()) return;
    if (S().bundles)
        for (const auto& name : replaced) BundleManager::UnloadAssetBundle(name);
    BundleManager::BundlesReplaced().Raise(replaced);
}

}  // namespace

Engine::Event<const std::vector<std::string>&>& BundleManager::BundlesReplaced() {
    static Engine::Event<const std::vector<std::string>&> e;
    return e;
}

bool BundleManager::IsDynamicBundleInitialized() { return S().dynamicInitialized; }
void BundleManager::SetIsDynamicBundleInitialized(bool value) { S().dynamicInitialized = value; }

const std::shared_ptr<BundleManifest>& BundleManager::Manifest() { return S().manifest; }
const BundleManifest::DataMap& BundleManager::Datas() { return S().manifest->Datas(); }

std::map<std::string, std::string> BundleManager::LocalBundles() {
    std::lock_guard lock(S().localMutex);
    return S().localBundles;
}

// ---- start-up and manifests ----------------------------------------------------------------

void BundleManager::InstallServices() {
    BundleUtility::SetBundleHashLookup([](std::string_view name) { return GetBundleHash(name); });
    BundleSourceMgr::Services services;
    services.requestManifest = [](const std::string& name, const std::string& version) {
        return PullBundleManifest(name, version);
    };
    services.deleteSource = [](const std::string& name) { BundleManifestDownloader::Delete(name); };
    services.deleteVersion = [](const std::string& name, const std::string& version) {
        BundleManifestDownloader::Delete(name, version);
    };
    services.isAllBundlesInPackOrCached = [](const BundleSource& source) {
        return IsAllBundlesInPackOrCached(&source);
    };
    BundleSourceMgr::SetServices(std::move(services));
}

Engine::Task<void> BundleManager::Initialize() {
    QVN_ASSERT_MAIN_THREAD();
    InstallServices();
    CacheWatcher::Start(false).Forget();
    SetCacheExpirationDelay();
    Reset();
    co_await BundleSourceMgr::Init();
    co_await UseCachedManifest();
}

void BundleManager::SetCacheExpirationDelay() {
    try {
        auto settings = Settings::ProjectSettings::Get<ResourceSettings>();
        if (!settings) throw std::runtime_error("no resource settings");
        // 64-bit: a delay of many days must not wrap into a negative one.
        const int64_t seconds = static_cast<int64_t>(settings->cacheExpirationDelay) * 86400;
        if (!Engine::BundleCache::SetExpirationDelaySeconds(seconds))
            throw std::invalid_argument(
                "invalid expiration delay: " + std::to_string(settings->cacheExpirationDelay) + " days");
    } catch (const std::exception& e) {
        D::Error("SetCacheExpirationDelay failed: " + std::string(e.what()));
    }
}

void BundleManager::Reset() {
    QVN_ASSERT_MAIN_THREAD();
    S().chain = std::make_unique<std::unordered_set<std::string>>();
    if (!S().bundles) S().bundles = std::make_unique<std::map<std::string, std::shared_ptr<Bundle>>>();
}

Engine::Task<void> BundleManager::UsePackageManifest() {
    auto local = co_await ReadLocalBundleManifests();
    ChangeMerged([&] { S().manifest = local; });
}

Engine::Task<void> BundleManager::UseCachedManifest() {
    auto localTask = ReadLocalBundleManifests();
    auto cachedTask = ReadCachedBundleManifests();
    auto local = co_await localTask;
    auto cached = co_await cachedTask;
    local->Merge(cached.get());
    ChangeMerged([&] { S().manifest = local; });
}

Engine::Task<ManifestPtr> BundleManager::ReadLocalBundleManifests() {
    std::vector<Engine::Task<ManifestPtr>> pulls;
    if (auto local = BundleSourceMgr::Local())
        for (const auto& s : local->sources)
            if (s && s->autoLoad) pulls.push_back(PullBundleManifest(s->name, ""));
    auto results = co_await Engine::WhenAll(std::move(pulls));
    auto merged = std::make_shared<BundleManifest>();
    for (const auto& m : results)
        if (m) merged->Merge(m.get());
    std::map<std::string, std::string> table;
    for (const auto& [name, data] : merged->Datas())
        if (data) table[std::string(name)] = data->bundleHash;
    {
        std::lock_guard lock(S().localMutex);
        S().localBundles = std::move(table);
    }
    co_return merged;
}

Engine::Task<ManifestPtr> BundleManager::ReadCachedBundleManifests() {
    std::vector<SourcePtr> remembered;
    std::vector<Engine::Task<void>> pulls;
    if (auto cached = BundleSourceMgr::Cached()) {
        for (const auto& s : cached->sources) {
            if (!s || s->update_type == UpdateType::UpdateOnDemand) continue;
            pulls.push_back(s->PullBundleManifest());
            remembered.push_back(s);
        }
    }
    co_await Engine::WhenAll(std::move(pulls));
    auto merged = std::make_shared<BundleManifest>();
    MergeBundleManifest(merged.get(), remembered);
    co_return merged;
}

Engine::Task<ManifestPtr> BundleManager::PullBundleManifest(std::string manifestName, std::string version) {
    auto request = BundleManifestRequest::Get(std::move(manifestName), std::move(version));
    auto operation = request->Send();
    auto done = operation->AsTask();
    co_return co_await done;
}

Engine::Task<ManifestPtr> BundleManager::PullBundleManifest(
    std::vector<std::pair<std::string, std::string>> sourceToVersion) {
    std::vector<Engine::Task<ManifestPtr>> pulls;
    for (auto& [name, version] : sourceToVersion) pulls.push_back(PullBundleManifest(name, version));
    auto results = co_await Engine::WhenAll(std::move(pulls));
    auto merged = std::make_shared<BundleManifest>();
    BundleManifest::MergeInVersionOrder(*merged, std::move(results));
    co_return merged;
}

Engine::Task<void> BundleManager::PullAndMergeBundleManifest(std::vector<UpdateType> updateTypes) {
    QVN_ASSERT_MAIN_THREAD();
    auto remote = BundleSourceMgr::Remote();
    if (!remote) throw std::logic_error("No remote source manifest to pull");
    std::vector<Engine::Task<void>> pulls;
    for (UpdateType type : updateTypes) pulls.push_back(remote->PullManifest(type));
    co_await Engine::WhenAll(std::move(pulls));

    auto cached = BundleSourceMgr::Cached();
    std::vector<SourcePtr> toMerge;
    for (const auto& s : remote->sources) {
        if (!s || std::find(updateTypes.begin(), updateTypes.end(), s->update_type) == updateTypes.end())
            continue;
        const bool gated =
            s->update_type == UpdateType::UpdateInLogo || s->update_type == UpdateType::UpdateInGame;
        if (gated && !IsAllBundlesInPackOrCached(s.get())) {
            // Not complete yet: the last complete version of the same kind, or nothing.
            auto c = cached ? cached->Get(s->name) : nullptr;
            if (c && c->update_type == s->update_type && IsAllBundlesInPackOrCached(c.get()))
                toMerge.push_back(c);
            continue;
        }
        toMerge.push_back(s);
    }
    MergeBundleManifest(toMerge);
}

void BundleManager::MergeBundleManifest(const BundleManifest* manifest) {
    ChangeMerged([&] { S().manifest->Merge(manifest); });
}

void BundleManager::MergeBundleManifest(const std::vector<SourcePtr>& sources) {
    QVN_ASSERT_MAIN_THREAD();
    ChangeMerged([&] { MergeBundleManifest(S().manifest.get(), sources); });
}

void BundleManager::MergeBundleManifest(BundleManifest* bundleManifest,
                                        const std::vector<SourcePtr>& sources) {
    QVN_ASSERT_MAIN_THREAD();
    if (!bundleManifest || sources.empty()) return;
    std::vector<ManifestPtr> manifests;
    for (const auto& s : sources)
        if (s && s->manifests) manifests.insert(manifests.end(), s->manifests->begin(), s->manifests->end());
    BundleManifest::MergeInVersionOrder(*bundleManifest, std::move(manifests));
}

// ---- in the package or the download cache ------------------------------------------------

bool BundleManager::IsBundleInPack(std::string_view bundleName, std::string_view bundleHash) {
    std::lock_guard lock(S().localMutex);
    auto it = S().localBundles.find(std::string(bundleName));
    return it != S().localBundles.end() && it->second == bundleHash;
}

bool BundleManager::IsBundleInPackOrCached(std::string_view bundleName, std::string_view bundleHash) {
    return IsBundleInPack(bundleName, bundleHash) || CacheWatcher::IsVersionCached(bundleHash);
}

bool BundleManager::IsAllBundlesInPackOrCached(const BundleManifest::DataMap& bundleDatas) {
    for (const auto& [name, data] : bundleDatas)
        if (!data || !IsBundleInPackOrCached(name, data->bundleHash)) return false;
    return true;
}

bool BundleManager::IsAllBundlesInPackOrCached(const BundleManifest* manifest) {
    return manifest && IsAllBundlesInPackOrCached(manifest->Datas());
}

bool BundleManager::IsAllBundlesInPackOrCached(const BundleSource* bundleSource) {
    if (!bundleSource || !bundleSource->manifests || bundleSource->manifests->empty()) return false;
    for (const auto& m : *bundleSource->manifests)
        if (!IsAllBundlesInPackOrCached(m.get())) return false;
    return true;
}

// ---- lookups ------------------------------------------------------------------------------

std::string BundleManager::GetAssetPath(std::string_view addressableName) {
    return S().manifest->GetAssetPath(addressableName);
}

std::shared_ptr<const BundleName> BundleManager::GetBundleName(std::string_view addressableName) {
    return S().manifest->GetBundleName(GetAssetPath(addressableName));
}

std::shared_ptr<SpriteInfo> BundleManager::GetSpriteInfo(std::string_view addressableName) {
    return S().manifest->GetSpriteInfo(GetAssetPath(addressableName));
}

bool BundleManager::IsAtlasSprite(std::string_view addressableName, std::shared_ptr<SpriteInfo>& spriteInfo) {
    spriteInfo = GetSpriteInfo(addressableName);
    return spriteInfo && !spriteInfo->atlasPath.empty();
}

std::shared_ptr<BundleData> BundleManager::GetBundleData(std::string_view addressableName) {
    auto name = GetBundleName(addressableName);
    return name ? DataOf(name->bundleName) : nullptr;
}

std::vector<std::string> BundleManager::GetBundleGroups(std::string_view addressableName) {
    auto data = GetBundleData(addressableName);
    return data ? data->Groups() : std::vector<std::string>{};
}

std::string BundleManager::GetAtlasPath(std::string_view atlasName) {
    return S().manifest->GetAtlasPath(atlasName);
}

std::string BundleManager::GetBundleHash(std::string_view bundleName) {
    auto data = DataOf(bundleName);
    return data ? data->bundleHash : std::string();
}

Engine::Hash128 BundleManager::GetHash128(std::string_view bundleName) {
    auto data = DataOf(bundleName);
    return data ? data->bundleHash128() : Engine::Hash128{};
}

uint32_t BundleManager::GetCrc32(std::string_view bundleName) {
    auto data = DataOf(bundleName);
    return data ? data->bundleCrc : 0;
}

int64_t BundleManager::GetBundleSize(std::string_view bundleName) {
    auto data = DataOf(bundleName);
    return data ? data->bundleSize : 0;
}

std::vector<std::string> BundleManager::GetBundleDependencies(std::string_view bundleName) {
    auto data = DataOf(bundleName);
    return data ? data->bundleDependencies.ToVector() : std::vector<std::string>{};
}

bool BundleManager::IsInternalBundle(std::string_view bundleName) {
    auto data = DataOf(bundleName);
    return data && data->bundleInPack;
}

void BundleManager::GetBundleAssets(std::string_view bundleName, std::vector<std::string>& assets) {
    CollectBundleAssets(bundleName, [&](const std::string& path) { assets.push_back(path); });
}

void BundleManager::GetBundleAssets(std::string_view bundleName, std::vector<std::string>& assets,
                                    const std::function<bool(const std::string&)>& filter) {
    if (!filter) throw std::invalid_argument("filter");
    CollectBundleAssets(bundleName, [&](const std::string& path) {
        if (filter(path)) assets.push_back(path);
    });
}

void BundleManager::GetBundleAssets(std::string_view bundleName, std::set<std::string>& assets) {
    CollectBundleAssets(bundleName, [&](const std::string& path) { assets.insert(path); });
}

std::string BundleManager::ConvertEditorPathToBundleName(std::string_view editorPath) {
    std::string out;
    out.reserve(256);
    if (!Engine::StartsWithOrdinalIgnoreCase(editorPath, "assets")) out.append("assets.");
    for (char c : editorPath) out.push_back(c == '/' ? '.' : c);
    out.append(".ab");
    return out;
}

const std::string& BundleManager::UsingVariant() { return BundleManifest::AddressGroup(); }

void BundleManager::SetUsingVariant(std::string value) {
    QVN_ASSERT_MAIN_THREAD();
    if (value == BundleManifest::AddressGroup()) return;
    BundleManifest::SetAddressGroup(value);
    ConstructVariantAddressableNames(value);
}

// Address lookups read the group at each call: nothing to rebuild.
void BundleManager::ConstructVariantAddressableNames(const std::string&) {}

// ---- loading and unloading ----------------------------------------------------------------

std::shared_ptr<Bundle> BundleManager::FindBundle(const std::string& bundleName) {
    if (!S().bundles) return nullptr;
    auto it = S().bundles->find(bundleName);
    return it == S().bundles->end() ? nullptr : it->second;
}

std::shared_ptr<Bundle> BundleManager::LoadBundle(const std::string& bundleName, bool isRoot) {
    QVN_ASSERT_MAIN_THREAD();
    return LoadBundle(bundleName, false, isRoot);
}

std::shared_ptr<Bundle> BundleManager::LoadBundleAsync(const std::string& bundleName, bool isRoot) {
    return LoadBundle(bundleName, true, isRoot);
}

std::shared_ptr<Bundle> BundleManager::LoadBundle(const std::string& bundleName, bool async, bool isRoot) {
    QVN_ASSERT_MAIN_THREAD();
    RequireTables();
    if (isRoot) S().chain->clear();
    S().chain->insert(bundleName);
    std::shared_ptr<Bundle> handle = FindBundle(bundleName);
    if (!handle) {
        const bool internal = IsInternalBundle(bundleName);
        if (async)
            handle = internal ? std::shared_ptr<Bundle>(std::make_shared<BundleInternalAsync>(bundleName))
                              : std::make_shared<BundleAsync>(bundleName);
        else
            handle = internal ? std::make_shared<BundleInternal>(bundleName)
                              : std::make_shared<Bundle>(bundleName);
        // In the table before its dependencies are walked, so a cycle finds it.
        (*S().bundles)[bundleName] = handle;
        handle->Initialize();
    } else if (!async && !handle->isDone()) {
        handle->WaitForComplete();
    }
    handle->Load();
    return handle;
}

bool BundleManager::IsInDependenciesLoadingChain(const std::string& bundleName) {
    return S().chain && S().chain->count(bundleName) > 0;
}

void BundleManager::UnloadAssetBundle(const std::string& bundleName) {
    QVN_ASSERT_MAIN_THREAD();
    auto handle = FindBundle(bundleName);
    if (!handle) return;
    handle->Dispose(false);
    S().bundles->erase(bundleName);
}

void BundleManager::UnloadAllBundles(bool unloadAllLoadedObjects) {
    QVN_ASSERT_MAIN_THREAD();
    if (!S().bundles) return;
    // Disposing runs no loads, but take the table first so nothing can change it mid-walk.
    auto table = std::move(*S().bundles);
    S().bundles->clear();
    for (auto& [name, handle] : table) handle->Dispose(unloadAllLoadedObjects);
}

void BundleManager::UnloadUnusedBundles() {
    QVN_ASSERT_MAIN_THREAD();
    AssetManager::Collect();
}

void BundleManager::Sweep() {
    QVN_ASSERT_MAIN_THREAD();
    if (!S().bundles) return;
    std::vector<std::shared_ptr<Bundle>> unused;
    for (auto& [name, handle] : *S().bundles) {
        if (!handle->isDone()) continue;
        if (handle->markAlive) {
            handle->markAlive = false;
            continue;
        }
        unused.push_back(handle);
    }
    for (auto& handle : unused) {
        handle->Dispose(true);
        S().bundles->erase(handle->name);
    }
}

size_t BundleManager::BundleCount() { return S().bundles ? S().bundles->size() : 0; }

void BundleManager::ReleaseForTests() {
    QVN_ASSERT_MAIN_THREAD();
    UnloadAllBundles(true);
    S().bundles.reset();
    S().chain.reset();
    S().manifest = std::make_shared<BundleManifest>();
    std::lock_guard lock(S().localMutex);
    S().localBundles.clear();
}

}  // namespace Qvn::ResourceManagement
