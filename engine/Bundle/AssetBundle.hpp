#pragma once
// A loaded asset bundle (the container of BundleFormat.hpp), loaded from a file or from
// bytes, synchronously or on a worker thread, and unloaded with or without the objects
// loaded from it.
//
// Asset names match exactly (letter case included). Loading the same asset twice gives
// the same objects while the bundle is loaded. A scene bundle holds only scenes: its
// LoadAsset calls give nothing; the scene layer reads it with LoadScene.
//
// Asynchronous operations run their work on a worker thread and are polled: IsDone() and
// Progress() may be read from any thread; the result is read after IsDone() is true (the
// main loop polls it once per frame). Wait() blocks until the work has ended.

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/Bundle/AssetObjects.hpp"
#include "engine/Task.hpp"

namespace Engine {

class AssetBundle;

class AsyncOperation {
public:
    virtual ~AsyncOperation() = default;
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    bool IsDone() const { return m_state->done.load(std::memory_order_acquire); }
    float Progress() const { return m_state->progress.load(std::memory_order_acquire); }
    // Blocks until the work has ended.
    void Wait() const;
    // Runs `completed` on the main thread (through the loop's action queue) once the work
    // has ended; at once when it already has and the caller is on the main thread.
    void OnCompleted(std::function<void()> completed);

protected:
    struct State {
        std::atomic<bool> done{false};
        std::atomic<float> progress{0.f};
        mutable std::mutex mutex;
        std::condition_variable cv;
        std::function<void()> completed;
        // Results, written by the worker under the mutex.
        std::shared_ptr<AssetBundle> bundle;
        std::vector<std::shared_ptr<AssetObject>> assets;
        std::string error;
        void Finish();
    };
    AsyncOperation() : m_state(std::make_shared<State>()) {}
    // Runs work on the engine's thread pool; the operation is done when it returns (or
    // when the pool drops it at shutdown, with an error).
    void Start(std::function<void(State&)> work);

    std::shared_ptr<State> m_state;
};

class AssetBundleCreateRequest : public AsyncOperation {
public:
    // The loaded bundle once done; nothing while loading or when the load failed.
    std::shared_ptr<AssetBundle> assetBundle() const;
    std::string Error() const;

private:
    friend class AssetBundle;
    AssetBundleCreateRequest() = default;
};

class AssetBundleRequest : public AsyncOperation {
public:
    // The asset once done (the main asset, or its first sub-asset of the asked kind).
    std::shared_ptr<AssetObject> asset() const;
    // With sub-assets: the main asset first, then its sub-assets in stored order.
    std::vector<std::shared_ptr<AssetObject>> allAssets() const;

private:
    friend class AssetBundle;
    AssetBundleRequest() = default;
};

class AssetBundle : public std::enable_shared_from_this<AssetBundle> {
public:
    ~AssetBundle();
    AssetBundle(const AssetBundle&) = delete;
    AssetBundle& operator=(const AssetBundle&) = delete;

    // Nothing (with the reason in *error) when the file is missing or not a valid bundle.
    static std::shared_ptr<AssetBundle> LoadFromFile(const std::filesystem::path& path,
                                                     std::string* error = nullptr);
    static std::shared_ptr<AssetBundle> LoadFromMemory(std::vector<uint8_t> bytes,
                                                       std::string* error = nullptr);
    static std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(const std::filesystem::path& path);
    static std::shared_ptr<AssetBundleCreateRequest> LoadFromMemoryAsync(std::vector<uint8_t> bytes);

    const std::string& Name() const;
    bool IsLoaded() const;
    bool isStreamedSceneAssetBundle() const;
    std::vector<std::string> GetAllAssetNames() const;
    std::vector<std::string> GetAllScenePaths() const;
    bool Contains(const std::string& name) const;

    // Nothing when the bundle is unloaded, holds scenes, or has no such asset of that kind;
    // a damaged payload is logged as an error and gives nothing.
    std::shared_ptr<AssetObject> LoadAsset(const std::string& name, AssetKind kind = AssetKind::Object);
    template <class T>
    std::shared_ptr<T> LoadAsset(const std::string& name, AssetKind kind) {
        return std::dynamic_pointer_cast<T>(LoadAsset(name, kind));
    }
    // The main asset and its sub-assets, keeping those of the asked kind (all for Object).
    std::vector<std::shared_ptr<AssetObject>> LoadAssetWithSubAssets(const std::string& name,
                                                                     AssetKind kind = AssetKind::Object);
    // Nothing when no asset of that name could be loaded from this bundle (unloaded,
    // scene bundle or unknown name); otherwise a request that may still end empty.
    std::shared_ptr<AssetBundleRequest> LoadAssetAsync(const std::string& name,
                                                       AssetKind kind = AssetKind::Object);
    std::shared_ptr<AssetBundleRequest> LoadAssetWithSubAssetsAsync(const std::string& name,
                                                                    AssetKind kind = AssetKind::Object);
    // The stored scene of a scene bundle, or nothing.
    std::shared_ptr<SceneAsset> LoadScene(const std::string& scenePath);

    // Closes the bundle. With true, every object loaded from it is destroyed as well;
    // with false they stay usable. Later loads give nothing.
    void Unload(bool unloadAllLoadedObjects);

    // Bundles currently loaded in the process (loaded and not yet unloaded).
    static size_t LoadedCount();
    // The loaded bundle that keeps `object` from one of its loads, or nothing.
    static std::shared_ptr<AssetBundle> Holding(const AssetObject& object);
    // Lets go of every object that a live bundle keeps from its loads and that nothing else
    // holds (a group of an asset and its sub-assets goes when none of them is held); a later
    // load reads it afresh. Answers how many objects were let go. Any thread.
    static size_t ReleaseUnusedObjects();

private:
    struct Impl;
    explicit AssetBundle(std::unique_ptr<Impl> impl);
    static std::shared_ptr<AssetBundle> Create(std::unique_ptr<Impl> impl, std::string* error);
    std::vector<std::shared_ptr<AssetObject>> LoadGroup(const std::string& name, bool forScene);

    std::unique_ptr<Impl> m_impl;
};

// The engine's release of unreferenced objects: ReleaseUnusedObjects in the next frame's task
// phase (after this frame's destroys); the task ends once it ran.
Task<void> UnloadUnusedAssets();

}  // namespace Engine
