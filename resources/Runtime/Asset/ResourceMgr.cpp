/*
 * Starts the asset system, loads assets by path and records which owner holds which references. A
 * load takes a reference on a handle, and BindAsset enters that handle under an owner in one of
 * two tables, by instance id for engine objects or by weak reference for plain ones. Update runs a
 * timed sweep that finds owners that have gone and gives back their counts through
 * AssetManager::Unload; UnloadAssets does the same at once for one owner. The tables, named
 * owners, sweep timer and default sprite live in a single process-wide State. Init installs the
 * loaders and callbacks that other subsystems call, so it has to finish before they depend on
 * them.
 */
#include "resources/Runtime/Asset/ResourceMgr.hpp"

#include "common/Runtime/Collection/ListPool.hpp"
#include "common/Runtime/Timer/WeakRef.hpp"
#include "engine/Bundle/AssetObjects.hpp"
#include "engine/ComponentFields.hpp"
#include "engine/Log.hpp"
#include "engine/MainThread.hpp"
#include "engine/Time.hpp"
#include "engine/UI/Material.hpp"
#include "resources/Runtime/Asset/ImageLoadSession.hpp"
#include "resources/Runtime/Asset/InstantiateMgr.hpp"
#include "resources/Runtime/Asset/MultipleSprite.hpp"
#include "resources/Runtime/Asset/TextAssetExtract.hpp"
#include "resources/Runtime/Bundle/BundleManager.hpp"
#include "resources/Runtime/Bundle/BundleManifestDownloader.hpp"
#include "resources/Runtime/Settings/ProjectSettings.hpp"
#include "resources/Runtime/Settings/ResourceSettings.hpp"
#include "resources/Runtime/Settings/SettingsAssetTypes.hpp"
#include "resources/Runtime/Streaming/StreamingGroup.hpp"
#include "resources/Runtime/TextAssetExtractor.hpp"

namespace Qvn {

using namespace ResourceManagement;

namespace {

using CountMap = std::unordered_map<std::shared_ptr<Asset>, int32_t>;
using CountPool = Utility::DictionaryPool<std::shared_ptr<Asset>, int32_t>;

// One engine object's row in the binding table. The weak pointer keeps a binding from prolonging
// its owner's life, and `assets` stays null until the first bind, which is how BindAsset
// recognises a new row.
struct EngineOwner {
    std::weak_ptr<Engine::Object> owner;
    std::shared_ptr<CountMap> assets;
};

// One plain object's row. Both members come from pools and go back there in UnloadWeakRefAssets.
struct WeakOwner {
    std::shared_ptr<WeakRef> ref;
    std::shared_ptr<CountMap> assets;
};

// All mutable state of the resource manager, reached through S().
struct State {
    bool initialized = false;
    // Keyed by instance id (never reused), so a freed owner cannot alias a new one.
    std::map<int64_t, EngineOwner> bindings;
    // Plain objects have no instance id to key on, so rows are found by a linear search comparing
    // addresses.
    std::vector<WeakOwner> weakBindings;
    // The strong references that keep named owners alive. Their bindings are only weak, so without
    // this map a named owner that nobody else holds would be swept as gone.
    std::map<std::string, std::shared_ptr<void>> nameToOwner;
    // Seconds of frame time gathered by NeedUpdate towards the next sweep.
    float intervalTimer = 0;
    // What the BindAsset overloads without a useComponentScript argument pass on.
    bool bindSceneObjectByComponent = false;
    std::shared_ptr<Engine::Sprite> defaultSprite;
};

// A function-local static is built on first use, so callers running during static initialisation
// still find a constructed State.
State& S() {
    static State s;
    return s;
}

// A named owner: a plain object that lives until DestroyOwner.
struct NamedOwner {
    std::string name;
};

// Unload is called once per counted reference: a handle bound three times by one owner gets three
// calls. Callers detach the map from the tables first, so table changes during an Unload cannot
// disturb this loop.
void GiveBack(const CountMap& assets) {
    for (const auto& [handle, count] : assets)
        for (int32_t i = 0; i < count; ++i) AssetManager::Unload(handle);
}

// The first live weak reference that points at `owner`.
std::vector<WeakOwner>::iterator FindWeak(const std::shared_ptr<void>& owner) {
    // The liveness test comes before the address comparison because a new object can be allocated
    // where a dead owner used to be; the dead row must not be mistaken for the new owner's.
    auto& list = S().weakBindings;
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->ref->IsAlive() && it->ref->Target().get() == owner.get()) return it;
    return list.end();
}

// Takes the row out of the table before giving anything back, so code reached from Unload sees a
// consistent vector. The erase invalidates `it` and later iterators, so callers must not use them
// afterwards.
void UnloadWeakRefAssets(std::vector<WeakOwner>::iterator it) {
    WeakOwner entry = std::move(*it);
    S().weakBindings.erase(it);
    GiveBack(*entry.assets);
    // The target is cleared before the WeakRef returns to its pool, so the next user does not
    // receive one still pointing at this owner.
    entry.ref->SetTarget(std::shared_ptr<void>());
    Utility::Pool<WeakRef>::Release(std::move(entry.ref));
    CountPool::Release(std::move(entry.assets));
}

}  // namespace

