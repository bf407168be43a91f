#pragma once
// A named set of bundles fetched from the content server as one unit after start-up.
//
// A retrieval downloads the group's missing bundles one after the other: each bundle waits
// for the network and for resumption, gets three tries while the network is up (a try that
// fails while it is down does not count against it), and a full disk stops the group. The
// streamed text bundles are extracted after their download. Retrieve returns at once; the
// callbacks report the end.
//
// Main thread only. Groups are shared objects (Create): a running retrieval keeps its group
// alive. A retrieval that was cancelled and only ends after a newer one started touches
// nothing and calls nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/Cancellation.hpp"
#include "engine/Task.hpp"
#include "resources/Runtime/Bundle/BundleManifest.hpp"
#include "resources/Runtime/Utility/OrderedStringMap.hpp"
#include "resources/Runtime/Utility/RetrieveResult.hpp"

namespace Qvn::ResourceManagement {

class WebRequest;

enum class RetrieveStatus : int32_t { None = 0, Waiting = 1, Retrieving = 2, Suspended = 3, Completed = 4 };
enum class RetrieveTiming : int32_t { AnyTime = 0, WifiAvailable = 1 };

class StreamingGroup : public std::enable_shared_from_this<StreamingGroup> {
public:
    static constexpr int RetryCount = 3;
    using ProgressCallback = std::function<void(float downloadedBytes, float totalBytes)>;
    using Callback = std::function<void()>;
    using TraceHook = std::function<void(const std::string& url, float speedAvg, uint64_t size)>;

    static std::shared_ptr<StreamingGroup> Create(std::string name);
    explicit StreamingGroup(std::string name);
    StreamingGroup(const StreamingGroup&) = delete;
    StreamingGroup& operator=(const StreamingGroup&) = delete;

    // Where finished downloads are reported (the resource facade's download trace).
    static void SetTraceAssetDownload(TraceHook hook);

    const std::string& Name() const { return m_Name; }
    bool IsRetrieving() const { return m_IsRetrieving; }
    ResourceManagement::RetrieveTiming RetrieveTiming() const { return m_RetrieveTiming; }
    RetrieveStatus Status() const { return m_Status; }
    void SetStatus(RetrieveStatus status) { m_Status = status; }
    const RetrieveResult& Result() const { return m_Result; }
    float Progress() const { return m_Progress; }
    const std::vector<std::shared_ptr<BundleData>>& BundleDatas() const { return m_BundleDatas; }

    // The bundles neither in the package nor in the download cache, in set order.
    BundleManifest::DataMap GetChangedData() const;
    size_t ChangedCount() const { return GetChangedData().size(); }
    void AddBundleData(const std::shared_ptr<BundleData>& bundleData);
    void AddWatcherGroup(const std::shared_ptr<StreamingGroup>& group);
    int64_t GetSize();
    // Bytes still to fetch of one bundle: 0 when present, else its size less its partial
    // download. Throws when the partial download cannot be sized.
    static int64_t GetBundleUnDownloadedSize(const BundleData& bundle);
    int64_t GetUnDownloadedSize() const;
    void Refresh();
    bool IsReady() { return IsReady(false); }
    bool IsReady(bool fullCheck);

    void Retrieve(ResourceManagement::RetrieveTiming timing, ProgressCallback onProgress, Callback onComplete,
                  Callback onError);
    void CancelRetrieve();
    void SuspendRetrieve();
    void ResumeRetrieve();
    void ResumeRetrieve(ResourceManagement::RetrieveTiming timing);

    static bool Approximately(float a, float b);

private:
    struct Run;
    static Engine::Task<void> RetrieveInternal(std::shared_ptr<StreamingGroup> self,
                                               std::shared_ptr<Run> run);
    static Engine::Task<void> DownloadAssetBundles(std::shared_ptr<StreamingGroup> self,
                                                   std::shared_ptr<Run> run, BundleManifest::DataMap missing);
    static Engine::Task<RetrieveResult> DownloadAssetBundle(std::shared_ptr<StreamingGroup> self,
                                                            std::shared_ptr<Run> run,
                                                            std::shared_ptr<BundleData> bundle);
    static Engine::Task<RetrieveResult> PostProcess(std::shared_ptr<BundleData> bundle);
    void OnBundleProgress(Run& run, const BundleData& bundle, float progress);
    void MarkReady();
    bool IsCurrent(const Run& run) const;

    const std::string m_Name;
    bool m_IsRetrieving = false;
    ResourceManagement::RetrieveTiming m_RetrieveTiming = ResourceManagement::RetrieveTiming::AnyTime;
    RetrieveStatus m_Status = RetrieveStatus::None;
    RetrieveResult m_Result = RetrieveResult::clear;
    float m_Progress = 0;
    std::vector<std::shared_ptr<BundleData>> m_BundleDatas;
    std::unordered_set<const BundleData*> m_BundleSet;
    std::unique_ptr<std::vector<std::weak_ptr<StreamingGroup>>> m_WatcherGroups;
    std::unique_ptr<OrderedStringMap<float>> m_DownloadingBundles;
    std::shared_ptr<WebRequest> m_WebRequest;
    bool m_IsReady = false;
    std::unique_ptr<Engine::CancellationTokenSource> m_Cts;
    int64_t m_TotalSize = 0;
    uint64_t m_Generation = 0;  // of the running (or last) retrieval
};

}  // namespace Qvn::ResourceManagement
