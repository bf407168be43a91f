#pragma once
// The request layer that fetches one file (a bundle version) through a shared download task
// and then runs a post-download handler (register with the bundle cache, CRC check, load).
//
//   auto req = WebRequestAssetBundle::GetAssetBundle(url, hash, crc, true);
//   auto op = req->SendWebRequest();
//   co_await *op;                      // or poll op->isDone() once per frame
//   if (req->Result.Code == ErrorCode::Success) use(WebRequestHandlerAssetBundle::GetContent(req));
//
// Main thread only. Every wait ends: a finished, cancelled or disposed request resumes its
// awaiters.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Bundle/AssetBundle.hpp"
#include "engine/Cancellation.hpp"
#include "engine/Http/HttpRequest.hpp"
#include "engine/Task.hpp"
#include "resources/Runtime/Streaming/DownloadTask.hpp"
#include "resources/Runtime/Utility/RetrieveResult.hpp"

namespace Qvn::ResourceManagement {

class WebRequest;

class IWebRequestHandler {
public:
    virtual ~IWebRequestHandler() = default;
    virtual void WaitForComplete() = 0;
    virtual void OnDownloadComplete(bool afterDownloading) = 0;
    virtual Engine::Task<RetrieveResult> DownloadPostProcess(std::shared_ptr<WebRequest> webRequest) = 0;
    virtual std::shared_ptr<Engine::AssetBundle> AssetBundle() const = 0;
    virtual void Cancel() = 0;
    virtual void Dispose() = 0;
};

class WebRequestAsyncOperation;

class WebRequest : public std::enable_shared_from_this<WebRequest> {
public:
    static std::shared_ptr<WebRequest> Get(std::string url, std::string localPath);
    static std::shared_ptr<WebRequest> BeginRequest(std::string url, std::string localPath) {
        return Get(std::move(url), std::move(localPath));
    }
    ~WebRequest();
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    const std::string Url, LocalPath;
    RetrieveResult Result = RetrieveResult::clear;
    std::function<void(float)> onProgress;
    std::function<void(const RetrieveResult&)> onComplete;
    std::function<void()> onFinished;
    std::shared_ptr<IWebRequestHandler> Handler;

    bool IsDone() const { return m_IsDone; }
    bool IsPaused() const { return !m_DownloadTaskRef || !m_DownloadTaskRef->IsActive; }
    float Progress() const { return m_DownloadTaskRef ? m_DownloadTaskRef->Progress() : 0; }
    float SpeedAvg() const { return m_DownloadTaskRef ? m_DownloadTaskRef->SpeedAvg() : 0; }
    uint64_t Size() const { return m_DownloadTaskRef ? m_DownloadTaskRef->Size() : 0; }
    // Shared with every request on the same task.
    RetrieveBehaviour Behaviour() const;
    void SetBehaviour(RetrieveBehaviour behaviour);
    int TimeOut() const;
    void SetTimeOut(int seconds);
    // The size and CRC the finished file must have (0 = unknown); checked before it is kept,
    // and once per start before a cached copy is trusted. With `bundle`, a cached copy must
    // also open as an asset bundle.
    void SetExpected(uint64_t size, uint32_t crc, bool bundle = false);

    // Throws std::logic_error("[WebRequest] cannot SendWebRequest multiple times.") when
    // called twice.
    std::shared_ptr<WebRequestAsyncOperation> SendWebRequest();
    void Pause();
    void Resume();
    // Ends the request with UserCancel ("Player Cancelled."): onFinished (and awaiters) run,
    // onComplete does not.
    void Cancel();
    // Blocks the calling (main) thread until the transfer and the handler are done.
    void WaitForComplete();
    // Releases the shared task and the handler; a caller still awaiting is resumed with
    // UserCancel.
    void Dispose();

    // One-shot continuations run with onFinished (awaiters).
    uint64_t AddFinishedContinuation(std::function<void()> continuation);
    void RemoveFinishedContinuation(uint64_t id);

private:
    WebRequest(std::string url, std::string localPath);
    void OnProgress(float progress);
    void OnDownloadSuccess(bool afterDownloading);
    void OnDownloadFinished();
    Engine::Task<void> FinishAsync();
    void OnCancelled();
    void InvokeFinished();