// ---- start-up and state ---------------------------------------------------------------------

Engine::Task<void> ResourceMgr::Init() {
    // Lowers the flag first and raises it as the last step, so an exception from
    // AssetManager::Initialize or from a later step leaves Initialized() false. The hooks below
    // are installed only once that initialisation has ended.
    QVN_ASSERT_MAIN_THREAD();
    S().initialized = false;
    auto start = AssetManager::Initialize();
    co_await start;
    // Finished downloads of the upgrade and the download groups are reported through
    // AssetDownloaded; streamed bundles are extracted (failures arrive as errors).
    BundleManager::UpgradeServices services;
    services.traceAssetDownload = [](const std::string& url, float speed, uint64_t size) {
        TraceAssetDownload(url, speed, size);
    };
    // The two flags are isStreamed = true and safe = false.
    services.extractBundle = [](const std::string& bundleName) {
        return TextAssetExtract::ExtractBundleAsync(bundleName, true, false);
    };
    BundleManager::SetUpgradeServices(std::move(services));
    StreamingGroup::SetTraceAssetDownload(&ResourceMgr::TraceAssetDownload);
    BundleTextAssetExtractor::SetAssetLoader(
        [](const std::string& path) -> std::shared_ptr<const std::vector<uint8_t>> {
            // Gives the extractor the bytes of a text asset by path. They are fetched from the
            // stream before it is disposed, and the shared pointer carries them out of the lambda.
            auto stream = TextAssetExtract::LoadTextUnmanagedStream(path);
            if (!stream) return nullptr;
            auto bytes = stream->SharedBytes();
            stream->Dispose();
            return bytes;
        });
    Settings::SerializedUtils::SetSerializedLoader(
        [](const std::string& path) -> std::shared_ptr<Settings::ScriptableObject> {
            // Checking first lets a missing settings path answer with nothing instead of going
            // through a load.
            if (!Exists(path, false)) return nullptr;
            // The null owner turns the binding inside Load into a no-op. The reference can be
            // bound only after the settings object exists, since that object is to be its owner.
            auto settings = Load<Settings::ScriptableObject>(nullptr, path);
            // The settings asset holds its own reference for as long as it lives.
            if (settings) BindAsset(AssetOwner(settings), path);
            return settings;
        });
    // Asset fields of templates name their assets by path; the engine logs the ones not found.
    Engine::ComponentFields::SetAssetResolver(
        [](const std::string& path, Engine::AssetKind kind) -> std::shared_ptr<Engine::AssetObject> {
            using Engine::AssetKind;
            if (!Exists(path, false)) return nullptr;
            switch (kind) {
                case AssetKind::Sprite:
                    return LoadResource<Engine::Sprite>(path);
                case AssetKind::Texture2D:
                    return LoadResource<Engine::Texture2D>(path);
                case AssetKind::Material:
                    return LoadResource<Engine::Material>(path);
                case AssetKind::TextAsset:
                    return LoadResource<Engine::TextAsset>(path);
                case AssetKind::SpriteAtlas:
                    return LoadResource<Engine::SpriteAtlas>(path);
                case AssetKind::Data:
                    return LoadResource<Engine::DataAsset>(path);
                // Prefab, Scene and Object fields are not resolved by path here and stay empty.
                default:
                    return nullptr;
            }
        });
    S().initialized = true;
}

