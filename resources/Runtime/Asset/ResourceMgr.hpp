#pragma once
// The one door to assets: start-up, loads by path (objects, sprites, sheet cells, textures,
// templates, scenes), owners that hold the references loads take, manifest pulls and
// content updates, and the process-wide events.
//
// Every load takes one reference on the path's handle; binding hands it to an owner, and
// the owner gives it back when it goes: an engine object when it is destroyed (or its last
// shared_ptr is gone), a plain object when it is collected (watched weakly, swept every 5 s
// of frame time), a named owner when DestroyOwner is called, an "AssetBinding" child when
// its parent is destroyed.
//
// Loads never throw for a missing asset: synchronous forms yield nothing (sprites: a white
// default sprite), callback forms call back with nothing when asked to always call back.
// Fire-and-forget waits log their failures when they end. Main thread only, except adding
// and removing event listeners and TraceAssetDownload.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Event.hpp"
#include "engine/Object.hpp"
#include "engine/Task.hpp"
#include "resources/Runtime/Asset/Asset.hpp"
#include "resources/Runtime/Asset/AssetManager.hpp"
#include "resources/Runtime/Asset/TextAssetExtract.hpp"
#include "resources/Runtime/Settings/ProjectSettings.hpp"

namespace Qvn::ResourceManagement {
class UIImage;
}

namespace Qvn {

class WebAsset;
class WebAssetTexture;
class WebAssetText;

namespace RM = ResourceManagement;

enum class AssetType : int32_t { LocalAsset = 0, LocalBundle = 1, RemoteBundle = 2 };

// Whoever holds asset references: an engine object (released when destroyed) or a plain
// object (released once collected). Built from a shared_ptr of either (the type must be
// complete where the owner is made), or from a pointer to an engine object owned by a
// shared_ptr (scene objects and components are).
class AssetOwner {
public:
    AssetOwner() = default;
    AssetOwner(std::nullptr_t) {}
    template <class T>
    AssetOwner(const std::shared_ptr<T>& owner) {
        if (!owner) return;
        if constexpr (std::is_base_of_v<Engine::Object, T>) {
            m_Engine = owner.get();
            m_EngineWeak = std::static_pointer_cast<Engine::Object>(
                std::const_pointer_cast<std::remove_const_t<T>>(owner));
        } else {
            m_Plain = std::static_pointer_cast<void>(std::const_pointer_cast<std::remove_const_t<T>>(owner));
        }
    }
    AssetOwner(Engine::Object* owner)
        : m_Engine(owner), m_EngineWeak(owner ? Engine::Weak(owner) : std::weak_ptr<Engine::Object>()) {}

    bool IsNull() const { return !m_Engine && !m_Plain; }
    bool IsEngineObject() const { return m_Engine != nullptr; }
    Engine::Object* EngineObject() const { return m_Engine; }
    const std::weak_ptr<Engine::Object>& EngineWeak() const { return m_EngineWeak; }
    const std::shared_ptr<void>& Plain() const { return m_Plain; }

private:
    Engine::Object* m_Engine = nullptr;
    std::weak_ptr<Engine::Object> m_EngineWeak;
    std::shared_ptr<void> m_Plain;
};

class ResourceMgr {
public:
    using AssetPtr = std::shared_ptr<RM::Asset>;
    template <class T>
    using Callback = std::function<void(std::shared_ptr<T>)>;
    using SpriteCallback = std::function<void(const std::string& assetPath, std::shared_ptr<Engine::Sprite>)>;
    using SheetCallback = std::function<void(const std::string& spritePath, const std::string& subSpriteName,
                                             std::shared_ptr<Engine::Sprite>)>;
    using SceneObjectCallback =
        std::function<void(const std::string& assetPath, std::shared_ptr<Engine::SceneObject>)>;