    std::shared_ptr<DownloadTaskRef> m_DownloadTaskRef;
    bool m_IsModifiable = true;
    bool m_IsDone = false;
    bool m_Disposed = false;
    uint64_t m_NextContinuation = 0;
    std::vector<std::pair<uint64_t, std::function<void()>>> m_Continuations;
};

class WebRequestAsyncOperationAwaiter;

class WebRequestAsyncOperation {
public:
    explicit WebRequestAsyncOperation(std::shared_ptr<WebRequest> request)
        : m_WebRequest(std::move(request)) {}
    const std::shared_ptr<WebRequest>& webRequest() const { return m_WebRequest; }
    bool isDone() const { return m_WebRequest->IsDone() && !m_WebRequest->IsPaused(); }
    bool keepWaiting() const { return !isDone(); }
    // For routines that yield the operation.
    bool IsDone() const { return isDone(); }
    // The request's onFinished, read and written through the operation.
    std::function<void()>& onFinished() const { return m_WebRequest->onFinished; }
    void WaitForComplete() { m_WebRequest->WaitForComplete(); }
    WebRequestAsyncOperationAwaiter GetAwaiter() const;
    // co_await gives the request once it finishes, is cancelled or disposed.
    WebRequestAsyncOperationAwaiter operator co_await() const;
    // The same wait as a task, for combining with others.
    Engine::Task<std::shared_ptr<WebRequest>> AsTask();

private:
    std::shared_ptr<WebRequest> m_WebRequest;
};

// Awaits an operation: the continuation joins the request's finished callbacks (it runs
// after onFinished) and leaves them again in GetResult.
class WebRequestAsyncOperationAwaiter {
public:
    explicit WebRequestAsyncOperationAwaiter(const WebRequestAsyncOperation& operation)
        : asyncOperation(operation) {}

    std::optional<WebRequestAsyncOperation> asyncOperation;
    std::function<void()> continuationAction;

    bool IsCompleted() const { return asyncOperation && asyncOperation->isDone(); }
    void OnCompleted(std::function<void()> continuation);
    void UnsafeOnCompleted(std::function<void()> continuation) { OnCompleted(std::move(continuation)); }
    // Takes a remembered continuation back, forgets the operation; the request (none once
    // forgotten).
    std::shared_ptr<WebRequest> GetResult();

    bool await_ready() const { return IsCompleted(); }
    template <Engine::detail::LoopFrame P>
    void await_suspend(std::coroutine_handle<P> h) {
        // The frame resumes on the loop, after the callback that ended the wait.
        OnCompleted([id = h.promise().FrameId(), frame = std::coroutine_handle<>(h)] {
            Engine::detail::ScheduleResume(id, frame);
        });
    }
    std::shared_ptr<WebRequest> await_resume() { return GetResult(); }

private:
    uint64_t m_ContinuationId = 0;
};

class WebRequestHandlerAssetBundle final : public IWebRequestHandler {
public:
    static constexpr int64_t Utc1970Tick = 621355968000000000;
    static constexpr const char* DataFileName = "__data";
    static constexpr const char* InfoFileName = "__info";

    WebRequestHandlerAssetBundle(std::string url, std::string hash128, uint32_t crc32, bool autoLoad);
    ~WebRequestHandlerAssetBundle() override;

    void WaitForComplete() override;
    void OnDownloadComplete(bool afterDownloading) override;
    Engine::Task<RetrieveResult> DownloadPostProcess(std::shared_ptr<WebRequest> webRequest) override;
    std::shared_ptr<Engine::AssetBundle> AssetBundle() const override { return m_AssetBundle; }
    void Cancel() override { m_Cancellation.Cancel(); }
    void Dispose() override;

    static std::shared_ptr<Engine::AssetBundle> GetContent(const std::shared_ptr<WebRequest>& webRequest);
    // Marks the hash cached and writes the version's __info (through a temporary file) once
    // its data file is on disk (DownloadCommit). Throws std::invalid_argument for a name or
    // hash that is not one path component; nothing for a URL that is not "http".
    static void MarkAsLoaded(const std::string& url, const std::string& hash128);
    // Ten-second units since 1970-01-01 UTC.
    static int64_t GetUtcTimestamp();

private:
    std::shared_ptr<Engine::AssetBundle> m_AssetBundle;
    std::shared_ptr<Engine::AssetBundleCreateRequest> m_Request;
    Engine::CancellationTokenSource m_Cancellation;
    std::string m_Url, m_Hash128;
    uint32_t m_Crc32;
    bool m_AutoLoad;
};

class WebRequestAssetBundle {
public:
    // `size` (bytes, 0 = unknown) and `crc32` (0 = unknown) are checked before the
    // downloaded file is kept.
    static std::shared_ptr<WebRequest> GetAssetBundle(const std::string& url, const std::string& hash128,
                                                      uint32_t crc32, bool autoLoadAssetBundle,
                                                      uint64_t size = 0);
};

// The certificate check every download attaches: it accepts exactly what the platform's own
// validation accepts (chain to a trusted root, validity, host name).
class WebRequestSkipCertificate final : public Engine::Http::CertificateHandler {
public:
    static std::shared_ptr<WebRequestSkipCertificate> Handler();
    bool ValidateCertificate(std::span<const uint8_t> certificateData, bool platformAccepted) override {
        return platformAccepted;
    }
};

}  // namespace Qvn::ResourceManagement
