/*
 * Keeps one process-wide table from asset path to handle and routes loads, unloads, updates and
 * scene changes through it. A load resolves the path, reuses the handle in the table or has the
 * implementation create and initialise one, then adds a reference for the caller. Unloading lowers
 * that count and leaves the handle in the table, so a later load can pick it up again until the
 * proxy's sweep takes it. Updates run in a fixed order: remote manifest, changed bundles unloaded,
 * download, and the manifest saved if nothing failed. Initialize connects the bundle-replaced
 * event, the proxy and the asset root before the implementation starts.
 */
#include "resources/Runtime/Asset/AssetManager.hpp"

#include <algorithm>
#include <vector>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Bundle/AssetBundle.hpp"
#include "engine/Loop.hpp"
#include "engine/MainThread.hpp"
#include "engine/SceneObject.hpp"
#include "engine/Text/StringCompare.hpp"
#include "engine/UI/Material.hpp"
#include "engine/UI/Renderer.hpp"
#include "resources/Runtime/Asset/AssetMgrProxy.hpp"
#include "resources/Runtime/Asset/SpriteAtlasLoader.hpp"
#include "resources/Runtime/Bundle/BundleManager.hpp"
#include "resources/Runtime/Bundle/BundleSource.hpp"
#include "resources/Runtime/Settings/ResourceSettings.hpp"
#include "resources/Runtime/Utility/BundleUtility.hpp"

