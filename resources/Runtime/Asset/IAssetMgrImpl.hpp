#pragma once
// What the asset manager needs of the machinery below it: start-up, manifest pulls and
// updates, existence tests and the creation of asset handles. AssetMgrImpl_AB is the
// bundle-backed one; tests may install their own.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Scene.hpp"
#include "engine/Task.hpp"
#include "resources/Runtime/Asset/Asset.hpp"
#include "resources/Runtime/Bundle/UpdateType.hpp"
#include "resources/Runtime/Utility/RetrieveResult.hpp"

namespace Qvn::ResourceManagement {

// The callbacks of a content update: bytes downloaded and total, the end with its success
// flag, and the handler of a failed retrieval (its task decides when the update goes on).
using DownloadingCallback = std::function<void(float downloaded, float total)>;
using FinishedCallback = std::function<void(bool success)>;
using RetrieveErrorHandler = std::function<Engine::Task<void>(RetrieveResult result)>;

class IAssetMgrImpl {
public:
    virtual ~IAssetMgrImpl() = default;
    virtual Engine::Task<void> Initialize() = 0;
    virtual Engine::Task<void> UsePackageManifest() = 0;
    virtual Engine::Task<void> PullManifest(std::vector<UpdateType> updateTypes) = 0;
    virtual int64_t GetChangedSize() = 0;
    virtual Engine::Task<void> UpdateChanges(DownloadingCallback onDownloading, FinishedCallback onFinished,
                                             RetrieveErrorHandler error) = 0;
    virtual bool Exists(const std::string& path, bool localExist) = 0;
    // A new handle, not yet initialised.
    virtual std::shared_ptr<Asset> CreateAsset(const std::string& path, const AssetTypeInfo& type,
                                               bool async) = 0;
    virtual std::shared_ptr<Asset> CreateSceneAsset(const std::string& path, Engine::LoadSceneMode mode) = 0;
};

}  // namespace Qvn::ResourceManagement