bool ResourceMgr::Initialized() { return S().initialized; }
void ResourceMgr::SetInitialized(bool value) { S().initialized = value; }

// An empty path is answered here and does not reach AssetManager.
bool ResourceMgr::Exists(const std::string& assetPath, bool localExist) {
    if (assetPath.empty()) return false;
    return AssetManager::Exists(assetPath, localExist);
}

std::string ResourceMgr::RootPath() { return AssetManager::AssetRootPath(); }

// Setting the current value again is a no-op: no log line and no event. Otherwise the new root is
// stored before the event is raised, so a listener that calls RootPath() reads the new value.
void ResourceMgr::SetRootPath(const std::string& value) {
    QVN_ASSERT_MAIN_THREAD();
    if (value == AssetManager::AssetRootPath()) return;
    Engine::Log::Info("Set resource root path: " + value);
    AssetManager::SetAssetRootPath(value);
    RootPathChanged().Raise(value);
}

const std::string& ResourceMgr::UsingVariant() { return BundleManager::UsingVariant(); }
void ResourceMgr::SetUsingVariant(std::string value) { BundleManager::SetUsingVariant(std::move(value)); }

std::function<void()>& ResourceMgr::OnUpdate() {
    static std::function<void()> hook;
    return hook;
}

// Missing project settings count as case-insensitive.
bool ResourceMgr::CaseSensitive() {
    auto settings = Settings::ProjectSettings::Get<ResourceSettings>();
    return settings && settings->assetPathCaseSensitive;
}

void ResourceMgr::Refresh() { BundleManifestDownloader::Dispose(); }

Engine::Task<void> ResourceMgr::PullManifest(std::vector<UpdateType> updateTypes) {
    QVN_ASSERT_MAIN_THREAD();
    auto pull = AssetManager::PullManifest(std::move(updateTypes));
    co_await pull;
}

Engine::Task<void> ResourceMgr::UpdateChanges(DownloadingCallback onDownloading, FinishedCallback onFinished,
                                              RetrieveErrorHandler error) {
    QVN_ASSERT_MAIN_THREAD();
    // The load type is always RemoteBundle.
    auto update =
        AssetManager::UpdateChanges(std::move(onDownloading), std::move(onFinished), std::move(error));
    co_await update;
}

Engine::Event<const std::string&, float, uint64_t>& ResourceMgr::AssetDownloaded() {
    static Engine::Event<const std::string&, float, uint64_t> e;
    return e;
}

Engine::Event<const std::string&>& ResourceMgr::RootPathChanged() {
    static Engine::Event<const std::string&> e;
    return e;
}

// Has no main-thread assertion, matching the header's exemption for this method. The event is
// raised only when it has listeners.
void ResourceMgr::TraceAssetDownload(const std::string& url, float speed, uint64_t size) {
    if (!AssetDownloaded().Empty()) AssetDownloaded().Raise(url, speed, size);
}

// A different asset type becomes null in the cast, so the answer relies on IsAlive rejecting null
// as well as destroyed prefabs.
bool ResourceMgr::IsTemplate(const std::shared_ptr<Engine::AssetObject>& object) {
    return Engine::IsAlive(std::dynamic_pointer_cast<Engine::PrefabAsset>(object));
}

