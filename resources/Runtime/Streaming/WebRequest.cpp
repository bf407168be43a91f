/*
 * Drives one download from sending to its final result, and supplies the asset bundle handler that
 * runs once the file has arrived. SendWebRequest hooks the request to its download task; the
 * task's reports come back through OnDownloadSuccess and OnDownloadFinished, and FinishAsync then
 * lets the handler post-process the file before waiters are told. Awaiters and tasks wait through
 * one-shot continuations kept in the request, which finishing, cancelling and disposing each
 * drain. Because user callbacks may drop the last reference to a request, the methods that run
 * them hold a shared pointer to it meanwhile.
 */
#include "resources/Runtime/Streaming/WebRequest.hpp"

#include <filesystem>
#include <stdexcept>
#include <thread>

#include "common/Runtime/Debug/D.hpp"
#include "engine/BundleCache/BundleCache.hpp"
#include "engine/MainThread.hpp"
#include "resources/Runtime/Streaming/CacheWatcher.hpp"
#include "resources/Runtime/Streaming/DownloadCommit.hpp"
#include "resources/Runtime/Streaming/DownloadUtil.hpp"
#include "resources/Runtime/Utility/HashHelper.hpp"

namespace Qvn::ResourceManagement {

// ---- WebRequest --------------------------------------------------------------------------

WebRequest::WebRequest(std::string url, std::string localPath)
    : Url(std::move(url)),
      LocalPath(std::move(localPath)),
      m_DownloadTaskRef(DownloadTask::Get(Url, LocalPath)) {}

// After Dispose both pointers are null, so this releases only what a request that was never
// disposed still holds.
WebRequest::~WebRequest() {
    if (m_DownloadTaskRef) m_DownloadTaskRef->Dispose();
    if (Handler) Handler->Dispose();
}

// The constructor is private, which rules out make_shared. The result must be owned by a
// shared_ptr because sending, finishing and disposing call shared_from_this.
std::shared_ptr<WebRequest> WebRequest::Get(std::string url, std::string localPath) {
    return std::shared_ptr<WebRequest>(new WebRequest(std::move(url), std::move(localPath)));
}

// The task reference is gone after Dispose; this and the accessors below then fall back to a fixed
// value or do nothing.
RetrieveBehaviour WebRequest::Behaviour() const {
    return m_DownloadTaskRef ? m_DownloadTaskRef->Behaviour() : RetrieveBehaviour::Always;
}
void WebRequest::SetBehaviour(RetrieveBehaviour behaviour) {
    if (m_DownloadTaskRef) m_DownloadTaskRef->SetBehaviour(behaviour);
}
int WebRequest::TimeOut() const { return m_DownloadTaskRef ? m_DownloadTaskRef->TimeOut() : 0; }
void WebRequest::SetTimeOut(int seconds) {
    if (m_DownloadTaskRef) m_DownloadTaskRef->SetTimeOut(seconds);
}
void WebRequest::SetExpected(uint64_t size, uint32_t crc, bool bundle) {
    if (m_DownloadTaskRef) m_DownloadTaskRef->SetExpected(size, crc, bundle);
}

std::shared_ptr<WebRequestAsyncOperation> WebRequest::SendWebRequest() {
    QVN_ASSERT_MAIN_THREAD();
    // The flag falls before the task starts, so a second call throws even if the first transfer
    // has already ended. Pause and Resume act on the task directly and do not touch it.
    if (!m_IsModifiable) throw std::logic_error("[WebRequest] cannot SendWebRequest multiple times.");
    m_IsModifiable = false;
    auto op = std::make_shared<WebRequestAsyncOperation>(shared_from_this());
    if (!m_DownloadTaskRef) return op;
    // The request owns the task reference that stores these callbacks; a strong pointer in them
    // would form a cycle and keep both alive. A callback that arrives after the request has died
    // does nothing.
    std::weak_ptr<WebRequest> weak = weak_from_this();
    m_DownloadTaskRef->onProgress = [weak](float p) {
        if (auto self = weak.lock()) self->OnProgress(p);
    };
    m_DownloadTaskRef->onComplete = [weak](bool after) {
        if (auto self = weak.lock()) self->OnDownloadSuccess(after);
    };
    m_DownloadTaskRef->onDownloadFinished = [weak] {
        if (auto self = weak.lock()) self->OnDownloadFinished();
    };
    // Run comes last so that the task finds all three callbacks in place, whatever it reports
    // while starting.
    m_DownloadTaskRef->Run();
    return op;
}

void WebRequest::Pause() {
    if (m_DownloadTaskRef) m_DownloadTaskRef->Cancel();
}
void WebRequest::Resume() {
    if (m_DownloadTaskRef) m_DownloadTaskRef->Run();
}

void WebRequest::Cancel() {
    QVN_ASSERT_MAIN_THREAD();
    // The transfer and the handler's token are stopped before OnCancelled runs callbacks, so those
    // callbacks see a request that has already been told to stop.
    if (m_DownloadTaskRef) m_DownloadTaskRef->Cancel();
    if (Handler) Handler->Cancel();
    OnCancelled();
}

void WebRequest::OnCancelled() {
    // The result is set first because onFinished and the awaiters read it. onFinished is cleared
    // afterwards so that a later InvokeFinished cannot call it a second time.
    Result = {Url, "Player Cancelled.", ErrorCode::UserCancel};
    InvokeFinished();
    onFinished = nullptr;
}

void WebRequest::InvokeFinished() {
    // Holds the request through the callbacks, since one of them may release the last outside
    // reference.
    auto self = shared_from_this();
    if (onFinished) {
        // Calls a copy, so the callback may replace or clear onFinished without destroying the
        // closure that is running.
        auto f = onFinished;
        f();
    }
    // The list is moved out before the loop: each continuation runs once, and one that adds or
    // removes continuations changes the emptied member, not the list being walked.
    auto continuations = std::move(m_Continuations);
    m_Continuations.clear();
    for (auto& [id, c] : continuations) c();
}

void WebRequest::WaitForComplete() {
    QVN_ASSERT_MAIN_THREAD();
    if (m_DownloadTaskRef) m_DownloadTaskRef->WaitForComplete();
    if (Handler) Handler->WaitForComplete();
    m_IsDone = true;
}

void WebRequest::Dispose() {
    QVN_ASSERT_MAIN_THREAD();
    if (m_Disposed) return;
    // Set before anything is released: a FinishAsync still suspended in the handler checks this
    // flag when it resumes and stops there. It also makes a second Dispose a no-op.
    m_Disposed = true;
    auto self = shared_from_this();
    if (m_DownloadTaskRef) m_DownloadTaskRef->Dispose();
    m_DownloadTaskRef.reset();
    if (Handler) Handler->Dispose();
    Handler.reset();
    if (!m_Continuations.empty()) {
        // Whoever still waits must not wait for ever.
        if (!m_IsDone) Result = {Url, "Request disposed.", ErrorCode::UserCancel};
        // Only the continuations run here; onFinished and onComplete are not called. As in
        // InvokeFinished, the list is detached first.
        auto continuations = std::move(m_Continuations);
        m_Continuations.clear();
        for (auto& [id, c] : continuations) c();
    }
}

// Ids start at 1, so the 0 an awaiter holds before it has registered matches no entry.
uint64_t WebRequest::AddFinishedContinuation(std::function<void()> continuation) {
    m_Continuations.emplace_back(++m_NextContinuation, std::move(continuation));
    return m_NextContinuation;
}

// An id that has already run or was never given out matches nothing and leaves the list as it is.
void WebRequest::RemoveFinishedContinuation(uint64_t id) {
    std::erase_if(m_Continuations, [&](const auto& c) { return c.first == id; });
}

void WebRequest::OnProgress(float progress) {
    if (onProgress) onProgress(progress);
}

void WebRequest::OnDownloadSuccess(bool afterDownloading) {
    // The task's result is copied before the handler hears of it. The flag is passed on so that
    // the handler can tell a fresh download from a file that was already there.
    if (m_DownloadTaskRef) Result = m_DownloadTaskRef->Result();
    if (Handler) Handler->OnDownloadComplete(afterDownloading);
}

void WebRequest::OnDownloadFinished() {
    if (m_DownloadTaskRef) Result = m_DownloadTaskRef->Result();
    // Runs detached, with nobody awaiting it; the coroutine's own `self` keeps the request alive
    // until it ends.
    FinishAsync().Forget();
}

// Turns the transfer's result into the final one. The handler runs only after a successful
// transfer and its result replaces the stored one; exceptions become UserCancel or
// DataProcessFailed, so waiters still get their call.
Engine::Task<void> WebRequest::FinishAsync() {
    auto self = shared_from_this();
    if (Result.Code == ErrorCode::Success && Handler) {
        // A second reference, because Dispose may reset Handler while the post-processing is
        // suspended.
        auto handler = Handler;
        try {
            Result = co_await handler->DownloadPostProcess(self);
        } catch (const Engine::OperationCanceledException&) {
            Result = {Url, "User Cancelled", ErrorCode::UserCancel};
        } catch (const std::exception& e) {
            // A failed post-processing still ends the request.
            Result = {Url, e.what(), ErrorCode::DataProcessFailed};
        }
    }
    // Dispose has already resumed the waiters, so nothing is reported again.
    if (m_Disposed) co_return;
    // Done is set before the callbacks, which may poll IsDone. The order is onFinished, then the
    // continuations, then onComplete with the result.
    m_IsDone = true;
    InvokeFinished();
    if (onComplete) onComplete(Result);
}

WebRequestAsyncOperationAwaiter WebRequestAsyncOperation::GetAwaiter() const {
    return WebRequestAsyncOperationAwaiter(*this);
}

WebRequestAsyncOperationAwaiter WebRequestAsyncOperation::operator co_await() const { return GetAwaiter(); }

void WebRequestAsyncOperationAwaiter::OnCompleted(std::function<void()> continuation) {
    if (!asyncOperation) return;
    continuationAction = std::move(continuation);
    // The id is kept so that GetResult can take back exactly this continuation.
    m_ContinuationId = asyncOperation->webRequest()->AddFinishedContinuation(continuationAction);
}

// After a normal wake-up the request's list has already been emptied and the removal finds
// nothing; it matters when the result is taken early. A second call returns null because the
// operation has been forgotten.
std::shared_ptr<WebRequest> WebRequestAsyncOperationAwaiter::GetResult() {
    if (!asyncOperation) return nullptr;
    // Copied before the reset below, which destroys the operation holding the original pointer.
    std::shared_ptr<WebRequest> request = asyncOperation->webRequest();
    if (continuationAction) {
        request->RemoveFinishedContinuation(m_ContinuationId);
        continuationAction = nullptr;
    }
    asyncOperation.reset();
    return request;
}

Engine::Task<std::shared_ptr<WebRequest>> WebRequestAsyncOperation::AsTask() {
    if (isDone()) return Engine::FromResult(m_WebRequest);
    Engine::TaskCompletionSource<std::shared_ptr<WebRequest>> tcs;
    // The continuation is stored inside the request, so a strong pointer would make the request
    // own itself. The lock succeeds when it runs, as InvokeFinished and Dispose both hold the
    // request.
    std::weak_ptr<WebRequest> weak = m_WebRequest;
    m_WebRequest->AddFinishedContinuation([tcs, weak]() mutable { tcs.TrySetResult(weak.lock()); });
    return tcs.Task();
}

// ---- WebRequestHandlerAssetBundle --------------------------------------------------------

WebRequestHandlerAssetBundle::WebRequestHandlerAssetBundle(std::string url, std::string hash128,
                                                           uint32_t crc32, bool autoLoad)
    : m_Url(std::move(url)), m_Hash128(std::move(hash128)), m_Crc32(crc32), m_AutoLoad(autoLoad) {}

WebRequestHandlerAssetBundle::~WebRequestHandlerAssetBundle() = default;

// Drops only a load still in progress; a bundle already loaded stays available through
// AssetBundle().
void WebRequestHandlerAssetBundle::Dispose() { m_Request.reset(); }

std::shared_ptr<Engine::AssetBundle> WebRequestHandlerAssetBundle::GetContent(
    const std::shared_ptr<WebRequest>& webRequest) {
    return webRequest && webRequest->Handler ? webRequest->Handler->AssetBundle() : nullptr;
}

int64_t WebRequestHandlerAssetBundle::GetUtcTimestamp() {
    // One tick is 100 ns, so 100000000 ticks make ten seconds: 25 seconds after the epoch is
    // 250000000 ticks, which gives 2.
    return (Engine::BundleCache::UtcTicks() - Utc1970Tick) / 100000000;
}

void WebRequestHandlerAssetBundle::MarkAsLoaded(const std::string& url, const std::string& hash128) {
    if (!DownloadUtil::IsHttp(url)) return;
    std::string info, data;
    // Both paths must resolve before anything is recorded, so a bad name or hash throws without
    // leaving a trace.
    if (!DownloadUtil::GetCacheFileInfoPathUnsafe(url, hash128, info) ||
        !DownloadUtil::GetCacheFilePathUnsafe(url, hash128, data))
        throw std::invalid_argument("Invalid bundle name or hash for " + Engine::Http::UrlForLog(url));
    // The record vouches for the data file, so it reaches the disk only after that file has.
    DownloadCommit::RecordAfterSync(data, info, Engine::BundleCache::InfoText(GetUtcTimestamp()));
    CacheWatcher::MarkCached(hash128);
}

void WebRequestHandlerAssetBundle::OnDownloadComplete(bool afterDownloading) {
    // A copy that was already cached arrives with false and keeps its existing record.
    if (afterDownloading) MarkAsLoaded(m_Url, m_Hash128);
}

void WebRequestHandlerAssetBundle::WaitForComplete() {
    // Spins until the bundle load ends or is cancelled. With no load started there is nothing to
    // wait for.
    while (m_Request && !m_Request->IsDone() && !m_Cancellation.IsCancellationRequested())
        std::this_thread::yield();
    // Takes over the finished load itself, as the suspended DownloadPostProcess cannot resume
    // while this thread blocks. That coroutine holds its own reference to the request and still
    // reads it later.
    if (m_Request && !m_AssetBundle && m_Request->IsDone()) {
        m_AssetBundle = m_Request->assetBundle();
        m_Request.reset();
    }
}

// Checks the downloaded file's CRC if one was given, then opens it as a bundle if autoLoad is set.
// Failures come back as a result; cancellation leaves as an exception, which FinishAsync turns
// into UserCancel.
Engine::Task<RetrieveResult> WebRequestHandlerAssetBundle::DownloadPostProcess(
    std::shared_ptr<WebRequest> webRequest) {
    auto token = m_Cancellation.Token();
    token.ThrowIfCancellationRequested();
    if (!webRequest || webRequest->Result.Code != ErrorCode::Success) {
        m_AssetBundle.reset();
        co_return RetrieveResult::clear;
    }
    const std::string dataPath = DownloadUtil::GetCacheFilePath(m_Url, m_Hash128);
    if (m_Crc32 != 0) {
        uint32_t crc = 0;
        // co_await is not allowed inside a catch block, so the exception is carried back to the
        // main thread and rethrown there.
        std::exception_ptr error;
        // Hashing reads the whole file, so it runs off the main thread; the members are touched
        // again only after the switch back.
        co_await Engine::SwitchToThreadPool();
        try {
            crc = HashHelper::GetCRC32(dataPath);
        } catch (...) {
            error = std::current_exception();
        }
        co_await Engine::SwitchToMainThread();
        if (error) std::rethrow_exception(error);
        if (crc != m_Crc32) {
            m_AssetBundle.reset();
            std::string message = "Error while downloading Asset Bundle: CRC Mismatch. Provided " +
                                  std::to_string(m_Crc32) + ", calculated " + std::to_string(crc) +
                                  " from data. Will not load AssetBundle";
            D::Error(message);
            std::string folder;
            std::error_code ec;
            // The version's folder is deleted so that the mismatching data is not picked up as a
            // cached copy. A failed deletion is ignored, and the CRC error is returned either way.
            if (DownloadUtil::GetCacheFolderUnsafe(m_Url, m_Hash128, folder))
                std::filesystem::remove_all(folder, ec);
            co_return RetrieveResult{m_Url, message, ErrorCode::DataProcessFailed};
        }
    }
    if (m_AutoLoad) {
        m_Request = Engine::AssetBundle::LoadFromFileAsync(dataPath);
        // A local reference, because WaitForComplete or Dispose may reset m_Request during the
        // wait.
        auto request = m_Request;
        // Named, not a temporary inside co_await: g++ 12 destroys such temporaries twice.
        std::function<bool()> loaded = [request] { return request->IsDone(); };
        auto wait = Engine::WaitUntil(loaded, token);
        co_await wait;
        // The load and a cancellation can both arrive during the wait; checking again keeps a
        // cancelled request from publishing its bundle.
        token.ThrowIfCancellationRequested();
        m_AssetBundle = request->assetBundle();
        // The error text is read before the member lets go of the request. It is reported only if
        // no bundle came out.
        std::string error = request->Error();
        m_Request.reset();
        if (!m_AssetBundle) co_return RetrieveResult{m_Url, error, HResult::ToErrorCode(HResult::E_FAIL)};
        if (auto h = Engine::Hash128::Parse(m_Hash128))
            Engine::BundleCache::MarkAsUsed(Engine::BundleCache::NameFromUrl(m_Url), *h);
    }
    co_return RetrieveResult::success;
}

// ---- Factories ---------------------------------------------------------------------------

std::shared_ptr<WebRequest> WebRequestAssetBundle::GetAssetBundle(const std::string& url,
                                                                  const std::string& hash128, uint32_t crc32,
                                                                  bool autoLoadAssetBundle, uint64_t size) {
    // The local path depends on URL and hash together, so each version of a bundle has its own
    // place in the cache.
    auto request = WebRequest::Get(url, DownloadUtil::GetCacheFilePath(url, hash128));
    request->SetBehaviour(RetrieveBehaviour::VersionCache);
    // The task checks the manifest's size and CRC before a download is kept and before a
    // cached copy is trusted (once per start), so the handler need not again.
    request->SetExpected(size, crc32, autoLoadAssetBundle);
    request->Handler = std::make_shared<WebRequestHandlerAssetBundle>(url, hash128, 0, autoLoadAssetBundle);
    return request;
}

std::shared_ptr<WebRequestSkipCertificate> WebRequestSkipCertificate::Handler() {
    // One instance serves all callers; the language makes its first construction thread-safe.
    static auto handler = std::make_shared<WebRequestSkipCertificate>();
    return handler;
}

}  // namespace Qvn::ResourceManagement
