#pragma once
// Bundle handles: one per loaded bundle, created, kept and disposed by the BundleManager.
// A handle loads its engine bundle from the package or through the download cache, loads
// its dependencies through the manager, reports progress and errors, and lets asset
// handles load assets from it.
//
//   kind                 comes from                    loads
//   Bundle               the content server (cache)    in Initialize, blocking
//   BundleInternal       the package folder            in Initialize, blocking
//   BundleAsync          the content server (cache)    started by Initialize, polled
//   BundleInternalAsync  the package folder            started by Initialize, polled
//
// A handle's reference count is for dependency bookkeeping only: handles are released by
// the manager's sweep, never by the count reaching 0. Main thread only; the synchronous
// kinds and every WaitForComplete block the main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Bundle/AssetBundle.hpp"

namespace Qvn::ResourceManagement {

class WebRequest;

class Bundle {
public:
    explicit Bundle(std::string bundleName);
    virtual ~Bundle() = default;
    Bundle(const Bundle&) = delete;
    Bundle& operator=(const Bundle&) = delete;

    int32_t references = 0;
    const std::string name;
    bool markAlive = false;
    std::vector<std::string> dependencyNames;
    // The dependency handles this handle loaded; it holds one reference on each.
    std::vector<std::shared_ptr<Bundle>> dependencies;

    // The load error; nothing while there is none.
    virtual const std::optional<std::string>& error() const { return m_error; }
    virtual void setError(std::optional<std::string> value) { m_error = std::move(value); }
    bool HasError() const { return error().has_value(); }
    virtual bool isDone() { return true; }
    virtual float progress() { return 1; }
    // The loaded engine bundle, or nothing.
    virtual std::shared_ptr<Engine::AssetBundle> assetBundle() { return _assetBundle; }
    virtual void Initialize();
    virtual void WaitForComplete() {}

    void Load() { ++references; }
    // Logs a count below 0; releases nothing.
    void Unload();
    // Marks this handle and every loaded handle reachable through dependency names.
    void GCMark();
    // OnDispose, then one reference back to each dependency handle.
    void Dispose(bool unloadAllLoadedObjects);

    // Nothing when an error is recorded, there is no live bundle, or the bundle holds
    // scenes; otherwise the asset, and the missing-asset message when there is none.
    std::shared_ptr<Engine::AssetObject> LoadAsset(const std::string& assetName, Engine::AssetKind kind);
    // The asset with its sub-assets (what a sprite sheet is built from); empty in the same
    // cases, with the same message.
    std::vector<std::shared_ptr<Engine::AssetObject>> LoadAssetWithSubAssets(
        const std::string& assetName, Engine::AssetKind kind = Engine::AssetKind::Object);
    std::shared_ptr<Engine::AssetBundleRequest> LoadAssetAsync(const std::string& assetName,
                                                               Engine::AssetKind kind);
    std::shared_ptr<Engine::AssetBundleRequest> LoadAssetWithSubAssetsAsync(
        const std::string& assetName, Engine::AssetKind kind = Engine::AssetKind::Object);

    // The asset as T: nothing when the handle has an error or the asset is missing or of
    // another type.
    template <class T>
    std::shared_ptr<T> LoadAsset(const std::string& assetName) {
        if (HasError()) return nullptr;
        return std::dynamic_pointer_cast<T>(LoadAsset(assetName, Engine::AssetKind::Object));
    }

    // The engine's error-log text for an asset the bundle does not hold.
    static std::string MissingAssetMessage(const std::string& assetPath);

protected:
    virtual void OnDispose(bool unloadAllLoadedObjects) { DisposeSelf(unloadAllLoadedObjects); }
    void DisposeSelf(bool unloadAllLoadedObjects);
    // Loads each dependency not yet in the manager's loading chain.
    void LoadDependencies(bool async);
    // Fetches the bundle through the download cache (size and CRC checked) and loads it,
    // blocking; failures are logged and leave no bundle. `keep` gets the request.
    void LoadThroughCache(std::shared_ptr<WebRequest>* keep);
    // The live engine bundle to load from, or nothing (error, unloaded, scenes).
    std::shared_ptr<Engine::AssetBundle> LoadableBundle();
    // Shared by the asynchronous kinds: an error, or the first failed or unfinished
    // dependency decides; otherwise `selfDone`.
    bool DependenciesDone(bool selfDone);
    float CombinedProgress(float selfProgress);

    std::shared_ptr<Engine::AssetBundle> _assetBundle;

private:
    std::optional<std::string> m_error;
};

// A bundle from its content-server address through the download cache, loaded in
// Initialize (blocking), with an error text of its own; nothing in the system makes one.
class BundleDynamic : public Bundle {
public:
    explicit BundleDynamic(std::string bundleName);
    void Initialize() override;

protected:
    void OnDispose(bool unloadAllLoadedObjects) override;

    std::shared_ptr<WebRequest> m_WebRequest;
};

class BundleInternal : public Bundle {
public:
    using Bundle::Bundle;
    void Initialize() override;
};

class BundleAsync : public Bundle {
public:
    using Bundle::Bundle;
    void Initialize() override;
    bool isDone() override;
    float progress() override;
    std::shared_ptr<Engine::AssetBundle> assetBundle() override;
    void WaitForComplete() override;

    // The routine interface: go on while not done.
    bool MoveNext() { return !isDone(); }

protected:
    void OnDispose(bool unloadAllLoadedObjects) override;

private:
    std::shared_ptr<WebRequest> m_WebRequest;
};

class BundleInternalAsync : public Bundle {
public:
    using Bundle::Bundle;
    void Initialize() override;
    bool isDone() override;
    float progress() override;
    std::shared_ptr<Engine::AssetBundle> assetBundle() override;
    void WaitForComplete() override;

    bool MoveNext() { return !isDone(); }

protected:
    void OnDispose(bool unloadAllLoadedObjects) override;

private:
    bool RequestDone() const;
    void TakeRequestResult();
    std::shared_ptr<Engine::AssetBundleCreateRequest> m_AssetBundleCreateRequest;
};

}  // namespace Qvn::ResourceManagement