// Called by WaitForAssetLoadedImpl when a scene object was requested and the loaded asset is a
// template. The callback goes into the queue with the prefab, so the waiting coroutine must not
// invoke it a second time.
Engine::Task<std::shared_ptr<Engine::SceneObject>> ResourceMgr::InstantiateQueued(
    std::shared_ptr<Engine::AssetObject> prefab, Callback<Engine::SceneObject> onLoaded, bool framing) {
    auto add = InstantiateMgr::Instance()->Add(std::move(prefab), std::move(onLoaded), framing, 0);
    co_return co_await add;
}

void ResourceMgr::LogEmptyPath(const char* typeName) {
    D::Error(std::string("Failed to load ") + typeName + ", empty asset path");
}

// The result is type-erased, and Convert<T> casts the void pointer straight back to T. Each branch
// must therefore produce a pointer of exactly the requested type before it becomes void; returning
// `object` unconverted could give a wrong address. Settings classes are the exception: Convert
// reads those as Settings::ScriptableObject first and then casts dynamically. A failed cast gives
// nothing.
std::shared_ptr<void> ResourceMgr::ConvertObject(const std::shared_ptr<Engine::AssetObject>& object,
                                                 const AssetTypeInfo& type) {
    using Engine::AssetKind;
    if (!Engine::IsAlive(object)) return nullptr;
    // The instance, sheet and settings checks precede the switch because those requests need more
    // than a cast by kind. This one creates a new scene object on each call.
    if (type.instance) return InstantiateTemplate(object);
    if (type.sheet) return std::dynamic_pointer_cast<MultipleSprite>(object);
    // Wrapping the name in string_view compares its characters; comparing two C strings with ==
    // would compare addresses.
    if (std::string_view(type.name) == "ScriptableObject")
        return Settings::SettingsAssetTypes::Decode(std::dynamic_pointer_cast<Engine::DataAsset>(object));
    switch (type.kind) {
        case AssetKind::TextAsset:
            return std::dynamic_pointer_cast<Engine::TextAsset>(object);
        case AssetKind::Texture2D:
            // The texture cast is tried first, so the sprite fallback applies only when the loaded
            // object is not itself a texture.
            if (auto tex = std::dynamic_pointer_cast<Engine::Texture2D>(object)) return tex;
            // A sprite asked for as a texture gives its texture.
            if (auto sprite = std::dynamic_pointer_cast<Engine::Sprite>(object)) return sprite->Texture();
            return nullptr;
        case AssetKind::Sprite:
            return std::dynamic_pointer_cast<Engine::Sprite>(object);
        case AssetKind::SpriteAtlas:
            return std::dynamic_pointer_cast<Engine::SpriteAtlas>(object);
        case AssetKind::Prefab:
            return std::dynamic_pointer_cast<Engine::PrefabAsset>(object);
        case AssetKind::Scene:
            return std::dynamic_pointer_cast<Engine::SceneAsset>(object);
        case AssetKind::Data:
            return std::dynamic_pointer_cast<Engine::DataAsset>(object);
        case AssetKind::Material:
            return std::dynamic_pointer_cast<Engine::Material>(object);
        case AssetKind::Object:
            return object;
    }
    return nullptr;
}

// ---- sprites --------------------------------------------------------------------------------

const std::shared_ptr<Engine::Sprite>& ResourceMgr::DefaultSprite() {
    // Built on the first request and then shared by later callers. The texture is 4 by 4 pixels
    // with 4 bytes each, so 64 bytes of 0xFF make it opaque white, and the pivot sits at the
    // centre.
    auto& sprite = S().defaultSprite;
    if (!sprite) {
        constexpr int32_t size = 4;
        auto white = std::make_shared<Engine::Texture2D>("UnityWhite", size, size, "RGBA32",
                                                         std::vector<uint8_t>(size * size * 4, 0xFF));
        sprite = std::make_shared<Engine::Sprite>(
            "UnityWhite", white, Engine::Rect{0, 0, static_cast<float>(size), static_cast<float>(size)},
            Engine::Vector2{0.5f, 0.5f});
    }
    return sprite;
}