    // ---- start-up and state ----
    static Engine::Task<void> Init();
    static bool Initialized();
    static void SetInitialized(bool value);
    static AssetType LoadType() { return AssetType::RemoteBundle; }
    static void SetLoadType(AssetType) {}
    static bool Exists(const std::string& assetPath, bool localExist = false);
    static std::string RootPath();
    static void SetRootPath(const std::string& value);
    static const std::string& UsingVariant();
    static void SetUsingVariant(std::string value);
    static int32_t AssetCount() { return RM::AssetManager::AssetCount(); }
    static int32_t UnusedAssetCount() { return RM::AssetManager::UnusedAssetCount(); }
    static const RM::AssetManager::AssetMap& AllAssets() { return RM::AssetManager::AllAssets(); }
    static RM::AssetManager::GenericLoadHook& GenericLoad() { return RM::AssetManager::GenericLoad(); }
    static RM::AssetManager::GenericOnLoadedHook& GenericOnLoaded() {
        return RM::AssetManager::GenericOnLoaded();
    }
    static std::function<void()>& OnUpdate();
    static bool CaseSensitive();
    static void Refresh();
    static void Collect() { RM::AssetManager::Collect(); }
    static Engine::Task<void> PullManifest(std::vector<RM::UpdateType> updateTypes);
    static Engine::Task<void> UpdateChanges(RM::DownloadingCallback onDownloading,
                                            RM::FinishedCallback onFinished, RM::RetrieveErrorHandler error);

    // ---- events ----
    static Engine::Event<const std::vector<RM::UpdateType>&>& ManifestPulled() {
        return RM::AssetManager::ManifestPulled();
    }
    static Engine::Event<const std::string&, float, uint64_t>& AssetDownloaded();
    static Engine::Event<const std::string&>& RootPathChanged();
    static void TraceAssetDownload(const std::string& url, float speed, uint64_t size);

    // ---- generic loads ----
    template <class T>
    static std::shared_ptr<T> LoadResource(const std::string& path);
    template <class T>
    static std::shared_ptr<T> Load(const AssetOwner& owner, const std::string& path) {
        auto result = LoadResource<T>(path);
        BindAsset(owner, path);
        return result;
    }
    template <class T>
    static AssetPtr LoadAsset(const std::string& path, RM::AssetManager::LoadedCallback onLoaded = {},
                              bool asyncMode = false, bool returnOnCacheHit = true) {
        return RM::AssetManager::LoadAsset<T>(path, std::move(onLoaded), asyncMode, returnOnCacheHit);
    }
    template <class T>
    static AssetPtr LoadResourceAsync(const std::string& path, Callback<T> onOver, bool framing);
    template <class T>
    static Engine::Task<std::shared_ptr<T>> LoadResourceAsync(std::string path, bool framing);
    template <class T>
    static AssetPtr LoadAsync(const AssetOwner& owner, const std::string& path, Callback<T> onOver) {
        auto handle = LoadResourceAsync<T>(path, std::move(onOver), true);
        BindAsset(owner, handle);
        return handle;
    }
    template <class T>
    static Engine::Task<std::shared_ptr<T>> WaitForAssetLoaded(std::string assetPath, AssetPtr handle,
                                                               Callback<T> onLoaded, bool framing,
                                                               bool alwaysInvoke);
    template <class T>
    static Engine::Task<std::shared_ptr<T>> WaitForAssetLoadedImpl(AssetPtr handle, Callback<T> onLoaded,
                                                                   bool framing);

    // The loaded object as T: a sprite asked for as a texture gives its texture; a template
    // asked for as a scene object gives a new instance; a settings asset its typed object
    // (SettingsAssetTypes); anything else of another type nothing.
    template <class T>
    static std::shared_ptr<T> Convert(const std::shared_ptr<Engine::AssetObject>& object) {
        auto converted = ConvertObject(object, RM::AssetTypeOf<T>());
        if constexpr (RM::IsSettingsClass<T>)
            return std::dynamic_pointer_cast<T>(
                std::static_pointer_cast<Settings::ScriptableObject>(converted));
        else
            return std::static_pointer_cast<T>(converted);
    }
    // The same by type descriptor; the pointer is to the object as the requested type.
    static std::shared_ptr<void> ConvertObject(const std::shared_ptr<Engine::AssetObject>& object,
                                               const RM::AssetTypeInfo& type);