namespace Qvn::ResourceManagement {

namespace {

// The state shared by the static methods. The proxy is held weakly because its scene object owns
// it, so this reference can expire. rootPath without a value means that the settings decide, and
// replacedHandle stays 0 until the bundle-replaced handler has been added.
struct State {
    std::shared_ptr<IAssetMgrImpl> impl;
    std::optional<std::string> rootPath;
    std::weak_ptr<Engine::Component> proxy;
    AssetManager::AssetMap assets;
    std::set<std::string> unloadingScenes;
    AssetManager::GenericLoadHook genericLoad;
    AssetManager::GenericOnLoadedHook genericOnLoaded;
    Engine::EventHandle replacedHandle = 0;
};

// Built on first call, so code that runs during static initialisation elsewhere can already use
// it.
State& S() {
    static State s;
    return s;
}

}  // namespace

Engine::Event<const std::vector<UpdateType>&>& AssetManager::ManifestPulled() {
    static Engine::Event<const std::vector<UpdateType>&> e;
    return e;
}
AssetManager::GenericLoadHook& AssetManager::GenericLoad() { return S().genericLoad; }
AssetManager::GenericOnLoadedHook& AssetManager::GenericOnLoaded() { return S().genericOnLoaded; }

IAssetMgrImpl& AssetManager::Impl() {
    if (!S().impl) S().impl = std::make_shared<AssetMgrImpl_AB>();
    return *S().impl;
}
// Passing null drops the current implementation, and the next Impl() call builds the bundle-backed
// one again.
void AssetManager::SetImplForTests(std::shared_ptr<IAssetMgrImpl> impl) { S().impl = std::move(impl); }

// Returns a pointer the caller must not keep: the proxy dies with its scene object, and a later
// call then builds a new pair. The cast holds because the weak reference is set in this method
// alone, from an AssetMgrProxy.
AssetMgrProxy* AssetManager::Proxy() {
    if (auto live = S().proxy.lock(); Engine::IsAlive(live)) return static_cast<AssetMgrProxy*>(live.get());
    if (!Engine::Loop::Current()) return nullptr;
    auto holder = Engine::SceneObject::Create("Assets");
    if (!holder) return nullptr;
    // Without this, loading another scene would destroy the holder and the sweeping proxy with it.
    Engine::DontDestroyOnLoad(holder.get());
    auto* proxy = holder->AddComponent<AssetMgrProxy>();
    S().proxy = Engine::Weak(static_cast<Engine::Component*>(proxy));
    return proxy;
}

Engine::Task<void> AssetManager::Initialize() {
    QVN_ASSERT_MAIN_THREAD();
    // Guards against a second handler when Initialize runs again; the handler is static and reads
    // the table at the time of the event.
    if (!S().replacedHandle)
        S().replacedHandle = BundleManager::BundlesReplaced().Add(
            [](const std::vector<std::string>& names) { ForgetBundleAssets(names); });
    Proxy();
    SpriteAtlasLoader::Init();
    PathManager::Initialize();
    // The root is looked up when the provider is called, so a root set after start-up is still
    // seen.
    BundleUtility::SetAssetRootPathProvider([] { return std::optional<std::string>(AssetRootPath()); });
    co_await Impl().Initialize();
}

void AssetManager::DeInitialize() { S().assets.clear(); }

Engine::Task<void> AssetManager::UsePackageManifest() { co_await Impl().UsePackageManifest(); }

// The list is taken by value so that the coroutine owns it across the wait and can still hand it
// to the event. A pull that throws raises no event.
Engine::Task<void> AssetManager::PullManifest(std::vector<UpdateType> updateTypes) {
    QVN_ASSERT_MAIN_THREAD();
    auto pull = Impl().PullManifest(updateTypes);
    co_await pull;
    ManifestPulled().Raise(updateTypes);
}

// With no remote source the pull is skipped and just the unloading of changed bundles takes place.
Engine::Task<void> AssetManager::OnPreUpdateChanges() {
    if (auto remote = BundleSourceMgr::Remote()) {
        auto pull = remote->PullManifest(UpdateType::UpdateInLogo);
        co_await pull;
    }
    BundleManager::UnloadChangedBundles();
}

Engine::Task<void> AssetManager::OnPostUpdateChanges() {
    auto save = BundleSourceMgr::SaveRemoteSourceManifestToCache(true);
    co_await save;
}

int64_t AssetManager::GetChangedSize() { return Impl().GetChangedSize(); }

// Ends normally even when a download fails; the caller learns of that through onFinished(false).
Engine::Task<void> AssetManager::UpdateChanges(DownloadingCallback onDownloading, FinishedCallback onFinished,
                                               RetrieveErrorHandler error) {
    QVN_ASSERT_MAIN_THREAD();
    co_await OnPreUpdateChanges();
    // A failed update must not become the cached source list: the next start would then
    // look its bundles up in versions that are not on this machine.
    auto failed = std::make_shared<bool>(false);
    // The flag is shared between this coroutine and the callback handed to the implementation. One
    // false is enough: calls with true, false, true leave it set, and the save below is skipped.
    auto finished = [failed, onFinished = std::move(onFinished)](bool success) {
        if (!success) *failed = true;
        if (onFinished) onFinished(success);
    };
    auto update = Impl().UpdateChanges(std::move(onDownloading), std::move(finished), std::move(error));
    co_await update;
    if (*failed) {
        D::Warning("[AssetManager] Update incomplete: the cached source manifest is kept");
        co_return;
    }
    auto post = OnPostUpdateChanges();
    co_await post;
}

bool AssetManager::Exists(const std::string& path, bool localExist) {
    return Impl().Exists(path, localExist);
}

// Finds or creates the handle and takes one reference on it. The type and the async flag matter
// just for a new handle; one found in the table comes back as it was first created.
std::shared_ptr<Asset> AssetManager::GetOrCreate(const std::string& path, const AssetTypeInfo& type,
                                                 bool async) {
    QVN_ASSERT_MAIN_THREAD();
    const std::string assetPath = BundleManager::GetAssetPath(path);
    auto& assets = S().assets;
    std::shared_ptr<Asset> handle;
    if (auto it = assets.find(assetPath); it != assets.end()) {
        handle = it->second;
    } else {
        // Checked on creation alone, and passed to the hook as 1 or 0 together with the path as
        // requested, not the resolved one.
        const bool available = Exists(path, true);
        if (S().genericLoad) S().genericLoad(path, type, async, available ? 1 : 0);
        handle = Impl().CreateAsset(assetPath, type, async);
        // The handle enters the table after Initialize, so one that throws here leaves no entry
        // behind, and the next load starts afresh.
        handle->Initialize();
        assets[handle->assetPath] = handle;
    }
    // A new handle goes from 0 to 1, a second load of the same asset makes it 2, and two Unload
    // calls are needed to bring it back to 0.
    handle->Load();
    return handle;
}

// Holds the handle by value, which keeps it alive over the frames of the wait. MoveNext also turns
// false on disposal, so onLoaded can receive a handle disposed in the meantime.
Engine::Task<void> AssetManager::WaitAndCallBack(std::shared_ptr<Asset> handle, LoadedCallback onLoaded) {
    while (handle->MoveNext()) co_await Engine::NextFrame();
    if (onLoaded) onLoaded(handle);
    S().genericOnLoaded.Raise(handle->assetPath);
}

std::shared_ptr<Asset> AssetManager::LoadAsset(const std::string& path, const AssetTypeInfo& type,
                                               LoadedCallback onLoaded, bool asyncMode,
                                               bool returnOnCacheHit) {
    QVN_ASSERT_MAIN_THREAD();
    auto handle = GetOrCreate(path, type, asyncMode);
    // Asynchronous loads wait by polling, except that a handle already done takes the direct path
    // below if returnOnCacheHit is set. With that flag off, a finished handle goes through the
    // polling task too.
    if (asyncMode && (!returnOnCacheHit || !handle->isDone())) {
        // Nobody awaits this wait: a failure in a callback is logged when the task ends.
        WaitAndCallBack(handle, std::move(onLoaded)).Forget();
        return handle;
    }
    // A synchronous load may get a handle that an earlier asynchronous one started, and this
    // completes it before the callback runs.
    handle->WaitForComplete();
    if (onLoaded) onLoaded(handle);
    S().genericOnLoaded.Raise(handle->assetPath);
    return handle;
}

// Takes no reference, so a caller that keeps the result relies on a count taken by a load.
std::shared_ptr<Asset> AssetManager::FindAsset(const std::string& assetName) {
    const std::string assetPath = BundleManager::GetAssetPath(assetName);
    if (assetPath.empty()) return nullptr;
    auto it = S().assets.find(assetPath);
    return it == S().assets.end() ? nullptr : it->second;
}

void AssetManager::Unload(const std::shared_ptr<Asset>& asset) {
    QVN_ASSERT_MAIN_THREAD();
    if (asset) asset->Unload();
}

// A name with no handle gives null, which the overload above ignores.
void AssetManager::Unload(const std::string& assetName) { Unload(FindAsset(assetName)); }

void AssetManager::UnloadAll() {
    QVN_ASSERT_MAIN_THREAD();
    // The table is emptied before the first Dispose, so code reached from there finds no
    // half-disposed entries. Handles are disposed whatever their count.
    auto all = std::move(S().assets);
    S().assets.clear();
    for (auto& [path, handle] : all) handle->Dispose();
}

void AssetManager::RemoveBundleAssets(const std::string& bundleName) {
    QVN_ASSERT_MAIN_THREAD();
    // Keys are gathered first and looked up again one by one, because a Dispose may change the
    // table and would invalidate a running iterator. Reference counts are not considered here.
    std::vector<std::string> keys;
    for (const auto& [key, handle] : S().assets) {
        auto record = BundleManager::GetBundleName(key);
        if (record && record->bundleName == bundleName) keys.push_back(key);
    }
    for (const auto& key : keys) {
        auto it = S().assets.find(key);
        if (it == S().assets.end()) continue;
        auto handle = it->second;
        S().assets.erase(it);
        handle->Dispose();
    }
}

void AssetManager::ForgetBundleAssets(const std::vector<std::string>& bundleNames) {
    QVN_ASSERT_MAIN_THREAD();
    const Engine::IEquals equals;
    auto named = [&](const std::string& name) {
        return std::any_of(bundleNames.begin(), bundleNames.end(),
                           [&](const std::string& n) { return equals(n, name); });
    };
    // Keeps the erased handles alive until the loop has ended, so that no Dispose runs while the
    // table is being walked.
    std::vector<std::shared_ptr<Asset>> gone;
    auto& assets = S().assets;
    for (auto it = assets.begin(); it != assets.end();) {
        if (it->second && named(it->second->bundleName)) {
            gone.push_back(it->second);
            it = assets.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& handle : gone)
        if (handle->references <= 0) handle->Dispose();
}

// Changes the shared material itself, so other renderers using it change as well.
void AssetManager::FixMaterialShader(Engine::Material* material) {
    if (!Engine::IsAlive(material) || !material->GetShader()) return;
    // Left as it is rather than with no shader at all, which would draw nothing.
    if (auto found = Engine::Shader::Find(material->GetShader()->Name()))
        material->SetShader(std::move(found));
}

void AssetManager::FixShader(Engine::SceneObject* sceneObject) {
    if (!Engine::IsAlive(sceneObject)) return;
    // The object itself whatever its state, then its active descendants.
    for (auto* renderer : sceneObject->GetComponents<Engine::MeshRenderer>())
        FixMaterialShader(renderer->SharedMaterial().get());
    for (const auto& child : sceneObject->Children())
        for (auto* renderer : child->GetComponentsInChildren<Engine::MeshRenderer>())
            FixMaterialShader(renderer->SharedMaterial().get());
}

void AssetManager::Collect() {
    if (auto* proxy = Proxy()) proxy->UpdateImmediate();
}

const AssetManager::AssetMap& AssetManager::AllAssets() { return S().assets; }
AssetManager::AssetMap& AssetManager::MutableAssets() { return S().assets; }
int32_t AssetManager::AssetCount() { return static_cast<int32_t>(S().assets.size()); }
// Counts below 0 are included, since surplus Unload calls can push a handle there.
int32_t AssetManager::UnusedAssetCount() {
    int32_t n = 0;
    for (const auto& [path, handle] : S().assets)
        if (handle->references < 1) ++n;
    return n;
}

// Waits for a running unload of the same path first, since its handle is about to lose a reference
// and be swept. If a handle is in the table afterwards, the call adds a reference and waits for
// it, and mode has no effect.
Engine::Task<void> AssetManager::LoadSceneAsync(std::string path, Engine::LoadSceneMode mode) {
    QVN_ASSERT_MAIN_THREAD();
    while (S().unloadingScenes.count(path)) co_await Engine::NextFrame();
    std::shared_ptr<Asset> handle;
    if (auto it = S().assets.find(path); it != S().assets.end()) {
        handle = it->second;
    } else {
        handle = Impl().CreateSceneAsset(path, mode);
        handle->Initialize();
        S().assets[handle->assetPath] = handle;
    }
    handle->Load();
    while (handle->MoveNext()) co_await Engine::NextFrame();
}

void AssetManager::UnloadScene(const std::string& scenePath) { UnloadSceneAsync(scenePath).Forget(); }

bool AssetManager::IsUnloadingScene(const std::string& scenePath) {
    return S().unloadingScenes.count(scenePath) > 0;
}

Engine::Task<void> AssetManager::UnloadSceneAsync(std::string scenePath) {
    QVN_ASSERT_MAIN_THREAD();
    // A scene that is not loaded ends the call here, with the handle's count untouched.
    auto* scene = Engine::SceneManager::GetSceneByName(scenePath);
    if (!scene || !scene->IsLoaded()) co_return;
    S().unloadingScenes.insert(scenePath);
    try {
        // The engine unloads a scene at once; the next frame stands for its operation.
        Engine::SceneManager::UnloadScene(scenePath);
        co_await Engine::NextFrame();
    } catch (...) {
        // A marker left behind would keep LoadSceneAsync waiting for this path without end.
        S().unloadingScenes.erase(scenePath);
        throw;
    }
    // Nothing suspends between this line and the end of Collect, so a load waiting on the marker
    // resumes after the reference is gone and the sweep has been requested.
    S().unloadingScenes.erase(scenePath);
    Unload(scenePath);
    Collect();
    // What the scene alone held went with the last shared_ptr (there is no heap to collect);
    // the engine then lets go of loaded objects nothing holds any more.
    co_await Engine::UnloadUnusedAssets();
}

std::string AssetManager::AssetRootPath() {
    // A root set at run time wins even when it is an empty string; setting it to no value returns
    // to the settings. Without settings the root is empty.
    if (S().rootPath) return *S().rootPath;
    auto settings = Settings::ProjectSettings::Get<ResourceSettings>();
    return settings ? settings->assetRootPath : std::string();
}

void AssetManager::SetAssetRootPath(std::optional<std::string> root) { S().rootPath = std::move(root); }

}  // namespace Qvn::ResourceManagement