// Chooses between three routes: a path with no bundle is logged, a sprite packed in an atlas is
// fetched by name from that atlas, and anything else loads directly.
std::shared_ptr<Engine::Sprite> ResourceMgr::LoadSprite(const std::string& assetPath) {
    QVN_ASSERT_MAIN_THREAD();
    std::shared_ptr<Engine::Sprite> sprite;
    std::shared_ptr<SpriteInfo> info;
    if (!BundleManager::GetBundleName(assetPath)) {
        Engine::Log::Error("bundleName is Null " + assetPath);
    } else if (BundleManager::IsAtlasSprite(assetPath, info) && info) {
        if (auto atlas = LoadResource<Engine::SpriteAtlas>(info->atlasPath))
            sprite = atlas->GetSprite(info->spriteName);
    } else {
        sprite = LoadResource<Engine::Sprite>(assetPath);
    }
    // A path without a bundle, a missing atlas, a name the atlas lacks and a failed direct load
    // all end here as null, so callers can use the result without a null check.
    return sprite ? sprite : DefaultSprite();
}

std::shared_ptr<Engine::Sprite> ResourceMgr::LoadSprite(const AssetOwner& owner,
                                                        const std::string& assetPath) {
    QVN_ASSERT_MAIN_THREAD();
    auto sprite = LoadSprite(assetPath);
    BindAsset(owner, assetPath);
    return sprite;
}

// The last argument is alwaysInvoke = false: after a failed load the callback is skipped and an
// error is logged, and no default sprite is substituted. Forget lets the wait run on with no one
// awaiting it.
void ResourceMgr::LoadSprite(const std::string& assetPath, Callback<Engine::Sprite> callback, bool asyncMode,
                             bool cacheImmediately) {
    QVN_ASSERT_MAIN_THREAD();
    auto handle = AssetManager::LoadAsset<Engine::Sprite>(assetPath, {}, asyncMode, cacheImmediately);
    WaitForAssetLoaded<Engine::Sprite>(assetPath, handle, std::move(callback), true, false).Forget();
}

void ResourceMgr::LoadSprite(const AssetOwner& owner, const std::string& assetPath,
                             Callback<Engine::Sprite> callback, bool asyncMode, bool cacheImmediately) {
    QVN_ASSERT_MAIN_THREAD();
    // The load goes first because BindAsset looks the handle up by path, and an asset it cannot
    // find is silently not bound.
    LoadSprite(assetPath, std::move(callback), asyncMode, cacheImmediately);
    BindAsset(owner, assetPath);
}

// ---- sprite sheets --------------------------------------------------------------------------

namespace {
// Passes a missing sheet through as a missing sprite, so the sheet loaders need no check of their
// own.
std::shared_ptr<Engine::Sprite> Cell(const std::shared_ptr<MultipleSprite>& sheet, const std::string& name) {
    return sheet ? sheet->GetSprite(name) : nullptr;
}
}  // namespace

// Unlike LoadSprite, a missing sheet gives nothing rather than the default sprite. The reference
// bound to the owner is the whole sheet's, so two cells loaded from one sheet count as two.
std::shared_ptr<Engine::Sprite> ResourceMgr::LoadSpriteFromSpriteSheet(const AssetOwner& owner,
                                                                       const std::string& spritePath,
                                                                       const std::string& subSpriteName) {
    QVN_ASSERT_MAIN_THREAD();
    return Cell(Load<MultipleSprite>(owner, spritePath), subSpriteName);
}

std::shared_ptr<Engine::Sprite> ResourceMgr::LoadSpriteFromSpriteSheet(const std::string& spritePath,
                                                                       const std::string& subSpriteName) {
    QVN_ASSERT_MAIN_THREAD();
    return Cell(LoadResource<MultipleSprite>(spritePath), subSpriteName);
}

