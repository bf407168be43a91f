#pragma once
// A base for test asset back ends: no manifests, no updates; a test supplies the loads.
// Header only: include it from tests whose library links the resource system.

#include <cstdint>
#include <vector>

#include "engine/Task.hpp"
#include "resources/Runtime/Asset/IAssetMgrImpl.hpp"

namespace QvnTest {

class AssetContentStub : public Qvn::ResourceManagement::IAssetMgrImpl {
public:
    Engine::Task<void> Initialize() override { return Engine::CompletedTask(); }
    Engine::Task<void> UsePackageManifest() override { return Engine::CompletedTask(); }
    Engine::Task<void> PullManifest(std::vector<Qvn::ResourceManagement::UpdateType>) override {
        return Engine::CompletedTask();
    }
    int64_t GetChangedSize() override { return 0; }
    Engine::Task<void> UpdateChanges(Qvn::ResourceManagement::DownloadingCallback,
                                     Qvn::ResourceManagement::FinishedCallback,
                                     Qvn::ResourceManagement::RetrieveErrorHandler) override {
        return Engine::CompletedTask();
    }
};

}  // namespace QvnTest
