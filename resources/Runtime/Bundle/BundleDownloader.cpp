#include "resources/Runtime/Bundle/BundleDownloader.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "common/Runtime/Debug/D.hpp"
#include "common/Runtime/Timer/RoutineMgr.hpp"
#include "engine/Application.hpp"
#include "engine/File/AtomicFile.hpp"
#include "engine/Text/Format.hpp"
#include "resources/Runtime/Streaming/DownloadUtil.hpp"
#include "resources/Runtime/Streaming/WebRequest.hpp"
#include "resources/Runtime/Utility/BundleUtility.hpp"

namespace Qvn::ResourceManagement {

namespace {

// The logo bundle is also kept as a plain file: the first scene reads it before the bundle
// system is up. Replaced through a temporary file, so a crash leaves the old copy whole.
void CopyLogoBundle(const std::string& cacheFile) {
    namespace fs = std::filesystem;
    const fs::path target =
        fs::path(Engine::Application::PersistentDataPath()) / BundleUtility::LogoLoadingPrefabName();
    std::string failure;
    std::ifstream in(cacheFile, std::ios::binary);
    Engine::AtomicWriteOptions options;
    options.createFolders = true;
    auto writer = in ? Engine::AtomicFileWriter::Create(target, &failure, options) : nullptr;
    if (!in) failure = "cannot open " + cacheFile;
    if (writer) {
        char buffer[64 * 1024];
        while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
            if (!writer->Write(buffer, static_cast<size_t>(in.gcount()))) break;
        failure = in.bad() ? "cannot read " + cacheFile : writer->Commit();
    }
    if (!failure.empty())
        D::Error("Failed to copy " + std::string(BundleUtility::LogoLoadingPrefabName()) + ": " + failure);
}

}  // namespace

std::shared_ptr<BundleDownloader> BundleDownloader::Create(BundleManifest::DataMap bundles,
                                                           DownloadingCallback downloadingCallback) {
    return std::make_shared<BundleDownloader>(std::move(bundles), std::move(downloadingCallback));
}

BundleDownloader::BundleDownloader(BundleManifest::DataMap bundles, DownloadingCallback downloadingCallback)
    : m_Bundles(std::move(bundles)), m_OnDownloading(std::move(downloadingCallback)) {
    for (const auto& [name, data] : m_Bundles) {
        if (!data) continue;
        m_TotalSize += data->bundleSize;
        m_PendingQueue.push_back(data);
    }
}

bool BundleDownloader::IsDone() {
    if (m_PendingQueue.empty() && m_DownloadingBundles.empty()) return true;
    while (!m_PendingQueue.empty() && m_IdleRoutineCount > 0) {
        --m_IdleRoutineCount;
        auto bundle = m_PendingQueue.front();
        m_PendingQueue.pop_front();
        RoutineMgr::StartRoutine(Download(shared_from_this(), std::move(bundle)));
    }
    return false;
}

void BundleDownloader::OnProgress(const BundleData& bundle, float progress, bool finished) {
    if (finished) ++m_IdleRoutineCount;
    m_DownloadingProgress[bundle.bundleName] =
        std::max(progress, 0.0f) * static_cast<float>(bundle.bundleSize);
    if (!m_OnDownloading) return;
    double sum = 0;
    for (const auto& [name, bytes] : m_DownloadingProgress) sum += bytes;
    m_OnDownloading(static_cast<float>(sum), static_cast<float>(m_TotalSize));
}

Engine::Routine BundleDownloader::Download(std::shared_ptr<BundleDownloader> self,
                                           std::shared_ptr<BundleData> bundle) {
    const std::string name = bundle->bundleName;
    const std::string hash = bundle->bundleHash;
    self->m_DownloadingBundles[name] = bundle;
    std::shared_ptr<WebRequest> request;
    std::string startError;
    try {
        const std::string url = BundleUtility::GetBundleUrl(name, hash);
        // Size and CRC of the record are checked before the file counts as cached.
        request = WebRequestAssetBundle::GetAssetBundle(
            url, hash, bundle->bundleCrc, false,
            static_cast<uint64_t>(std::max<int64_t>(0, bundle->bundleSize)));
        request->SetTimeOut(self->timeout);
        request->SendWebRequest();
    } catch (const std::exception& e) {
        // No address (no root, a bad hash): a failed attempt like any other.
        startError = e.what();
        if (request) request->Dispose();
        request.reset();
    }
    if (request) {
        while (!request->IsDone()) {
            self->OnProgress(*bundle, request->Progress(), false);
            co_yield nullptr;
        }
    }
    if (!request || request->Result.Code != ErrorCode::Success) {
        const std::string error = request ? request->Result.Error : startError;
        D::Error(Engine::Format("Failed to download bundle: {0}, hash: {1}, error: {2}", name,
                                bundle->bundleHash128().ToString(), error));
        self->m_DownloadingBundles.erase(name);
        self->m_PendingQueue.push_back(bundle);
        if (++self->m_RetryCount[name] > static_cast<uint32_t>(std::max(0, self->retryCount)))
            self->m_IsDownloadError = true;
        if (request) request->Dispose();
        ++self->m_IdleRoutineCount;
        co_return;
    }
    if (name.find(BundleUtility::LogoLoadingPrefabName()) != std::string::npos)
        CopyLogoBundle(DownloadUtil::GetCacheFilePath(request->Url, hash));
    self->m_DownloadingBundles.erase(name);
    self->OnProgress(*bundle, 1, true);
    request->Dispose();
}

}  // namespace Qvn::ResourceManagement
