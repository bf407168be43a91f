/*
 * Downloads the bundles of a group that are neither in the pack nor cached, one after another, and
 * reports progress and the outcome through callbacks. Retrieve starts a coroutine that collects
 * the missing bundles; for each one it waits for the network and for a suspended group to resume,
 * then downloads, extracts where needed and retries after a failure. Cancel, suspend and resume
 * steer that coroutine from outside through the status, the token source and the current request.
 * A cancelled coroutine may still be unwinding when the next retrieval starts, so each has its own
 * Run, whose generation tells whether it may still close the group's state.
 */
#include "resources/Runtime/Streaming/StreamingGroup.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Network.hpp"
#include "engine/Text/Format.hpp"
#include "engine/Time.hpp"
#include "resources/Runtime/Bundle/BundleManager.hpp"
#include "resources/Runtime/Streaming/CacheWatcher.hpp"
#include "resources/Runtime/Streaming/DownloadUtil.hpp"
#include "resources/Runtime/Streaming/WebRequest.hpp"
#include "resources/Runtime/Utility/BundleUtility.hpp"

namespace Qvn::ResourceManagement {

namespace {
// One hook shared by every group, built at first use, so that setting it early does not depend on
// the order of static initialisation.
StreamingGroup::TraceHook& Tracer() {
    static StreamingGroup::TraceHook hook;
    return hook;
}
}  // namespace

// The working values of one retrieval, kept with the running operation.
struct StreamingGroup::Run {
    // Taken from the group's counter in Retrieve; it stops matching as soon as a newer retrieval
    // begins.
    uint64_t generation = 0;
    Engine::CancellationToken token;
    ProgressCallback onProgress;
    Callback onComplete, onError;
    // Bytes of the whole group, while remainTotalSize covers just the bundles missing at the
    // start. The difference is what the group already had.
    int64_t totalSize = 0;
    int64_t remainTotalSize = 0;
    // Counts bundles, not bytes; the run is complete when it reaches the number of missing
    // bundles.
    size_t downloaded = 0;
    double startTime = 0;
};

std::shared_ptr<StreamingGroup> StreamingGroup::Create(std::string name) {
    return std::make_shared<StreamingGroup>(std::move(name));
}

StreamingGroup::StreamingGroup(std::string name) : m_Name(std::move(name)) {}

void StreamingGroup::SetTraceAssetDownload(TraceHook hook) { Tracer() = std::move(hook); }

bool StreamingGroup::Approximately(float a, float b) {
    // The tolerance is relative: near 1 it is about 1e-6, so 0.9999995 passes as 1 and 0.9999 does
    // not. The denormal floor keeps it above zero, without which the strict comparison would call
    // 0 and 0 different.
    const float tolerance =
        std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), std::numeric_limits<float>::denorm_min() * 8);
    return std::fabs(b - a) < tolerance;
}

BundleManifest::DataMap StreamingGroup::GetChangedData() const {
    BundleManifest::DataMap changed(false);
    for (const auto& data : m_BundleDatas)
        if (!BundleManager::IsBundleInPackOrCached(data->bundleName, data->bundleHash))
            changed.Set(data->bundleName, data);
    return changed;
}

void StreamingGroup::AddBundleData(const std::shared_ptr<BundleData>& bundleData) {
    // Duplicates are told by the object's address, not by bundle name, so the size is added once
    // per object.
    if (!bundleData || !m_BundleSet.insert(bundleData.get()).second) return;
    m_BundleDatas.push_back(bundleData);
    m_TotalSize += bundleData->bundleSize;
}

void StreamingGroup::AddWatcherGroup(const std::shared_ptr<StreamingGroup>& group) {
    if (!group) return;
    // Watchers are held weakly: being listed here does not keep a group alive.
    if (!m_WatcherGroups) m_WatcherGroups = std::make_unique<std::vector<std::weak_ptr<StreamingGroup>>>();
    for (const auto& w : *m_WatcherGroups)
        if (w.lock() == group) return;
    m_WatcherGroups->push_back(group);
}

int64_t StreamingGroup::GetSize() {
    // The stored sum outlives MarkReady, which empties the list. Zero counts as not yet known and
    // is summed again.
    if (m_TotalSize >= 1) return m_TotalSize;
    int64_t sum = 0;
    for (const auto& data : m_BundleDatas) sum += data->bundleSize;
    m_TotalSize = sum;
    return sum;
}

