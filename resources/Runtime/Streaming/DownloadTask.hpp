#pragma once
// One resumable HTTP download into a local path, shared by every caller that asks for the
// same (URL, local path). The body goes to "<local path>_tmp"; an interrupted transfer goes
// on with "Range: bytes=<tmp length>-" and "If-Range: <validator of the first answer>", so
// a changed file restarts instead of being spliced. A finished transfer is checked (the
// expected size and CRC when known, and a 416's "Content-Range: bytes */N" against the tmp)
// and only then renamed to the local path.
//
// Main thread only. Each caller holds a DownloadTaskRef; the task lives while one exists.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Cancellation.hpp"
#include "engine/Http/HttpRequest.hpp"
#include "engine/Task.hpp"
#include "resources/Runtime/Utility/RetrieveResult.hpp"

namespace Qvn::ResourceManagement {

enum class RetrieveBehaviour : int32_t {
    Always = 0,
    OnDemand = 1,
    VersionCache = 2,
};

class DownloadTaskRef;

class DownloadTask : public std::enable_shared_from_this<DownloadTask> {
public:
    static std::shared_ptr<DownloadTaskRef> Get(const std::string& url, const std::string& localPath);
    // The task of that pair while one handle exists, else nothing (tests, diagnostics).
    static std::shared_ptr<DownloadTask> Find(const std::string& url, const std::string& localPath);

    const std::string Url, LocalPath;
    uint64_t Size = 0;
    float Progress = 0;
    float SpeedAvg = 0;
    bool IsDone = false;
    RetrieveBehaviour Behaviour = RetrieveBehaviour::Always;
    int TimeOut = 0;
    RetrieveResult Result = RetrieveResult::clear;
    // What the finished file must be; 0 = unknown (not checked).
    uint64_t ExpectedSize = 0;
    uint32_t ExpectedCrc = 0;
    // The file is an asset bundle that will be opened: a cached copy must open as one.
    bool ExpectBundle = false;

    // A version-cache file found cached is checked once per start, before it is trusted: its
    // size and CRC when known and, for a bundle, that it opens. A damaged one is logged,
    // removed with its version folder and downloaded again. Forgets which files were checked,
    // as a new start does (tests).
    static void ForgetCheckedFilesForTests();

    void AddRef();
    void DecreaseRef();
    void Run();
    void Cancel();
    // Blocks until the transfer has ended (bounded by the request's stall limit).
    void WaitForComplete();

    int RefCount() const { return m_RefCount; }
    int ActiveRefCount() const { return m_ActiveRefCount; }
    bool IsRunning() const { return m_Cancellation.has_value(); }

    DownloadTask(std::string url, std::string localPath);
    ~DownloadTask();

private:
    friend class DownloadTaskRef;
    struct Listener {
        uint64_t id;
        std::weak_ptr<DownloadTaskRef> ref;
    };

    void CheckRefCount();
    void RunTask();
    void CancelTask();
    bool CheckDownload();
    Engine::Task<void> Download();
    bool SendWebRequestImpl();
    void OnFinalizeFailed();
    // The worker part of a finished transfer: checks and the rename; false when the tmp is
    // gone. Throws on failure (a failed check removes the part first).
    bool VerifyAndMove(long status, std::optional<std::string> contentRange);
    // The length of the part that may be continued (a part without validator goes), with the
    // local path's folder made. Throws std::filesystem errors.
    static uint64_t PrepareTmp(const std::string& local);
    // Reads a cached file on any thread: "" when sound, else what is wrong with it.
    static std::string CheckCachedFile(const std::string& path, uint64_t size, uint32_t crc, bool bundle);
    // Main thread: logs the damage, removes the version and marks it as downloading.
    void DiscardDamaged(const std::string& problem);
    void OnComplete(bool afterDownloading, bool moveFile);
    void OnException(const std::exception& failure, int32_t code);
    void Close();
    void OnFinished();
    void Reset();
    void RaiseProgress(float progress);
    void RaiseComplete(bool afterDownloading);
    bool FinishRequest();
    void Dispose();

    std::optional<Engine::CancellationTokenSource> m_Cancellation;
    std::shared_ptr<Engine::Http::Request> m_Request;
    std::shared_ptr<Engine::Http::FileHandler> m_File;
    bool m_WebRequestHandled = false;
    bool m_Finalized = false;         // WaitForComplete ended the run
    bool m_CheckCached = false;       // the cached file is checked before the run trusts it
    bool m_CachedUnrecorded = false;  // ... and no record names it yet: recorded once sound
    uint64_t m_Run = 0;               // counts runs, so that a stale one never acts
    bool m_RunAgain = false;          // Run() while a cancelled run was still closing
    double m_StartTime = 0;
    uint64_t m_InitialBytes = 0;
    float m_LastProgress = 0;
    int m_RefCount = 0;
    int m_ActiveRefCount = 0;
    std::vector<Listener> m_onComplete, m_onProgress, m_onDownloadFinished;
};

class DownloadTaskRef : public std::enable_shared_from_this<DownloadTaskRef> {
public:
    explicit DownloadTaskRef(std::shared_ptr<DownloadTask> task);
    ~DownloadTaskRef();
    DownloadTaskRef(const DownloadTaskRef&) = delete;
    DownloadTaskRef& operator=(const DownloadTaskRef&) = delete;

    bool IsActive = false;
    std::function<void(bool afterDownloading)> onComplete;
    std::function<void(float progress)> onProgress;
    std::function<void()> onDownloadFinished;

    bool IsDone() const { return m_DownloadTask && m_DownloadTask->IsDone; }
    float Progress() const { return m_DownloadTask ? m_DownloadTask->Progress : 0; }
    uint64_t Size() const { return m_DownloadTask ? m_DownloadTask->Size : 0; }
    float SpeedAvg() const { return m_DownloadTask ? m_DownloadTask->SpeedAvg : 0; }
    RetrieveResult Result() const { return m_DownloadTask ? m_DownloadTask->Result : RetrieveResult::clear; }
    int TimeOut() const { return m_DownloadTask ? m_DownloadTask->TimeOut : 0; }
    void SetTimeOut(int seconds) {
        if (m_DownloadTask) m_DownloadTask->TimeOut = seconds;
    }
    RetrieveBehaviour Behaviour() const {
        return m_DownloadTask ? m_DownloadTask->Behaviour : RetrieveBehaviour::Always;
    }
    void SetBehaviour(RetrieveBehaviour behaviour) {
        if (m_DownloadTask) m_DownloadTask->Behaviour = behaviour;
    }
    void SetExpected(uint64_t size, uint32_t crc, bool bundle = false) {
        if (m_DownloadTask) {
            m_DownloadTask->ExpectedSize = size;
            m_DownloadTask->ExpectedCrc = crc;
            m_DownloadTask->ExpectBundle = bundle;
        }
    }
    const std::shared_ptr<DownloadTask>& Task() const { return m_DownloadTask; }

    void Run();
    void Cancel();
    void Dispose();
    void WaitForComplete();

    void OnComplete(bool afterDownloading);
    void OnProgress(float progress);
    void OnFinished();

private:
    friend class DownloadTask;
    uint64_t m_Id;
    std::shared_ptr<DownloadTask> m_DownloadTask;
};

}  // namespace Qvn::ResourceManagement