ResourceMgr::AssetPtr ResourceMgr::LoadSpriteFromSpriteSheetAsync(const AssetOwner& owner,
                                                                  const std::string& spritePath,
                                                                  const std::string& subSpriteName,
                                                                  SheetCallback onOver) {
    QVN_ASSERT_MAIN_THREAD();
    // The strings are captured by value because the callback may run after the caller's arguments
    // are gone. A failed load still calls `onOver`, with a null sprite; an empty path is only
    // logged, returning a null handle without calling back.
    return LoadAsync<MultipleSprite>(owner, spritePath,
                                     [spritePath, subSpriteName, onOver](std::shared_ptr<MultipleSprite> s) {
                                         if (onOver)
                                             onOver(spritePath, subSpriteName, Cell(s, subSpriteName));
                                     });
}

// Same callback rules as the overload with an owner, but nothing is bound, so the caller has to
// bind or unload the reference.
ResourceMgr::AssetPtr ResourceMgr::LoadSpriteFromSpriteSheetAsync(const std::string& spritePath,
                                                                  const std::string& subSpriteName,
                                                                  SheetCallback onOver) {
    QVN_ASSERT_MAIN_THREAD();
    return LoadResourceAsync<MultipleSprite>(
        spritePath,
        [spritePath, subSpriteName, onOver](std::shared_ptr<MultipleSprite> s) {
            if (onOver) onOver(spritePath, subSpriteName, Cell(s, subSpriteName));
        },
        true);
}

// Takes its strings by value because a coroutine can outlive the caller's arguments across a
// suspension.
Engine::Task<std::shared_ptr<Engine::Sprite>> ResourceMgr::LoadSpriteFromSpriteSheetAsync(
    std::string spritePath, std::string subSpriteName) {
    QVN_ASSERT_MAIN_THREAD();
    auto load = LoadResourceAsync<MultipleSprite>(spritePath, true);
    auto sheet = co_await load;
    co_return Cell(sheet, subSpriteName);
}

// ---- owners ---------------------------------------------------------------------------------

std::shared_ptr<void> ResourceMgr::GetOwner(const std::string& name, bool createIfNotExist) {
    QVN_ASSERT_MAIN_THREAD();
    if (name.empty()) return nullptr;
    auto& owners = S().nameToOwner;
    if (auto it = owners.find(name); it != owners.end()) return it->second;
    if (!createIfNotExist) return nullptr;
    std::shared_ptr<void> owner = std::make_shared<NamedOwner>(NamedOwner{name});
    owners[name] = owner;
    return owner;
}

void ResourceMgr::DestroyOwner(const std::string& name) {
    QVN_ASSERT_MAIN_THREAD();
    auto& owners = S().nameToOwner;
    auto it = owners.find(name);
    if (it == owners.end()) return;
    // This copy keeps the owner alive through UnloadAssets, whose search matches only live weak
    // references.
    auto owner = it->second;
    UnloadAssets(AssetOwner(owner));
    // Erasing by name does nothing if the entry has already gone, whereas an old iterator would
    // then be invalid.
    owners.erase(name);
}

void ResourceMgr::BindAsset(const AssetOwner& owner, const std::string& assetName) {
    QVN_ASSERT_MAIN_THREAD();
    BindAsset(owner, assetName, S().bindSceneObjectByComponent);
}

void ResourceMgr::BindAsset(const AssetOwner& owner, const std::string& assetName, bool useComponentScript) {
    QVN_ASSERT_MAIN_THREAD();
    if (owner.IsNull()) return;
    BindAsset(owner, AssetManager::FindAsset(assetName), useComponentScript);
}

void ResourceMgr::BindAsset(const AssetOwner& owner, const AssetPtr& asset) {
    QVN_ASSERT_MAIN_THREAD();
    BindAsset(owner, asset, S().bindSceneObjectByComponent);
}