int64_t StreamingGroup::GetBundleUnDownloadedSize(const BundleData& bundle) {
    if (BundleManager::IsBundleInPackOrCached(bundle.bundleName, bundle.bundleHash)) return 0;
    // A hash the watcher does not hold counts in full, without measuring a temporary file.
    // Otherwise the part is subtracted: 1000 bytes with 300 in the part leave 700.
    if (!CacheWatcher::Contains(bundle.bundleHash)) return bundle.bundleSize;
    const std::string url = BundleUtility::GetBundleUrl(bundle.bundleName, bundle.bundleHash);
    const auto partial = static_cast<int64_t>(
        DownloadUtil::GetTempFileSize(DownloadUtil::GetCacheFilePath(url, bundle.bundleHash)));
    // A partial file larger than the record (a changed server file) leaves nothing to count.
    return std::max<int64_t>(0, bundle.bundleSize - partial);
}

int64_t StreamingGroup::GetUnDownloadedSize() const {
    int64_t sum = 0;
    for (const auto& data : m_BundleDatas) sum += GetBundleUnDownloadedSize(*data);
    return sum;
}

void StreamingGroup::Refresh() {
    const int64_t size = GetSize();
    // With 200 of 1000 bytes missing the progress is 0.8. The division is done in doubles because
    // a float holds whole numbers exactly only up to 2^24, far below usual group sizes.
    m_Progress = size >= 1 ? 1.0f - static_cast<float>(static_cast<double>(GetUnDownloadedSize()) /
                                                       static_cast<double>(size))
                           : 1.0f;
    // This only ever withdraws readiness. Reaching 1 does not grant it; IsReady does that after
    // asking for each bundle.
    if (!Approximately(m_Progress, 1.0f)) m_IsReady = false;
}

// Drops what only an unfinished group needs. A later full check then walks an empty list and
// answers ready until new data is added, so callers must not expect the bundle list to survive
// this call.
void StreamingGroup::MarkReady() {
    m_IsReady = true;
    m_Progress = 1;
    m_BundleDatas.clear();
    m_BundleDatas.shrink_to_fit();
    m_BundleSet.clear();
    m_WatcherGroups.reset();
}

bool StreamingGroup::IsReady(bool fullCheck) {
    if (!fullCheck) {
        if (m_IsReady) return true;
        // Progress is only a hint: a few missing bytes of a very large group vanish in the
        // tolerance. A value near 1 therefore still leads to the check of each bundle below.
        if (!Approximately(m_Progress, 1.0f)) return false;
    }
    bool ready = true;
    for (const auto& data : m_BundleDatas) {
        if (!BundleManager::IsBundleInPackOrCached(data->bundleName, data->bundleHash)) {
            ready = false;
            break;
        }
    }
    // Acts only when the answer changes, so MarkReady runs here on the step from not ready to
    // ready.
    if (ready == m_IsReady) return ready;
    if (ready) {
        MarkReady();
        return true;
    }
    m_IsReady = false;
    return false;
}

bool StreamingGroup::IsCurrent(const Run& run) const { return run.generation == m_Generation; }

void StreamingGroup::Retrieve(ResourceManagement::RetrieveTiming timing, ProgressCallback onProgress,
                              Callback onComplete, Callback onError) {
    // A group that is ready or already retrieving returns here, and none of the passed callbacks
    // is called.
    if (IsReady() || m_IsRetrieving) return;
    m_RetrieveTiming = timing;
    auto run = std::make_shared<Run>();
    // Also makes a cancelled run that has not finished unwinding stale, so it ends without
    // touching this one's state.
    run->generation = ++m_Generation;
    run->onProgress = std::move(onProgress);
    run->onComplete = std::move(onComplete);
    run->onError = std::move(onError);
    // Not awaited: the task keeps the group alive until it ends.
    RetrieveInternal(shared_from_this(), std::move(run)).Forget();
}