    // ---- typed loads ----
    static std::shared_ptr<Engine::Texture2D> LoadTexture(const AssetOwner& owner,
                                                          const std::string& assetPath) {
        return Load<Engine::Texture2D>(owner, assetPath);
    }
    static std::shared_ptr<Engine::Texture2D> LoadTexture(const std::string& assetPath) {
        return LoadResource<Engine::Texture2D>(assetPath);
    }
    static Engine::Task<std::shared_ptr<Engine::Texture2D>> LoadTextureAsync(std::string assetPath) {
        return LoadResourceAsync<Engine::Texture2D>(std::move(assetPath), true);
    }
    // A material with the bundle's own shader object (FixAssetInEditor rebinds it by name).
    static std::shared_ptr<Engine::Material> LoadMaterial(const std::string& assetPath);
    // Never nothing: a missing sprite gives the default sprite.
    static std::shared_ptr<Engine::Sprite> LoadSprite(const std::string& assetPath);
    static std::shared_ptr<Engine::Sprite> LoadSprite(const AssetOwner& owner, const std::string& assetPath);
    static void LoadSprite(const std::string& assetPath, Callback<Engine::Sprite> callback, bool asyncMode,
                           bool cacheImmediately);
    static void LoadSprite(const AssetOwner& owner, const std::string& assetPath,
                           Callback<Engine::Sprite> callback, bool asyncMode, bool cacheImmediately);
    static void LoadImage(RM::UIImage* image, const std::string& assetPath, bool asyncMode = true,
                          bool cacheImmediately = true);
    static void LoadImage(const AssetOwner& owner, RM::UIImage* image, const std::string& assetPath,
                          bool asyncMode = true, bool cacheImmediately = true);
    static Engine::Task<std::shared_ptr<Engine::Sprite>> WaitForSpriteLoaded(
        std::weak_ptr<Engine::Object> image, std::string assetPath, AssetPtr handle, SpriteCallback onLoaded,
        bool framing, bool alwaysInvoke);
    static std::shared_ptr<Engine::Sprite> LoadSpriteFromSpriteSheet(const AssetOwner& owner,
                                                                     const std::string& spritePath,
                                                                     const std::string& subSpriteName);
    static std::shared_ptr<Engine::Sprite> LoadSpriteFromSpriteSheet(const std::string& spritePath,
                                                                     const std::string& subSpriteName);
    static AssetPtr LoadSpriteFromSpriteSheetAsync(const AssetOwner& owner, const std::string& spritePath,
                                                   const std::string& subSpriteName, SheetCallback onOver);
    static AssetPtr LoadSpriteFromSpriteSheetAsync(const std::string& spritePath,
                                                   const std::string& subSpriteName, SheetCallback onOver);
    static Engine::Task<std::shared_ptr<Engine::Sprite>> LoadSpriteFromSpriteSheetAsync(
        std::string spritePath, std::string subSpriteName);
    // A new instance of the template, holding the template's reference itself.
    static std::shared_ptr<Engine::SceneObject> LoadSceneObject(const std::string& assetPath);
    static AssetPtr LoadSceneObjectAsync(const std::string& assetPath, SceneObjectCallback onOver,
                                         bool framing = true);
    static Engine::Task<std::shared_ptr<Engine::SceneObject>> LoadSceneObjectAsync(std::string assetPath,
                                                                                   bool framing = true);
    static Engine::Task<std::shared_ptr<Engine::SceneObject>> WaitForSceneObjectLoaded(
        std::string assetPath, AssetPtr handle, SceneObjectCallback onLoaded, bool framing);
    static Engine::Task<void> LoadSceneAsync(std::string path, Engine::LoadSceneMode mode) {
        return RM::AssetManager::LoadSceneAsync(std::move(path), mode);
    }
    static void LoadSceneAsync(std::string path, Engine::LoadSceneMode mode,
                               std::function<void()> onComplete);
    static void UnloadScene(const std::string& path) { RM::AssetManager::UnloadScene(path); }
    static Engine::Task<void> UnloadSceneAsync(std::string path) {
        return RM::AssetManager::UnloadSceneAsync(std::move(path));
    }
    // Deactivates and destroys a live scene object.
    static void Unload(Engine::SceneObject* object);
    static void Unload(std::weak_ptr<Engine::SceneObject> object, float delayTime);
    static void Unload(const std::string& assetName) { RM::AssetManager::Unload(assetName); }

    // Web assets by url and version (the web-asset manager), answering the asset; the
    // callback also runs, with nothing, when the download failed.
    static std::shared_ptr<WebAsset> LoadWebAssetBytes(
        const std::string& url, const std::string& version,
        std::function<void(std::shared_ptr<const std::vector<uint8_t>>)> callback);
    static std::shared_ptr<WebAssetTexture> LoadWebTexture(
        const std::string& url, const std::string& version,
        std::function<void(std::shared_ptr<Engine::Texture2D>)> callback);
    static std::shared_ptr<WebAssetText> LoadWebText(
        const std::string& url, const std::string& version,
        std::function<void(std::optional<std::string>)> callback);

