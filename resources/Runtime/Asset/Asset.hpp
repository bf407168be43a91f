#pragma once
// Asset handles: the asset manager's record for one asset path. A handle carries the loaded
// object, counts the references callers took on it, holds one reference on the bundle
// handle the asset comes from, and is polled (MoveNext) until its load has ended.
//
//   Asset                   loads nothing; done at once
//   PackageAsset            loads from its bundle inside Initialize (blocking)
//   PackageAssetAsync       starts the bundle load in Initialize; isDone advances the load
//   ScenePackageAssetAsync  the same for a scene, which the engine then loads by path
//
// A handle at 0 references is not released here: the sweeping proxy disposes it. Main
// thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/Scene.hpp"

// Only declared here, so that the handles' header stays light for the scene side.
namespace Engine {
enum class AssetKind : uint8_t;
class AssetObject;
class TextAsset;
class Texture2D;
class Sprite;
class SpriteAtlas;
class PrefabAsset;
class DataAsset;
class Material;
class SceneObject;
class AssetBundleRequest;
}  // namespace Engine
namespace Qvn::Settings {
class ScriptableObject;
}

namespace Qvn::ResourceManagement {

class Bundle;
class MultipleSprite;

// The type a load asks for: an engine asset kind, or a whole sprite sheet; `instance`
// asks for a new scene object made from a template.
struct AssetTypeInfo {
    Engine::AssetKind kind{};  // Object
    bool sheet = false;        // MultipleSprite: the asset and its sub-assets
    bool instance = false;
    const char* name = "Object";
    // Same type as far as the bundle is concerned.
    bool operator==(const AssetTypeInfo& o) const { return kind == o.kind && sheet == o.sheet; }

    static AssetTypeInfo Texture();
    static AssetTypeInfo SpriteType();
    static AssetTypeInfo Scene();
};

// The type descriptor of the C++ types loads can ask for (asset objects, MultipleSprite,
// SceneObject for template instances, ScriptableObject for settings assets).
// Any other type is a settings class, loaded as a settings asset.
template <class T>
inline constexpr bool IsSettingsClass =
    !std::is_same_v<T, Engine::AssetObject> && !std::is_same_v<T, Engine::TextAsset> &&
    !std::is_same_v<T, Engine::Texture2D> && !std::is_same_v<T, Engine::Sprite> &&
    !std::is_same_v<T, Engine::SpriteAtlas> && !std::is_same_v<T, Engine::PrefabAsset> &&
    !std::is_same_v<T, Engine::SceneObject> && !std::is_same_v<T, Engine::DataAsset> &&
    !std::is_same_v<T, Engine::Material> && !std::is_same_v<T, Settings::ScriptableObject> &&
    !std::is_same_v<T, MultipleSprite>;
template <class T>
AssetTypeInfo AssetTypeOf();
template <>
AssetTypeInfo AssetTypeOf<Settings::ScriptableObject>();
template <class T>
AssetTypeInfo AssetTypeOf() {
    static_assert(std::is_base_of_v<Settings::ScriptableObject, T>, "not a type that assets load as");
    return AssetTypeOf<Settings::ScriptableObject>();
}
template <>
AssetTypeInfo AssetTypeOf<Engine::AssetObject>();
template <>
AssetTypeInfo AssetTypeOf<Engine::TextAsset>();
template <>
AssetTypeInfo AssetTypeOf<Engine::Texture2D>();
template <>
AssetTypeInfo AssetTypeOf<Engine::Sprite>();
template <>
AssetTypeInfo AssetTypeOf<Engine::SpriteAtlas>();
template <>
AssetTypeInfo AssetTypeOf<Engine::PrefabAsset>();
template <>
AssetTypeInfo AssetTypeOf<Engine::SceneObject>();
template <>
AssetTypeInfo AssetTypeOf<Engine::DataAsset>();
template <>
AssetTypeInfo AssetTypeOf<Engine::Material>();
template <>
AssetTypeInfo AssetTypeOf<MultipleSprite>();

// The "something changed" flag that gates the bundle sweep.
class AssetCollectUtility {
public:
    static bool AssetModified() { return s_Modified; }
    static void SetAssetModified(bool value) { s_Modified = value; }

private:
    static inline bool s_Modified = false;
};

class Asset {
public:
    Asset(std::string assetPath, std::string bundleName, AssetTypeInfo assetType);
    virtual ~Asset() = default;
    Asset(const Asset&) = delete;
    Asset& operator=(const Asset&) = delete;

    std::string assetPath;
    int32_t references = 0;
    bool disposed = false;
    std::shared_ptr<Engine::AssetObject> asset;
    bool assetUnloadable = false;
    std::string bundleName;
    std::shared_ptr<Bundle> request;
    AssetTypeInfo assetType;

    // The routine interface: false once disposed, else true while not done.
    bool MoveNext() { return !disposed && !isDone(); }
    // For routines and task waits: polled once per frame.
    bool IsDone() { return !MoveNext(); }
    virtual void Reset() {}
    virtual bool isDone() { return true; }
    virtual float progress() { return 1; }
    virtual void Initialize() {}
    virtual void WaitForComplete() {}

    void Load() { ++references; }
    // Logs a count below 0; releases nothing.
    void Unload();
    void GCMark();
    void Dispose();

    static bool IsUnloadableType(Engine::AssetKind kind);

protected:
    virtual void OnDispose();
    // The object for this handle's type from the engine request or bundle (the sheet type
    // builds a MultipleSprite); logs the missing-asset message when there is none.
    void TakeAsset(std::shared_ptr<Engine::AssetObject> single,
                   const std::vector<std::shared_ptr<Engine::AssetObject>>* all);
};

class PackageAsset : public Asset {
public:
    using Asset::Asset;
    void Initialize() override;

protected:
    void OnDispose() override;
};

enum class LoadState : int32_t { NotLoading = 0, Loading = 1, Loaded = 2 };

// The engine's scene load: done when the scene has been built.
struct SceneLoadOperation {
    bool isDone = true;
    float progress = 1;
};

class PackageAssetAsync : public PackageAsset {
public:
    using PackageAsset::PackageAsset;
    void Initialize() override;
    bool isDone() override;
    float progress() override;
    // Throws std::logic_error when not initialised.
    void WaitForComplete() override;
    LoadState State() const { return m_LoadState; }

protected:
    void OnDispose() override;
    // Shared first steps of isDone; true with `result` set when they decide.
    bool CommonSteps(bool& result);
    void TakeRequestResult();
    bool StartAssetRequest();

    std::shared_ptr<Engine::AssetBundleRequest> m_AssetBundleRequest;
    bool m_Initialized = false;
    LoadState m_LoadState = LoadState::NotLoading;
};

class ScenePackageAssetAsync : public PackageAssetAsync {
public:
    ScenePackageAssetAsync(std::string assetPath, std::string bundlePath, Engine::LoadSceneMode mode);
    void Initialize() override;
    bool isDone() override;
    float progress() override;

private:
    bool StartSceneLoad();

    std::shared_ptr<SceneLoadOperation> m_SceneRequest;
    Engine::LoadSceneMode m_Mode;
};

// A new instance of a template asset (see SceneBuild.hpp); null for anything else.
std::shared_ptr<Engine::SceneObject> InstantiateTemplate(const std::shared_ptr<Engine::AssetObject>& prefab);

}  // namespace Qvn::ResourceManagement