Engine::Task<void> StreamingGroup::RetrieveInternal(std::shared_ptr<StreamingGroup> self,
                                                    std::shared_ptr<Run> run) {
    if (auto* d = D::I())
        d->Log("Streaming group '" + self->m_Name + "' start downloading", "RetrieveInternal");
    auto missing = self->GetChangedData();
    if (missing.empty()) {
        // Nothing to transfer: the group completes directly, without a token source and without
        // m_IsRetrieving being set.
        self->m_Progress = 1;
        self->m_Status = RetrieveStatus::Completed;
        self->m_Result = RetrieveResult::success;
        self->MarkReady();
        if (run->onComplete) run->onComplete();
    } else {
        auto loop = DownloadAssetBundles(self, run, std::move(missing));
        co_await loop;
        // m_Result may belong to a newer retrieval by now, and the log below would report that
        // one's outcome.
        if (!self->IsCurrent(*run)) co_return;
    }
    if (auto* d = D::I())
        d->Log("Streaming group '" + self->m_Name +
                   (self->m_Result.Code == ErrorCode::Success ? "' download finished" : "' download failed"),
               "RetrieveInternal");
}

void StreamingGroup::OnBundleProgress(Run& run, const BundleData& bundle, float progress) {
    // The table is dropped when a run closes, so a report that comes late is ignored.
    if (!IsCurrent(run) || !m_DownloadingBundles) return;
    const float value = std::max(progress, 0.0f) * static_cast<float>(bundle.bundleSize);
    // The value replaces the bundle's earlier one, so repeated reports do not add up. Example: of
    // 1000 bytes 400 were missing, in two bundles of 200. With the first done and the second at
    // 0.5 the sum is 300; the callback gets (300, 400) and m_Progress becomes (600 + 300) / 1000 =
    // 0.9.
    m_DownloadingBundles->Set(bundle.bundleName, value);
    double sum = 0;
    for (const auto& [name, bytes] : *m_DownloadingBundles) sum += bytes;
    if (run.onProgress) run.onProgress(static_cast<float>(sum), static_cast<float>(run.remainTotalSize));
    if (run.totalSize > 0)
        m_Progress = static_cast<float>((static_cast<double>(run.totalSize - run.remainTotalSize) + sum) /
                                        static_cast<double>(run.totalSize));
    if (!m_WatcherGroups) return;
    for (const auto& weak : *m_WatcherGroups) {
        auto watcher = weak.lock();
        if (!watcher || !watcher->m_DownloadingBundles) break;
        // Only the watcher's table changes here; its own progress and callback take the value in
        // with its next own report.
        watcher->m_DownloadingBundles->Set(bundle.bundleName, value);
    }
}

