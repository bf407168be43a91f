#pragma once
// Downloads a given set of bundles into the bundle cache, at most eight at a time, with
// progress in bytes and retries. A caller polls it once per frame (IsDone / MoveNext) or
// yields it from a routine; each poll puts waiting bundles into free slots. The download
// routines run on the shared routine runner (Qvn::RoutineMgr), which must exist.
//
// A failed bundle goes back to the end of the queue and is tried again; once a bundle has
// failed more than retryCount times IsDownloadError is raised (and stays raised) while the
// retries go on as long as the caller polls: a caller stops polling when it sees the flag.
// Every download is checked against the record's size and CRC before it counts as cached.
//
// Main thread only.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/Routine.hpp"
#include "resources/Runtime/Bundle/BundleManifest.hpp"

namespace Qvn::ResourceManagement {

class BundleDownloader : public std::enable_shared_from_this<BundleDownloader> {
public:
    static constexpr int MaxDownloadingRoutineCount = 8;
    using DownloadingCallback = std::function<void(float downloadedBytes, float totalBytes)>;

    // The bundles are queued in the map's order.
    static std::shared_ptr<BundleDownloader> Create(BundleManifest::DataMap bundles,
                                                    DownloadingCallback downloadingCallback);
    BundleDownloader(BundleManifest::DataMap bundles, DownloadingCallback downloadingCallback);
    BundleDownloader(const BundleDownloader&) = delete;
    BundleDownloader& operator=(const BundleDownloader&) = delete;

    int timeout = 0;     // seconds given to each download request
    int retryCount = 0;  // failures a bundle may have before IsDownloadError

    // The scheduler: fills free slots from the queue; true when nothing waits or runs.
    bool IsDone();
    bool MoveNext() { return !IsDone(); }
    void Reset() {}
    bool IsDownloadError() const { return m_IsDownloadError; }

    size_t PendingCount() const { return m_PendingQueue.size(); }
    size_t DownloadingCount() const { return m_DownloadingBundles.size(); }
    int64_t TotalSize() const { return m_TotalSize; }

private:
    static Engine::Routine Download(std::shared_ptr<BundleDownloader> self,
                                    std::shared_ptr<BundleData> bundle);
    void OnProgress(const BundleData& bundle, float progress, bool finished);

    bool m_IsDownloadError = false;
    BundleManifest::DataMap m_Bundles;
    std::unordered_map<std::string, float> m_DownloadingProgress;
    DownloadingCallback m_OnDownloading;
    std::deque<std::shared_ptr<BundleData>> m_PendingQueue;
    std::unordered_map<std::string, std::shared_ptr<BundleData>> m_DownloadingBundles;
    std::unordered_map<std::string, uint32_t> m_RetryCount;
    int64_t m_TotalSize = 0;
    int m_IdleRoutineCount = MaxDownloadingRoutineCount;
};

}  // namespace Qvn::ResourceManagement