    // A live material gets the engine's shader of its shader's name (AssetManager::FixShader);
    // scene objects and other assets are left alone.
    static void FixAssetInEditor(const std::shared_ptr<Engine::Object>& asset);

    // ---- text assets and their extraction (TextAssetExtract.hpp) ----
    using TextStreamPtr = RM::TextAssetExtract::StreamPtr;
    static TextStreamPtr LoadTextUnmanagedStream(const std::string& assetPath) {
        return RM::TextAssetExtract::LoadTextUnmanagedStream(assetPath);
    }
    static void LoadTextUnmanagedStreamAsync(const std::string& assetPath,
                                             std::function<void(TextStreamPtr)> onLoaded) {
        RM::TextAssetExtract::LoadTextUnmanagedStreamAsync(assetPath, std::move(onLoaded));
    }
    static Engine::Task<TextStreamPtr> LoadTextUnmanagedStreamAsync(std::string assetPath) {
        return RM::TextAssetExtract::LoadTextUnmanagedStreamAsync(std::move(assetPath));
    }
    static std::optional<std::vector<uint8_t>> LoadTextBytes(const std::string& assetPath) {
        return RM::TextAssetExtract::LoadTextBytes(assetPath);
    }
    static std::string LoadText(const std::string& assetPath) {
        return RM::TextAssetExtract::LoadText(assetPath);
    }
    static TextStreamPtr LoadTextUnmanagedStreamFromCache(const std::string& assetPath) {
        return RM::TextAssetExtract::LoadTextUnmanagedStreamFromCache(assetPath);
    }
    static std::vector<uint8_t> LoadTextBytesFromCache(const std::string& assetPath) {
        return RM::TextAssetExtract::LoadTextBytesFromCache(assetPath);
    }
    static std::string ExtractDirectory() { return RM::TextAssetExtract::ExtractDirectory(); }
    static std::string GetExtractPath(const std::string& assetPath) {
        return RM::TextAssetExtract::GetExtractPath(assetPath);
    }
    static std::string EnsureExtractPath(const std::string& assetPath, const std::string& targetPath) {
        return RM::TextAssetExtract::EnsureExtractPath(assetPath, targetPath);
    }
    static bool Extract(const std::string& assetPath, const std::string& targetPath = {},
                        bool localExistsOnly = false) {
        return RM::TextAssetExtract::Extract(assetPath, targetPath, localExistsOnly);
    }
    static Engine::Task<bool> ExtractAsync(std::string assetPath, std::string targetPath, bool safe) {
        return RM::TextAssetExtract::ExtractAsync(std::move(assetPath), std::move(targetPath), safe);
    }
    static Engine::Task<bool> ExtractBundleAsync(std::string bundleName, bool isStreamed, bool safe) {
        return RM::TextAssetExtract::ExtractBundleAsync(std::move(bundleName), isStreamed, safe);
    }
    static bool IsExtracting(const std::string& bundleName) {
        return RM::TextAssetExtract::IsExtracting(bundleName);
    }
    static void AddToExtracting(const std::string& bundleName) {
        RM::TextAssetExtract::AddToExtracting(bundleName);
    }
    static void RemoveExtracting(const std::string& bundleName) {
        RM::TextAssetExtract::RemoveExtracting(bundleName);
    }

    // The white sprite that synchronous sprite loads give instead of nothing.
    static const std::shared_ptr<Engine::Sprite>& DefaultSprite();