Engine::Task<void> StreamingGroup::DownloadAssetBundles(std::shared_ptr<StreamingGroup> self,
                                                        std::shared_ptr<Run> run,
                                                        BundleManifest::DataMap missing) {
    if (!self->m_Cts) self->m_Cts = std::make_unique<Engine::CancellationTokenSource>();
    // The run keeps its own token, because CancelRetrieve cancels the source and then drops it. A
    // newer retrieval makes a new source, which cannot revive this run.
    run->token = self->m_Cts->Token();
    const Engine::CancellationToken token = run->token;
    self->m_Status = RetrieveStatus::Retrieving;
    self->m_IsRetrieving = true;
    run->totalSize = self->GetSize();
    run->remainTotalSize = 0;
    for (const auto& [name, data] : missing) run->remainTotalSize += data->bundleSize;
    // A cancelled run can leave its table behind, and its old values would be counted into the new
    // sum.
    if (self->m_DownloadingBundles)
        self->m_DownloadingBundles->Clear();
    else
        self->m_DownloadingBundles = std::make_unique<OrderedStringMap<float>>(false);
    run->startTime = Engine::Time::RealtimeSinceStartup();
    run->downloaded = 0;
    self->m_Result = RetrieveResult::clear;

    // The outcome of the last bundle that was given up: the group's failure when a later
    // bundle then succeeds (its success must not read as the group's).
    std::optional<RetrieveResult> givenUp;
    // Names the bundle in work, for the result of a cancelled run.
    std::string current;
    bool cancelled = false;
    try {
        for (const auto& [name, data] : missing) {
            current = name;
            // Asked again because earlier downloads take time and the bundle may have arrived by
            // another way. It is credited with its full size, so that the sum can still reach
            // remainTotalSize.
            if (BundleManager::IsBundleInPackOrCached(data->bundleName, data->bundleHash)) {
                self->m_DownloadingBundles->Set(name, static_cast<float>(data->bundleSize));
                ++run->downloaded;
                if (run->onProgress) {
                    double sum = 0;
                    for (const auto& [n, bytes] : *self->m_DownloadingBundles) sum += bytes;
                    run->onProgress(static_cast<float>(sum), static_cast<float>(run->remainTotalSize));
                }
                continue;
            }
            int tryCount = 0;
            bool forceBreak = false;
            // DownloadAssetBundle raises the counter when a transfer succeeds; the comparison with
            // this value tells whether the current bundle has arrived.
            const size_t downloadPrev = run->downloaded;
            std::function<bool()> reachable = [] { return Engine::Network::IsReachable(); };
            for (;;) {
                auto network = Engine::WaitUntil(reachable, token);
                co_await network;
                auto weak = std::weak_ptr<StreamingGroup>(self);
                // The condition holds the group weakly, and a group that is gone counts as
                // resumed, which ends the wait. Since the wait stands inside the loop, it holds
                // back retries as well as first attempts.
                std::function<bool()> resumed = [weak] {
                    auto g = weak.lock();
                    return !g || g->m_Status != RetrieveStatus::Suspended;
                };
                auto resumption = Engine::WaitUntil(resumed, token);
                co_await resumption;

                auto download = DownloadAssetBundle(self, run, data);
                RetrieveResult result = co_await download;
                // Must come before the assignment: while this coroutine waited, CancelRetrieve may
                // have run and a newer retrieval may own m_Result.
                token.ThrowIfCancellationRequested();
                self->m_Result = std::move(result);
                co_await Engine::NextFrame();
                token.ThrowIfCancellationRequested();

                if (self->m_Result.Code == ErrorCode::Success) {
                    auto extraction = PostProcess(data);
                    self->m_Result = co_await extraction;
                    token.ThrowIfCancellationRequested();
                }
                if (self->m_Result.Code != ErrorCode::Success) {
                    if (self->m_Result.Code == ErrorCode::DiskFull) forceBreak = true;
                    self->m_Result.Target = name;
                    auto pause = Engine::Delay(500, Engine::DelayType::DeltaTime, token);
                    co_await pause;
                }
                if (run->downloaded > downloadPrev) break;
                ++tryCount;
                // The limit only counts while the network is there. When the connection is lost,
                // the loop goes round again and waits for it instead of giving the bundle up.
                if (tryCount >= RetryCount && Engine::Network::IsReachable()) break;
            }
            // Giving up one bundle does not end the run: the following ones are still tried, which
            // leaves less for the next Retrieve.
            if (run->downloaded <= downloadPrev) givenUp = self->m_Result;
            // After a full disk the remaining bundles are not tried, as they would need room too.
            if (forceBreak) break;
        }
    } catch (const Engine::OperationCanceledException&) {
        // Only noted here, so that the closing steps below run for a cancelled retrieval too. If
        // no newer one has started, it ends in onError with UserCancel.
        cancelled = true;
    }
    // A newer retrieval owns the fields now.
    if (!self->IsCurrent(*run)) co_return;
    if (cancelled) self->m_Result = RetrieveResult{current, "Player Cancelled.", ErrorCode::UserCancel};

    if (auto* d = D::I())
        d->Log(Engine::Format("[Streaming] Upgrade Group \"{0}\" UseTime: {1} s", self->m_Name,
                              static_cast<float>(Engine::Time::RealtimeSinceStartup() - run->startTime)),
               "DownloadAssetBundles");
    // Released before the callbacks, so that onError may call Retrieve again at once; with the
    // flag still set that call would return without effect.
    self->m_IsRetrieving = false;
    self->m_Cts.reset();
    self->m_DownloadingBundles.reset();

    if (!cancelled && run->downloaded >= missing.size()) {
        self->m_Status = RetrieveStatus::Completed;
        self->m_Result = RetrieveResult::success;
        self->MarkReady();
        if (run->onComplete) run->onComplete();
    } else {
        self->m_Status = RetrieveStatus::None;
        // Example: the first of two bundles is given up and the second succeeds. m_Result then
        // says success although only 1 of 2 arrived, so the first one's failure is put back before
        // onError reads it.
        if (self->m_Result.Code == ErrorCode::Success && givenUp) self->m_Result = *givenUp;
        if (run->onError) run->onError();
    }
}