// The other BindAsset overloads end here. It takes no new reference; it records one that a load
// already took, so bind once per load. Binding more often would make the later release give back
// references this owner does not hold.
void ResourceMgr::BindAsset(const AssetOwner& owner, const AssetPtr& asset, bool useComponentScript) {
    QVN_ASSERT_MAIN_THREAD();
    if (owner.IsNull() || !asset) return;
    if (!owner.IsEngineObject()) {
        BindWeakRefAsset(owner.Plain(), asset);
        return;
    }
    // Locking keeps the object alive for the rest of the call. An expired or destroyed owner is
    // refused, and the reference is then not recorded.
    auto live = owner.EngineWeak().lock();
    if (!Engine::IsAlive(live)) return;
    // When the component route accepts the asset, the table must not count it too, or the one
    // reference would be given back twice.
    if (useComponentScript && BindAssetByScript(live.get(), asset)) return;
    auto& entry = S().bindings[live->InstanceId()];
    if (!entry.assets) {
        entry.owner = live;
        entry.assets = CountPool::Get();
    }
    // A missing key starts at 0, so the first bind makes the count 1 and a second bind of the same
    // handle makes it 2.
    ++(*entry.assets)[asset];
}

void ResourceMgr::BindWeakRefAsset(const std::shared_ptr<void>& owner, const AssetPtr& asset) {
    QVN_ASSERT_MAIN_THREAD();
    if (!owner || !asset) return;
    auto it = FindWeak(owner);
    if (it == S().weakBindings.end()) {
        auto ref = Utility::Pool<WeakRef>::Get();
        ref->SetTarget(owner);
        S().weakBindings.push_back(WeakOwner{std::move(ref), CountPool::Get()});
        // push_back may move the vector's storage, so the iterator is taken afresh from the end,
        // where the new row is.
        it = std::prev(S().weakBindings.end());
    }
    ++(*it->assets)[asset];
}

// Gives back everything the owner has in the tables, whatever the number of binds. An owner with
// no row is ignored, so a repeated call does nothing.
void ResourceMgr::UnloadAssets(const AssetOwner& owner) {
    QVN_ASSERT_MAIN_THREAD();
    if (owner.IsNull()) return;
    if (!owner.IsEngineObject()) {
        auto it = FindWeak(owner.Plain());
        if (it != S().weakBindings.end()) UnloadWeakRefAssets(it);
        return;
    }
    auto found = S().bindings.find(owner.EngineObject()->InstanceId());
    if (found == S().bindings.end()) return;
    // The row leaves the table before the references are given back, so an Unload that leads back
    // into binding or unloading does not meet a half-released entry.
    EngineOwner entry = std::move(found->second);
    S().bindings.erase(found);
    GiveBack(*entry.assets);
    CountPool::Release(std::move(entry.assets));
}

// Advances the timer as a side effect, so it should be called once per frame. The test precedes
// the addition: with frames of 2 s, three calls bring the timer to 2, 4 and 6 and return false,
// and the fourth resets it and returns true. While both tables are empty the timer stands still.
bool ResourceMgr::NeedUpdate() {
    if (S().bindings.empty() && S().weakBindings.empty()) return false;
    if (S().intervalTimer < UpdateInterval) {
        S().intervalTimer += Engine::Time::DeltaTime();
        return false;
    }
    S().intervalTimer = 0;
    return true;
}

void ResourceMgr::Update() {
    QVN_ASSERT_MAIN_THREAD();
    if (NeedUpdate()) UpdateImmediate();
}

// Sweeps both tables regardless of the timer, and leaves the timer as it is.
void ResourceMgr::UpdateImmediate() {
    QVN_ASSERT_MAIN_THREAD();
    TraverseAssets();
    TraverseWeakRefAssets();
}

