#pragma once
// The pieces that complete the asset manager:
//  - AssetMgrImpl_AB, the implementation over the bundle manager;
//  - AssetMgrProxy, the component on the persistent object "Assets" that each frame runs
//    the facade's hook, the owner sweep, the release of unreferenced handles and (when no
//    load is pending, at most once per 2 s of frame time and only after something changed)
//    the mark and sweep of bundles, and paces managed collection (one step a minute);
//  - AssetBinding, the component that holds an owner's references until its object goes.

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

#include "engine/Component.hpp"
#include "resources/Runtime/Asset/IAssetMgrImpl.hpp"

namespace Qvn::ResourceManagement {

class AssetMgrImpl_AB : public IAssetMgrImpl {
public:
    Engine::Task<void> Initialize() override;
    Engine::Task<void> UsePackageManifest() override;
    Engine::Task<void> PullManifest(std::vector<UpdateType> updateTypes) override;
    int64_t GetChangedSize() override;
    Engine::Task<void> UpdateChanges(DownloadingCallback onDownloading, FinishedCallback onFinished,
                                     RetrieveErrorHandler error) override;
    bool Exists(const std::string& path, bool localExist) override;
    std::shared_ptr<Asset> CreateAsset(const std::string& path, const AssetTypeInfo& type,
                                       bool async) override;
    std::shared_ptr<Asset> CreateSceneAsset(const std::string& path, Engine::LoadSceneMode mode) override;
};

class AssetMgrProxy : public Engine::Component {
public:
    static constexpr float MarkSweepInterval = 2;
    static constexpr float ManagedGCInterval = 60;
    static constexpr int64_t ManagedGCSliceNanoseconds = 50'000'000;

    // Run first in every update; the streaming manager chains its per-frame work here.
    static std::function<void()>& OnUpdate();
    // The engine's incremental collection step (given the time slice in nanoseconds); the
    // headless runtime has no managed heap, so by default the steps are only counted.
    static std::function<void(int64_t sliceNanoseconds)>& ManagedCollect();
    static int64_t ManagedCollectCount();

    // An immediate pass: owner sweep, release and (when nothing is loading) bundle sweep.
    void UpdateImmediate();

    float MarkSweepTimer() const { return m_MarkSweepTimer; }
    float ManagedGCTimer() const { return m_ManagedGCTimer; }

protected:
    void Update() override;
    void OnDestroy() override;
    // The application shell's pause and quit reach the download groups through here: going
    // to the background saves their queue, quitting saves it and cancels every group (once
    // the streaming manager has built its groups).
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;
    std::shared_ptr<Engine::Component> Clone() const override { return std::make_shared<AssetMgrProxy>(); }

private:
    void Pass(bool immediate);
    bool SweepAssets();
    static void GCMark();
    static void GCSweep();
    void UpdateManagedGCTimer();

    float m_MarkSweepTimer = 0;
    float m_ManagedGCTimer = 0;
};

class AssetBinding : public Engine::Component {
public:
    AssetBinding() = default;
    ~AssetBinding() override;

    // Records one reference that the caller's load already took (null is ignored).
    void BindAsset(const std::shared_ptr<Asset>& asset);
    void BindAsset(const std::string& assetPath);
    // The count recorded for a handle (0 when none).
    int32_t Count(const std::shared_ptr<Asset>& asset) const;

protected:
    void OnDestroy() override { ReleaseAll(); }
    // A copy holds nothing: the references stay with the original.
    std::shared_ptr<Engine::Component> Clone() const override { return std::make_shared<AssetBinding>(); }

private:
    void ReleaseAll();
    std::unordered_map<std::shared_ptr<Asset>, int32_t> m_AssetBindings;
};

}  // namespace Qvn::ResourceManagement