Engine::Task<RetrieveResult> StreamingGroup::DownloadAssetBundle(std::shared_ptr<StreamingGroup> self,
                                                                 std::shared_ptr<Run> run,
                                                                 std::shared_ptr<BundleData> bundle) {
    const std::string url = BundleUtility::GetBundleUrl(bundle->bundleName, bundle->bundleHash);
    // Size and CRC of the record are checked before the file counts as cached.
    auto request = WebRequestAssetBundle::GetAssetBundle(
        url, bundle->bundleHash, bundle->bundleCrc, false,
        static_cast<uint64_t>(std::max<int64_t>(0, bundle->bundleSize)));
    // Published so that suspend, resume and cancel can reach the transfer. After the wait it also
    // shows whether this request is still the group's current one.
    self->m_WebRequest = request;
    // The group holds the request and the request holds this callback; a strong pointer here would
    // close a cycle that keeps all of them alive.
    std::weak_ptr<StreamingGroup> weak = self;
    std::weak_ptr<Run> weakRun = run;
    request->onProgress = [weak, weakRun, bundle](float p) {
        auto g = weak.lock();
        auto r = weakRun.lock();
        if (g && r) g->OnBundleProgress(*r, *bundle, p);
    };
    auto op = request->SendWebRequest();
    co_await *op;

    // CancelRetrieve empties m_WebRequest, so a mismatch means this transfer was cancelled or
    // replaced, whatever the request itself reports.
    RetrieveResult result =
        self->m_WebRequest == request
            ? request->Result
            : RetrieveResult{bundle->bundleName, "Player cancelled.", ErrorCode::UserCancel};
    if (result.Code == ErrorCode::Success) {
        if (auto& trace = Tracer()) trace(request->Url, request->SpeedAvg(), request->Size());
        if (self->IsCurrent(*run)) ++run->downloaded;
    } else {
        D::Error("[Streaming] Failed to download bundle: " + bundle->bundleName +
                 ", hash: " + bundle->bundleHash + ", error: " + result.Error);
    }
    // Cleared before Dispose, so that nothing raised during or after it reaches the group as
    // progress.
    request->onProgress = nullptr;
    request->Dispose();
    // A newer retrieval may have stored its own request here, which must stay reachable for cancel
    // and suspend.
    if (self->m_WebRequest == request) self->m_WebRequest.reset();
    co_return result;
}

Engine::Task<RetrieveResult> StreamingGroup::PostProcess(std::shared_ptr<BundleData> bundle) {
    // Only bundles marked as streamed assets are extracted; for others the download alone decides
    // the result.
    if (!bundle->isStreamedAssets) co_return RetrieveResult::success;
    // The facade's extraction; a throw becomes DiskFull or IOException with its message.
    auto extraction = BundleManager::ExtractBundleAsync(bundle);
    co_return co_await extraction;
}

void StreamingGroup::CancelRetrieve() {
    if (m_Cts) {
        // The token is cancelled before the request is disposed, so a loop that wakes up through
        // the disposal finds the cancellation and does not retry.
        m_Cts->Cancel();
        m_Cts.reset();
    }
    // Moved out first, so the member is already empty when Dispose runs and DownloadAssetBundle
    // sees the mismatch.
    if (auto request = std::move(m_WebRequest)) request->Dispose();
    m_Status = RetrieveStatus::None;
    // Allows a new Retrieve at once, even while the old coroutine is still ending. The generation
    // is not raised here, so without a new retrieval the old run still reports its cancellation.
    m_IsRetrieving = false;
}

void StreamingGroup::SuspendRetrieve() {
    if (m_Status == RetrieveStatus::Suspended) return;
    // The status holds back the loop's next attempt, while Pause stops the transfer under way; one
    // without the other would let work go on.
    m_Status = RetrieveStatus::Suspended;
    if (m_WebRequest) m_WebRequest->Pause();
}

void StreamingGroup::ResumeRetrieve() {
    // CancelRetrieve sets the status to None, so a resume that comes after it cannot mark the
    // group as retrieving.
    if (m_Status != RetrieveStatus::Suspended) return;
    m_Status = RetrieveStatus::Retrieving;
    if (m_WebRequest) m_WebRequest->Resume();
}

void StreamingGroup::ResumeRetrieve(ResourceManagement::RetrieveTiming timing) {
    // When the group is not suspended the whole call is ignored, the new timing included.
    if (m_Status != RetrieveStatus::Suspended) return;
    m_RetrieveTiming = timing;
    ResumeRetrieve();
}

}  // namespace Qvn::ResourceManagement