void ResourceMgr::TraverseAssets() {
    // Ids are collected first because erasing rows inside the range loop would invalidate its
    // iterator.
    auto gone = Utility::ListPool<int64_t>::Get();
    for (const auto& [id, entry] : S().bindings)
        if (!Engine::IsAlive(entry.owner)) gone->push_back(id);
    for (int64_t id : *gone) {
        auto it = S().bindings.find(id);
        // Giving back an earlier owner's assets may already have removed this row, so each id is
        // looked up again.
        if (it == S().bindings.end()) continue;
        EngineOwner entry = std::move(it->second);
        S().bindings.erase(it);
        GiveBack(*entry.assets);
        CountPool::Release(std::move(entry.assets));
    }
    Utility::ListPool<int64_t>::Release(std::move(gone));
    ImageLoadSessionManager::CleanInvalidSessions();
}

void ResourceMgr::TraverseWeakRefAssets() {
    // Remembers WeakRef addresses rather than iterators, since each erase shifts the vector. The
    // addresses are only compared, not dereferenced.
    auto gone = Utility::ListPool<WeakRef*>::Get();
    for (const auto& entry : S().weakBindings)
        if (!entry.ref->IsAlive()) gone->push_back(entry.ref.get());
    for (WeakRef* ref : *gone) {
        auto& list = S().weakBindings;
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (it->ref.get() != ref) continue;
            UnloadWeakRefAssets(it);
            // The erase has invalidated `it`, so the inner loop has to stop here.
            break;
        }
    }
    Utility::ListPool<WeakRef*>::Release(std::move(gone));
}

bool ResourceMgr::BindSceneObjectByComponent() { return S().bindSceneObjectByComponent; }
void ResourceMgr::SetBindSceneObjectByComponent(bool value) { S().bindSceneObjectByComponent = value; }

// Uses find rather than operator[] so that asking about an unknown owner or handle adds no entry.
int32_t ResourceMgr::BoundCount(const AssetOwner& owner, const AssetPtr& asset) {
    const CountMap* assets = nullptr;
    if (owner.IsEngineObject()) {
        auto it = S().bindings.find(owner.EngineObject()->InstanceId());
        if (it != S().bindings.end()) assets = it->second.assets.get();
    } else if (!owner.IsNull()) {
        auto it = FindWeak(owner.Plain());
        if (it != S().weakBindings.end()) assets = it->assets.get();
    }
    if (!assets) return 0;
    auto found = assets->find(asset);
    return found == assets->end() ? 0 : found->second;
}

// Includes owners that have gone but have not been swept yet.
size_t ResourceMgr::EngineOwnerCount() { return S().bindings.size(); }
size_t ResourceMgr::WeakOwnerCount() { return S().weakBindings.size(); }
float ResourceMgr::IntervalTimer() { return S().intervalTimer; }

void ResourceMgr::Release() {
    S().bindings.clear();
    S().weakBindings.clear();
    S().nameToOwner.clear();
    S().intervalTimer = 0;
    S().initialized = false;
    OnUpdate() = nullptr;
    AssetManager::GenericLoad() = nullptr;
    AssetManager::GenericOnLoaded().Clear();
    AssetManager::ManifestPulled().Clear();
    AssetDownloaded().Clear();
    RootPathChanged().Clear();
    // Goes to AssetManager directly rather than through SetRootPath, and after the listeners are
    // cleared, so this reset does not raise RootPathChanged.
    AssetManager::SetAssetRootPath(std::nullopt);
    ImageLoadSessionManager::CleanInvalidSessions();
}

std::shared_ptr<Engine::Material> ResourceMgr::LoadMaterial(const std::string& assetPath) {
    return LoadResource<Engine::Material>(assetPath);
}

// Only a Material survives the cast; other objects are passed on as a null pointer.
void ResourceMgr::FixAssetInEditor(const std::shared_ptr<Engine::Object>& asset) {
    // Assets always come from bundles here (the load type is never a local one).
    RM::AssetManager::FixMaterialShader(dynamic_cast<Engine::Material*>(asset.get()));
}

}  // namespace Qvn