    // ---- owners ----
    static std::shared_ptr<void> GetOwner(const std::string& name, bool createIfNotExist = true);
    static void DestroyOwner(const std::string& name);
    static void BindAsset(const AssetOwner& owner, const std::string& assetName);
    static void BindAsset(const AssetOwner& owner, const std::string& assetName, bool useComponentScript);
    static void BindAsset(const AssetOwner& owner, const AssetPtr& asset);
    static void BindAsset(const AssetOwner& owner, const AssetPtr& asset, bool useComponentScript);
    static bool BindAssetByScript(Engine::Object* engineObj, const AssetPtr& asset);
    static void BindWeakRefAsset(const std::shared_ptr<void>& owner, const AssetPtr& asset);
    static void UnloadAssets(const AssetOwner& owner);
    static void Update();
    static void UpdateImmediate();
    static bool NeedUpdate();
    static void TraverseAssets();
    static void TraverseWeakRefAssets();
    static bool BindSceneObjectByComponent();
    static void SetBindSceneObjectByComponent(bool value);
    // Counts an owner holds on a handle (0 when none), and the owners in each table.
    static int32_t BoundCount(const AssetOwner& owner, const AssetPtr& asset);
    static size_t EngineOwnerCount();
    static size_t WeakOwnerCount();
    static float IntervalTimer();
    static constexpr float UpdateInterval = 5;

    // Back to the state of process start (owners released, hooks and events cleared); tests.
    static void Release();

private:
    static void LogEmptyPath(const char* typeName);
    static bool IsTemplate(const std::shared_ptr<Engine::AssetObject>& object);
    static Engine::Task<std::shared_ptr<Engine::SceneObject>> InstantiateQueued(
        std::shared_ptr<Engine::AssetObject> prefab, Callback<Engine::SceneObject> onLoaded, bool framing);
};

// ---- templates ------------------------------------------------------------------------------

template <class T>
std::shared_ptr<T> ResourceMgr::LoadResource(const std::string& path) {
    if (path.empty()) {
        D::Error(std::string("Failed to load ") + RM::AssetTypeOf<T>().name + ", empty path");
        return nullptr;
    }
    auto handle = RM::AssetManager::LoadAsset<T>(path, {}, false, true);
    return Convert<T>(handle->asset);
}

template <class T>
ResourceMgr::AssetPtr ResourceMgr::LoadResourceAsync(const std::string& path, Callback<T> onOver,
                                                     bool framing) {
    if (path.empty()) {
        LogEmptyPath(RM::AssetTypeOf<T>().name);
        return nullptr;
    }
    auto handle = RM::AssetManager::LoadAsset<T>(path, {}, true, false);
    WaitForAssetLoaded<T>(path, handle, std::move(onOver), framing, true).Forget();
    return handle;
}

template <class T>
Engine::Task<std::shared_ptr<T>> ResourceMgr::LoadResourceAsync(std::string path, bool framing) {
    if (path.empty()) {
        LogEmptyPath(RM::AssetTypeOf<T>().name);
        co_return nullptr;
    }
    auto handle = RM::AssetManager::LoadAsset<T>(path, {}, true, false);
    auto wait = WaitForAssetLoaded<T>(path, handle, nullptr, framing, true);
    co_return co_await wait;
}

template <class T>
Engine::Task<std::shared_ptr<T>> ResourceMgr::WaitForAssetLoadedImpl(AssetPtr handle, Callback<T> onLoaded,
                                                                     bool framing) {
    while (handle && handle->MoveNext()) co_await Engine::NextFrame();
    if constexpr (std::is_same_v<T, Engine::SceneObject>) {
        // A template's copy is the instantiation queue's: within its per-frame budget when
        // framing and frame spreading are on; it hands the copy to the callback.
        if (handle && IsTemplate(handle->asset)) {
            auto copy = InstantiateQueued(handle->asset, std::move(onLoaded), framing);
            co_return co_await copy;
        }
    }
    auto result = handle ? Convert<T>(handle->asset) : nullptr;
    if (onLoaded) onLoaded(result);
    co_return result;
}

template <class T>
Engine::Task<std::shared_ptr<T>> ResourceMgr::WaitForAssetLoaded(std::string assetPath, AssetPtr handle,
                                                                 Callback<T> onLoaded, bool framing,
                                                                 bool alwaysInvoke) {
    if (alwaysInvoke) {
        auto invoking = WaitForAssetLoadedImpl<T>(handle, std::move(onLoaded), framing);
        co_return co_await invoking;
    }
    auto wait = WaitForAssetLoadedImpl<T>(handle, nullptr, framing);
    auto result = co_await wait;
    if (result) {
        if (onLoaded) onLoaded(result);
    } else {
        D::Error(std::string("Failed to load ") + RM::AssetTypeOf<T>().name + ": " + assetPath);
    }
    co_return result;
}

}  // namespace Qvn
