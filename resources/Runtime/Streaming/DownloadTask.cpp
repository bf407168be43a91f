/*
 * Downloads a URL into a temporary part, continues an earlier part when its origin is known,
 * checks the result and renames it to the final path. A table shares one task between callers
 * asking for the same URL and path; each caller holds a reference that counts as a holder and,
 * once run, as an active user. Running a task first decides whether an existing file will do, then
 * starts a coroutine that sends the request, follows progress once a frame, verifies, moves and
 * closes. A blocking wait can take over from that coroutine, which finds the run finalized when it
 * wakes. Task state and listeners belong to the main thread; workers just read, check and move
 * files.
 */
#include "resources/Runtime/Streaming/DownloadTask.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>
#include <unordered_set>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Backtrace.hpp"
#include "engine/Bundle/BundleFormat.hpp"
#include "engine/Bundle/Zip.hpp"
#include "engine/BundleCache/BundleCache.hpp"
#include "engine/File/AtomicFile.hpp"
#include "engine/File/PathSafety.hpp"
#include "engine/Http/ContentRange.hpp"
#include "engine/MainThread.hpp"
#include "engine/Text/StrictNumber.hpp"
#include "engine/Time.hpp"
#include "resources/Runtime/Streaming/CacheWatcher.hpp"
#include "resources/Runtime/Streaming/DownloadCommit.hpp"
#include "resources/Runtime/Streaming/DownloadUtil.hpp"
#include "resources/Runtime/Streaming/WebRequest.hpp"
#include "resources/Runtime/Utility/HashHelper.hpp"

namespace Qvn::ResourceManagement {
namespace {

namespace fs = std::filesystem;
using Table = std::map<std::string, std::map<std::string, std::shared_ptr<DownloadTask>>>;
// Keyed by URL, then by local path. The entries are owning pointers, so a task stays alive until
// DownloadTask::Dispose takes it out, even while no coroutine is running.
Table& DownloadingTasks() {
    static Table table;
    return table;
}

// Version-cache files checked in this process (see ForgetCheckedFilesForTests).
std::unordered_set<std::string>& CheckedFiles() {
    static std::unordered_set<std::string> files;
    return files;
}

// Ids start at 1 and are not reused, so a listener entry can be matched to its reference after the
// reference itself has expired. The counter is not atomic: references must be created on one
// thread.
uint64_t NextRefId() {
    static uint64_t id = 0;
    return ++id;
}

// A download whose bytes are not the expected file; its part is thrown away.
class VerifyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string ValidatorPath(const std::string& localPath) {
    return DownloadUtil::GetTmpPath(localPath) + ".etag";
}

// Reads at most 512 bytes. A missing file and a value with a line break both give an empty string;
// the break matters because the value is sent as a request header. PrepareTmp takes empty to mean
// that the part has no usable validator.
std::string ReadSmallFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    char buf[512];
    size_t n = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    std::string out(buf, n);
    return out.find_first_of("\r\n") == std::string::npos ? out : std::string();
}

// Bytes of the body after which a part is worth continuing: its validator is stored from
// then on (and whenever a transfer ends unfinished). A smaller part cut by a crash is fetched
// again whole, so small downloads never write the side file.
constexpr uint64_t kValidatorAfterBytes = 256u << 10;
// Files up to this size are checked and moved on the main thread: that costs less than the
// two thread hops a worker would.
constexpr uint64_t kCheckInPlaceBytes = 256u << 10;

// The finished part replaces the file in one rename: there is no moment at which neither the
// old file nor the new one exists. An on-demand file counts as downloaded for as long as it
// exists, so it is synced first; any other joins the next group commit, and what vouches for
// it (the cache's record) waits for that. Throws std::system_error.
void MoveIntoPlace(const std::string& part, const std::string& target, RetrieveBehaviour behaviour) {
    if (behaviour != RetrieveBehaviour::OnDemand) return DownloadCommit::MoveIntoPlace(part, target);
    int err = 0;
    std::string failure = Engine::ReplaceFileAtomic(part, target, true, &err);
    // A failure that comes without an errno is reported as EIO, so the exception does not carry
    // code 0, which would read as success.
    if (!failure.empty()) throw std::system_error(err ? err : EIO, std::generic_category(), failure);
}

// The complete length of a 416's "Content-Range: bytes */N".
std::optional<uint64_t> UnsatisfiedLength(const std::optional<std::string>& contentRange) {
    auto range = contentRange ? Engine::Http::ParseContentRange(*contentRange) : std::nullopt;
    if (!range || range->first) return std::nullopt;
    return range->completeLength;
}

// A record left in the version folder by an earlier file must not vouch for the new one before
// the group commit has synced it: it goes (durably) before the new file is renamed in.
void DropEarlierRecord(const std::string& localPath) {
    const fs::path folder = fs::path(localPath).parent_path();
    const fs::path info = folder / std::string(Engine::BundleCache::InfoFileName);
    // With no record removed the folder has not changed, so there is nothing to sync.
    if (::unlink(info.c_str()) != 0) return;
    // The removal is an entry in the folder, so it is the folder that has to be synced for it to
    // survive a crash.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The tolerance is a millionth of the larger value: 0.5 and 0.5000001 count as equal (limit
// 0.0000005), 0.5 and 0.50001 do not. The tiny floor keeps the limit above zero, so that two zeros
// also compare equal under the strict less-than.
bool Approximately(float a, float b) {
    return std::fabs(b - a) < std::fmax(1e-6f * std::fmax(std::fabs(a), std::fabs(b)), 1.1754944e-38f * 8);
}

std::string Url4Log(const std::string& url) { return Engine::Http::UrlForLog(url); }

// Any 2xx but a 206 carries the whole file.
bool IsWholeAnswer(long status) { return status >= 200 && status < 300 && status != 206; }

// The transfer succeeded (a 2xx), or a 416 says the part on disk already is the whole file;
// even after an error such as a missing length was raised on the way.
bool TransferCompleted(const Engine::Http::Request& request) {
    const long status = request.ResponseCode();
    return (request.Succeeded() && status >= 200 && status < 300) || status == 416;
}

}  // namespace

// ---- DownloadTask ------------------------------------------------------------------------

DownloadTask::DownloadTask(std::string url, std::string localPath)
    : Url(std::move(url)), LocalPath(std::move(localPath)) {}
DownloadTask::~DownloadTask() {
    if (m_Request) m_Request->Abort();
}

// Reuses the task already in the table for this URL and path, so a second caller joins the first
// one's download. The returned reference has been counted but is not active until its Run.
std::shared_ptr<DownloadTaskRef> DownloadTask::Get(const std::string& url, const std::string& localPath) {
    QVN_ASSERT_MAIN_THREAD();
    auto& slot = DownloadingTasks()[url][localPath];
    if (!slot) slot = std::make_shared<DownloadTask>(url, localPath);
    return std::make_shared<DownloadTaskRef>(slot);
}

// Looks up without creating entries and without adding to the reference count, unlike Get.
std::shared_ptr<DownloadTask> DownloadTask::Find(const std::string& url, const std::string& localPath) {
    auto& table = DownloadingTasks();
    auto a = table.find(url);
    if (a == table.end()) return nullptr;
    auto b = a->second.find(localPath);
    return b == a->second.end() ? nullptr : b->second;
}

void DownloadTask::Dispose() {
    auto& table = DownloadingTasks();
    auto a = table.find(Url);
    if (a == table.end()) return;
    auto b = a->second.find(LocalPath);
    // The slot is compared with this task because another task may have taken the same key since.
    // Erasing it can drop the last owner, so the caller has to hold a pointer of its own, as
    // DecreaseRef does.
    if (b != a->second.end() && b->second.get() == this) a->second.erase(b);
    if (a->second.empty()) table.erase(a);
}

// Active references are a subset of the holders, so the count must stay between 0 and m_RefCount.
// A violation is logged and execution goes on.
void DownloadTask::CheckRefCount() {
    if (m_ActiveRefCount < 0 || m_ActiveRefCount > m_RefCount)
        D::Error("Invalid active refCount of downloadTask: m_ActiveRefCount = " +
                 std::to_string(m_ActiveRefCount) + ", url = " + Url4Log(Url) + ", localPath = " + LocalPath);
}

void DownloadTask::AddRef() {
    ++m_RefCount;
    CheckRefCount();
}

void DownloadTask::DecreaseRef() {
    // Dispose below removes the table's pointer, which may be the last one; this copy keeps the
    // object alive until the method returns.
    auto self = shared_from_this();
    --m_RefCount;
    CheckRefCount();
    if (m_RefCount < 1) {
        CancelTask();
        Dispose();
    }
}

// Called once for each reference that becomes active, also while a run is in progress; Download
// then returns without starting a second transfer.
void DownloadTask::Run() {
    QVN_ASSERT_MAIN_THREAD();
    auto self = shared_from_this();
    ++m_ActiveRefCount;
    CheckRefCount();
    if (m_ActiveRefCount > 0) RunTask();
}

void DownloadTask::RunTask() {
    if (CheckDownload()) Download().Forget();
}

void DownloadTask::Cancel() {
    QVN_ASSERT_MAIN_THREAD();
    auto self = shared_from_this();
    --m_ActiveRefCount;
    CheckRefCount();
    // Other active references keep the download going. With two of them, the first Cancel leaves a
    // count of 1 and the bytes continue; the second reaches 0 and stops the run.
    if (m_ActiveRefCount < 1) CancelTask();
}

void DownloadTask::CancelTask() {
    if (m_Cancellation) {
        m_Cancellation->Cancel();
        // Stop the bytes now; the run notices at its next step.
        if (m_Request) m_Request->Abort();
    } else {
        // With no run there is no coroutine to close the task, so it is marked done here and
        // WaitForComplete returns at once.
        IsDone = true;
    }
    // Keeps SendWebRequestImpl from sending a request for a run cancelled before it got that far.
    // Reset clears the flag for the next run.
    m_WebRequestHandled = true;
}

// Decides whether a run is needed. True asks the caller to start Download; false means that the
// task was completed here and its listeners have already been called.
bool DownloadTask::CheckDownload() {
    auto completeAtOnce = [&](bool afterDownloading) {
        OnComplete(afterDownloading, false);
        Close();
        return false;
    };
    // A reference that joins after a success gets that result without touching the disk or the
    // network.
    if (Result.Code == ErrorCode::Success) return completeAtOnce(false);
    switch (Behaviour) {
        case RetrieveBehaviour::Always:
            return true;
        case RetrieveBehaviour::OnDemand: {
            // The error code form does not throw: a path that cannot be examined counts as missing
            // and leads to a download.
            std::error_code ec;
            if (!fs::exists(LocalPath, ec)) return true;
            return completeAtOnce(false);
        }
        case RetrieveBehaviour::VersionCache: {
            if (LocalPath.empty()) return true;
            std::string hash;
            bool dataExists = false;
            if (CacheWatcher::IsVersionCached(LocalPath, hash, dataExists)) {
                if (CheckedFiles().count(LocalPath)) return completeAtOnce(false);
                // Checked by the run, off the main thread; it completes at once when sound.
                m_CheckCached = true;
                // Becomes the afterDownloading argument once the check passes: false for a file
                // that has its record, true for one that still needs it.
                m_CachedUnrecorded = false;
                return true;
            }
            if (dataExists) {
                // No record names the file: it may be one that a crash cut short before its
                // group commit. Used as it is only when checked in this process already, else
                // once it matches the expected size or CRC; it is recorded then.
                if (CheckedFiles().count(LocalPath)) return completeAtOnce(true);
                // Zero means that no size or CRC was given. One of the two is enough to judge the
                // file.
                if (ExpectedSize != 0 || ExpectedCrc != 0) {
                    m_CheckCached = true;
                    m_CachedUnrecorded = true;
                    return true;
                }
                D::Warning("Cached file " + LocalPath + " of " + Url4Log(Url) +
                           " has no record and nothing to check it against; downloading it again");
                std::error_code ec;
                fs::remove(LocalPath, ec);
            }
            CacheWatcher::MarkDownloading(hash);
            return true;
        }
    }
    throw std::out_of_range("Behaviour");
}

// Leaves m_CheckCached and m_CachedUnrecorded alone: CheckDownload has just set them for the run
// that is starting.
void DownloadTask::Reset() {
    Size = 0;
    SpeedAvg = 0;
    m_LastProgress = 0;
    Progress = 0;
    m_InitialBytes = 0;
    IsDone = false;
    m_WebRequestHandled = false;
    Result = RetrieveResult::clear;
}

// Both Download and WaitForComplete come here. The guard lets whichever is first send the request,
// gives the run a single transfer, and refuses after a cancellation. m_InitialBytes must have been
// set by PrepareTmp before.
bool DownloadTask::SendWebRequestImpl() {
    if (m_WebRequestHandled || m_Request) return false;
    const std::string tmp = DownloadUtil::GetTmpPath(LocalPath);
    m_Request = Engine::Http::Request::Get(Url);
    m_Request->SetCertificateHandler(WebRequestSkipCertificate::Handler());
    m_Request->SetTimeout(TimeOut);
    m_File = std::make_shared<Engine::Http::FileHandler>(tmp, Engine::Http::FileHandler::Mode::Resume,
                                                         m_InitialBytes);
    // Only an on-demand file is synced before its rename; the others join a group commit.
    m_File->SetSyncOnComplete(Behaviour == RetrieveBehaviour::OnDemand);
    m_File->SetValidatorPath(ValidatorPath(LocalPath), kValidatorAfterBytes);
    m_Request->SetDownloadHandler(m_File);
    // Offsets count from zero, so a part of 4096 bytes asks for "bytes=4096-", the first byte it
    // lacks. An empty part sends "bytes=0-", which covers the whole file.
    m_Request->SetRequestHeader("Range", "bytes=" + std::to_string(m_InitialBytes) + "-");
    if (m_InitialBytes > 0) {
        // Only the same version of the file may continue the part on disk.
        std::string validator = ReadSmallFile(ValidatorPath(LocalPath));
        // If the file has changed on the server, If-Range turns the answer into a 200 with the
        // whole new file instead of a 206 that would be joined to old bytes.
        if (!validator.empty()) m_Request->SetRequestHeader("If-Range", validator);
    }
    m_Request->Send();
    m_WebRequestHandled = true;
    return true;
}

// Walks a copy, because a callback may run or cancel references and so change the list. An entry
// removed meanwhile is skipped by its id, and the locked pointer keeps the reference alive during
// its own callback.
void DownloadTask::RaiseProgress(float progress) {
    auto listeners = m_onProgress;
    for (const auto& l : listeners) {
        auto ref = l.ref.lock();
        bool still = std::any_of(m_onProgress.begin(), m_onProgress.end(),
                                 [&](const Listener& x) { return x.id == l.id; });
        if (ref && still) ref->OnProgress(progress);
    }
}

// Uses the same copy and recheck as RaiseProgress, so a reference cancelled by an earlier listener
// in this pass is not told of the completion.
void DownloadTask::RaiseComplete(bool afterDownloading) {
    auto listeners = m_onComplete;
    for (const auto& l : listeners) {
        auto ref = l.ref.lock();
        bool still = std::any_of(m_onComplete.begin(), m_onComplete.end(),
                                 [&](const Listener& x) { return x.id == l.id; });
        if (ref && still) ref->OnComplete(afterDownloading);
    }
}

// One run from start to close. m_Cancellation being set marks a run in progress, from here until
// Close resets it. An exception from the transfer steps is recorded and control still reaches the
// finalizing part, where the response status decides. After each suspension the code must check
// whether WaitForComplete has ended the run meanwhile.
Engine::Task<void> DownloadTask::Download() {
    if (m_Cancellation) {
        // A cancelled run still closing: start again once it has closed.
        if (m_Cancellation->IsCancellationRequested()) m_RunAgain = true;
        co_return;
    }
    // References may be dropped while the coroutine is suspended; this pointer keeps the task
    // alive until the coroutine ends.
    auto self = shared_from_this();
    Reset();
    m_Finalized = false;
    m_Cancellation.emplace();
    // Kept as a local because Close can reset m_Cancellation while the coroutine is suspended, and
    // the loops below test the token right after waking.
    const Engine::CancellationToken token = m_Cancellation->Token();
    m_StartTime = Engine::Time::RealtimeSinceStartup();
    try {
        if (!DownloadUtil::IsHttp(Url))
            throw std::invalid_argument("Unsupported download URL: " + Url4Log(Url));
        if (LocalPath.empty()) throw std::invalid_argument("No local path for " + Url4Log(Url));
        const std::string local = LocalPath;
        // m_Finalized alone is not enough after the cache check: a later run sets it back to
        // false. A changed number tells the older coroutine that the task is no longer its own.
        const uint64_t run = ++m_Run;
        if (m_CheckCached) {
            // Copied on the main thread so that the worker does not read members that may change
            // during the check.
            const uint64_t size = ExpectedSize;
            const uint32_t crc = ExpectedCrc;
            const bool bundle = ExpectBundle;
            std::string problem;
            co_await Engine::SwitchToThreadPool();
            problem = CheckCachedFile(local, size, crc, bundle);
            co_await Engine::SwitchToMainThread();
            // WaitForComplete may have checked it (and run the download) meanwhile.
            if (m_Finalized || run != m_Run) co_return;
            m_CheckCached = false;
            token.ThrowIfCancellationRequested();
            if (problem.empty()) {
                CheckedFiles().insert(LocalPath);
                OnComplete(m_CachedUnrecorded, false);
                Close();
                co_return;
            }
            // The damaged file is gone, so the run carries on below as an ordinary download.
            DiscardDamaged(problem);
        }
        // A stat, a small read and a folder made on the main thread: cheaper than a hop to a
        // worker and back, which costs a frame here.
        try {
            m_InitialBytes = PrepareTmp(local);
        } catch (...) {
            // Marks the request as dealt with, so that nothing sends one for a run whose
            // preparation failed.
            m_WebRequestHandled = true;
            throw;
        }
        token.ThrowIfCancellationRequested();
        SendWebRequestImpl();

        // Waits for the headers. An answer without a length keeps the loop going until the request
        // is done. m_Request is tested on each pass because Close releases it while the coroutine
        // sleeps.
        while (m_Request && !m_Request->IsDone() && !m_Request->GetResponseHeader("Content-Length") &&
               !token.IsCancellationRequested())
            co_await Engine::NextFrame();
        if (m_Finalized) co_return;
        if (m_Request && !token.IsCancellationRequested()) {
            auto length = m_Request->GetResponseHeader("Content-Length");
            const long status = m_Request->ResponseCode();
            // Without this, a 200 carrying 1000 bytes over a part of 400 would be counted as 1400.
            if (IsWholeAnswer(status)) m_InitialBytes = 0;  // it restarted the file
            auto range = m_Request->GetResponseHeader("Content-Range");
            if (auto total = status == 416 ? UnsatisfiedLength(range) : std::nullopt) {
                Size = *total;
            } else if (!length || length->empty()) {
                throw std::runtime_error("Failed to get content length: " + Url4Log(Url));
            } else {
                auto announced = Engine::ParseStrictUInt64(*length);
                // The sum below must not wrap: with 10 bytes on disk, the largest length accepted
                // is UINT64_MAX - 10.
                if (!announced || *announced > UINT64_MAX - m_InitialBytes)
                    throw std::runtime_error("Bad content length \"" + *length + "\": " + Url4Log(Url));
                // The length of a 206 covers just the remainder: 600 announced after 400 on disk
                // gives a Size of 1000 and a first progress of 0.4.
                Size = *announced + m_InitialBytes;
                Progress =
                    Size ? static_cast<float>(static_cast<double>(m_InitialBytes) / static_cast<double>(Size))
                         : 0;
                RaiseProgress(Progress);
            }
        }
        while (m_Request && !m_Request->IsDone()) {
            if (token.IsCancellationRequested()) {
                m_Request->Abort();
                break;
            }
            // With the size unknown or zero there is no fraction to compute, so no progress is
            // raised.
            if (Size > 0) {
                Progress =
                    static_cast<float>(static_cast<double>(m_Request->DownloadedBytes() + m_InitialBytes) /
                                       static_cast<double>(Size));
                // Spares the listeners a call in frames where no noticeable amount has arrived.
                if (!Approximately(Progress, m_LastProgress)) {
                    m_LastProgress = Progress;
                    RaiseProgress(Progress);
                }
            }
            co_await Engine::NextFrame();
            // WaitForComplete has already moved the file and closed the run; going on would
            // finalize it a second time.
            if (m_Finalized) co_return;
        }
    } catch (const std::system_error& e) {
        // This handler stands before the general one because system_error derives from
        // std::exception; it keeps the errno, where the other can report just E_FAIL.
        OnException(e, HResult::FromErrno(e.code().value()));
    } catch (const std::exception& e) {
        OnException(e, HResult::E_FAIL);
    }

    // Finalize.
    if (m_Request) {
        // Also reached after an exception above. A run that stopped before sending has no request
        // and goes straight to Close.
        const long status = m_Request->ResponseCode();
        const bool cancelled = token.IsCancellationRequested();
        const bool ok = !cancelled && TransferCompleted(*m_Request);
        const double elapsed = Engine::Time::RealtimeSinceStartup() - m_StartTime;
        SpeedAvg = DownloadUtil::RoundSpeedInKbs(elapsed > 0 ? static_cast<double>(Size) / elapsed : 0);
        if (ok) {
            auto range = m_Request->GetResponseHeader("Content-Range");
            std::exception_ptr error;
            bool moved = false;
            // A large file is read for its CRC off the main thread.
            const bool offMain = Size > kCheckInPlaceBytes;
            // The limit is inclusive: 262144 bytes are checked on the main thread, 262145 go to a
            // worker.
            if (offMain) co_await Engine::SwitchToThreadPool();
            try {
                moved = VerifyAndMove(status, range);
            } catch (...) {
                // Carried out of the handler because co_await is not allowed inside a catch block,
                // and the failure must be handled back on the main thread.
                error = std::current_exception();
            }
            if (offMain) co_await Engine::SwitchToMainThread();
            if (m_Finalized) co_return;
            if (error) {
                try {
                    std::rethrow_exception(error);
                } catch (const VerifyError& e) {
                    Result = {Url, e.what(), ErrorCode::DataProcessFailed};
                    D::Error(std::string(e.what()));
                } catch (const std::system_error& e) {
                    OnException(e, HResult::FromErrno(e.code().value()));
                } catch (const std::exception& e) {
                    OnException(e, HResult::E_FAIL);
                }
            } else if (moved) {
                CheckedFiles().insert(LocalPath);  // just checked as it arrived
                OnComplete(true, false);
            } else {
                IsDone = true;  // the tmp vanished: closed with the result unchanged
            }
        } else {
            OnFinalizeFailed();
        }
    }
    Close();
}

// Reads the error from the request and the file handler, so it has to run before Close releases
// them.
void DownloadTask::OnFinalizeFailed() {
    const bool cancelled = m_Cancellation && m_Cancellation->IsCancellationRequested();
    const std::string error = m_Request->Error();
    if (!cancelled) D::Error("Download " + Url4Log(Url) + " failed: " + error);
    // An error recorded earlier in the run is closer to the cause and is kept.
    if (Result.Error.empty()) {
        Result.Target = Url;
        Result.Error = error;
    }
    // A failed write has an errno of its own, which says more than the transfer error; a full
    // disk, for example, can then be told apart from a network failure.
    if (m_File && m_File->ErrorErrno() != 0)
        Result.Code = HResult::ToErrorCode(HResult::FromErrno(m_File->ErrorErrno()));
}

// Returns false when there is no part, true once the file is in place, and throws VerifyError
// after discarding wrong bytes. It may run on a worker, so it leaves the result and the listeners
// to its caller.
bool DownloadTask::VerifyAndMove(long status, std::optional<std::string> contentRange) {
    const std::string tmp = DownloadUtil::GetTmpPath(LocalPath);
    std::error_code ec;
    if (!fs::is_regular_file(tmp, ec)) return false;
    // The throwing form: its filesystem_error is a system_error, so the callers still get the
    // errno.
    const uint64_t length = fs::file_size(tmp);
    std::string problem;
    if (status == 416) {
        auto total = UnsatisfiedLength(contentRange);
        if (!total || *total != length)
            problem = "Range not satisfiable: Content-Range " + contentRange.value_or("(none)") +
                      " does not match the " + std::to_string(length) + " bytes downloaded of " +
                      Url4Log(Url);
    }
    // The tests run from cheap to costly and the first problem wins, so a file of the wrong length
    // is not read for its CRC. An expected value of zero skips its test.
    if (problem.empty() && ExpectedSize != 0 && length != ExpectedSize)
        problem = "Size mismatch: expected " + std::to_string(ExpectedSize) + " bytes, downloaded " +
                  std::to_string(length) + " of " + Url4Log(Url);
    if (problem.empty() && ExpectedCrc != 0) {
        const uint32_t crc = HashHelper::GetCRC32(tmp);
        if (crc != ExpectedCrc)
            problem = "Error while downloading Asset Bundle: CRC Mismatch. Provided " +
                      std::to_string(ExpectedCrc) + ", calculated " + std::to_string(crc) +
                      " from data. Will not load AssetBundle";
    }
    if (!problem.empty()) {
        // Part and validator go together; otherwise the next run would continue from the rejected
        // bytes.
        fs::remove(tmp, ec);
        fs::remove(ValidatorPath(LocalPath), ec);
        // A version folder of the cache goes as a whole, so nothing of it is trusted later.
        fs::path folder = fs::path(LocalPath).parent_path();
        // The name test protects the recursive removal: a parent that is not named by a hash may
        // be an ordinary folder holding other files.
        if (Behaviour == RetrieveBehaviour::VersionCache &&
            Engine::PathSafety::IsHexHash(folder.filename().string()))
            fs::remove_all(folder, ec);
        throw VerifyError(problem);
    }
    if (Behaviour == RetrieveBehaviour::VersionCache) DropEarlierRecord(LocalPath);
    MoveIntoPlace(tmp, LocalPath, Behaviour);
    // Removed after the move. If the move throws, part and validator both remain and the next run
    // can pick them up.
    fs::remove(ValidatorPath(LocalPath), ec);
    return true;
}

// Returns the offset at which the transfer starts, 0 for a fresh one, and makes sure that the
// folder exists before the part is opened. Errors from the folder are thrown to the caller.
uint64_t DownloadTask::PrepareTmp(const std::string& local) {
    uint64_t initial = DownloadUtil::GetTempFileSize(local);
    if (initial > 0 && ReadSmallFile(ValidatorPath(local)).empty()) {
        // A part whose origin cannot be proven is not continued.
        std::error_code ec;
        fs::remove(DownloadUtil::GetTmpPath(local), ec);
        initial = 0;
    }
    DownloadUtil::CheckDir(local);
    return initial;
}

void DownloadTask::ForgetCheckedFilesForTests() { CheckedFiles().clear(); }

// Returns an empty string for a sound file, otherwise the reason for rejecting it. It works from
// its arguments alone, so it can run on a worker as well as on the main thread. Size comes first
// because it needs no reading.
std::string DownloadTask::CheckCachedFile(const std::string& path, uint64_t size, uint32_t crc, bool bundle) {
    std::error_code ec;
    const uint64_t length = fs::file_size(path, ec);
    if (ec) return "cannot read it: " + ec.message();
    if (size != 0 && length != size)
        return std::to_string(length) + " bytes instead of " + std::to_string(size);
    if (crc != 0) {
        const uint32_t actual = HashHelper::GetCRC32(path);
        if (actual != crc) return "CRC " + std::to_string(actual) + " instead of " + std::to_string(crc);
    }
    if (bundle) {
        try {
            auto reader = Engine::Zip::Reader::OpenFile(path, Engine::BundleFormat::kMaxEntries);
            // The count is tested first because an empty archive has no entry 0. In a bundle the
            // index must be the first entry, not merely present.
            if (reader->EntryCount() == 0 || reader->EntryName(0) != Engine::BundleFormat::kIndexEntry)
                return "not an asset bundle";
        } catch (const std::exception& e) {
            // An archive that cannot be opened is a damaged file, not an error of the run, so the
            // exception becomes the reason.
            return e.what();
        }
    }
    return {};
}

void DownloadTask::DiscardDamaged(const std::string& problem) {
    D::Warning("Cached file " + LocalPath + " of " + Url4Log(Url) + " is damaged (" + problem +
               "); downloading it again");
    const fs::path folder = fs::path(LocalPath).parent_path();
    const std::string hash = folder.filename().string();
    std::error_code ec;
    // A folder named by a hash is a cache version and goes with its record, then is marked as
    // downloading again. Elsewhere just the file itself is removed.
    if (Engine::PathSafety::IsHexHash(hash)) {
        fs::remove_all(folder, ec);
        CacheWatcher::MarkDownloading(hash);
    } else {
        fs::remove(LocalPath, ec);
    }
}

// Sets progress, result and IsDone before raising the events, so listeners read a finished task.
// The events are raised inside the try: an exception from a listener is recorded as a failure of
// the task.
void DownloadTask::OnComplete(bool afterDownloading, bool moveFile) {
    try {
        if (moveFile) {
            const std::string tmp = DownloadUtil::GetTmpPath(LocalPath);
            if (!fs::exists(tmp)) return;
            MoveIntoPlace(tmp, LocalPath, Behaviour);
        }
        Progress = 1;
        IsDone = true;
        Result = RetrieveResult::success;
        Result.Target = Url;
        RaiseProgress(1);
        RaiseComplete(afterDownloading);
        std::error_code ec;
        // A file completed from the cache had no response to give its size, so it is taken from
        // disk.
        if (Size == 0 && fs::is_regular_file(LocalPath, ec)) Size = fs::file_size(LocalPath, ec);
    } catch (const std::system_error& e) {
        OnException(e, HResult::FromErrno(e.code().value()));
    } catch (const std::exception& e) {
        OnException(e, HResult::E_FAIL);
    }
}

// Fills in the result and logs it, but neither sets IsDone nor calls listeners; Close does that. A
// cancellation is logged as a plain message rather than an error.
void DownloadTask::OnException(const std::exception& failure, int32_t code) {
    Result.Code = HResult::ToErrorCode(code);
    Result.Target = Url;
    Result.Error = std::string(failure.what()) + "\n" + Engine::CurrentBacktrace(1);
    if (dynamic_cast<const Engine::OperationCanceledException*>(&failure)) {
        if (auto* d = D::I()) d->Log("User Cancelled", "OnException");
    } else {
        D::Error("Download " + Url4Log(Url) + " failed: " + Result.Error);
    }
}

void DownloadTask::OnFinished() {
    // A cancelled run ends silently. Listeners of a reference that became active during the
    // cancellation stay registered for the run that Close starts next.
    if (m_Cancellation && m_Cancellation->IsCancellationRequested()) return;
    IsDone = true;
    // The list is emptied before the calls, so a listener is told once and one added by a callback
    // is not wiped out.
    auto listeners = std::move(m_onDownloadFinished);
    m_onDownloadFinished.clear();
    for (const auto& l : listeners)
        if (auto ref = l.ref.lock()) ref->OnFinished();
}

// OnFinished comes first because it still needs m_Cancellation to recognise a cancelled run.
// Resetting that member is what allows the next Download to start.
void DownloadTask::Close() {
    OnFinished();
    m_Cancellation.reset();
    if (m_Request) m_Request->Abort();
    m_Request.reset();
    m_File.reset();
    if (m_RunAgain) {
        m_RunAgain = false;
        // Done last, when the old request and file are released. The count is read again because
        // the reference that asked for the restart may have been cancelled since.
        if (m_ActiveRefCount > 0) RunTask();
    }
}

// Finishes the task on the calling thread, blocking it. It does the outstanding steps itself: the
// cache check, sending the request if that has not happened, then verifying and moving, whatever
// the file's size.
void DownloadTask::WaitForComplete() {
    QVN_ASSERT_MAIN_THREAD();
    if (IsDone) return;
    // The callbacks raised below may drop the last reference.
    auto self = shared_from_this();
    if (m_CheckCached) {
        // The worker may be checking the same file at this moment; its coroutine finds the run
        // finalized or renumbered when it returns and leaves the outcome alone.
        m_CheckCached = false;
        const std::string problem = CheckCachedFile(LocalPath, ExpectedSize, ExpectedCrc, ExpectBundle);
        if (problem.empty()) {
            CheckedFiles().insert(LocalPath);
            m_Finalized = true;
            OnComplete(m_CachedUnrecorded, false);
            Close();
            return;
        }
        DiscardDamaged(problem);
    }
    if (!m_Request && !m_WebRequestHandled) {
        try {
            m_InitialBytes = PrepareTmp(LocalPath);
        } catch (const std::system_error& e) {
            OnException(e, HResult::FromErrno(e.code().value()));
            return;
        }
        SendWebRequestImpl();
    }
    // Nothing to wait for: the run was cancelled or failed before a request was sent.
    if (!m_Request) return;
    m_Request->WaitForCompletion();
    // The run ends here; its coroutine, when it wakes, finds the run finalized.
    m_Finalized = true;
    const long status = m_Request->ResponseCode();
    const bool cancelled = m_Cancellation && m_Cancellation->IsCancellationRequested();
    const bool ok = !cancelled && TransferCompleted(*m_Request);
    if (ok) {
        try {
            if (VerifyAndMove(status, m_Request->GetResponseHeader("Content-Range"))) {
                CheckedFiles().insert(LocalPath);
                OnComplete(true, false);
            } else
                IsDone = true;
        } catch (const VerifyError& e) {
            Result = {Url, e.what(), ErrorCode::DataProcessFailed};
            D::Error(std::string(e.what()));
        } catch (const std::system_error& e) {
            OnException(e, HResult::FromErrno(e.code().value()));
        } catch (const std::exception& e) {
            OnException(e, HResult::E_FAIL);
        }
    } else {
        OnFinalizeFailed();
    }
    // Releases the request that the suspended coroutine was polling, which is why its loops test
    // m_Request.
    Close();
}

// ---- DownloadTaskRef ---------------------------------------------------------------------

DownloadTaskRef::DownloadTaskRef(std::shared_ptr<DownloadTask> task)
    : m_Id(NextRefId()), m_DownloadTask(std::move(task)) {
    if (m_DownloadTask) m_DownloadTask->AddRef();
}

DownloadTaskRef::~DownloadTaskRef() { Dispose(); }

void DownloadTaskRef::Run() {
    // Ignoring a repeated call means that a reference adds at most one to the task's active count,
    // which Cancel later takes back.
    if (IsActive || !m_DownloadTask) return;
    IsActive = true;
    auto task = m_DownloadTask;
    // Weak, so that a listener entry does not keep its reference alive. It needs the reference to
    // be owned by a shared_ptr, as Get provides.
    std::weak_ptr<DownloadTaskRef> self = weak_from_this();
    task->m_onComplete.push_back({m_Id, self});
    task->m_onProgress.push_back({m_Id, self});
    task->m_onDownloadFinished.push_back({m_Id, self});
    // Comes after the registrations because a file that is already there completes inside this
    // call.
    task->Run();
}

void DownloadTaskRef::Cancel() {
    if (!IsActive || !m_DownloadTask) return;
    IsActive = false;
    auto task = m_DownloadTask;
    auto drop = [&](std::vector<DownloadTask::Listener>& list) {
        // Matched by id: when Cancel is reached from the destructor, the weak pointer has already
        // expired.
        std::erase_if(list, [&](const DownloadTask::Listener& l) { return l.id == m_Id; });
    };
    drop(task->m_onComplete);
    drop(task->m_onProgress);
    drop(task->m_onDownloadFinished);
    // The entries are dropped first, so a cancelled reference hears nothing more from the task.
    task->Cancel();
}

void DownloadTaskRef::Dispose() {
    if (!m_DownloadTask) return;
    // Gives back the active count before the holder count falls; the other order would leave more
    // active references than holders for a moment.
    Cancel();
    // Taking the pointer out first makes a second Dispose, such as the one from the destructor, do
    // nothing.
    auto task = std::move(m_DownloadTask);
    m_DownloadTask.reset();
    task->DecreaseRef();
}

void DownloadTaskRef::WaitForComplete() {
    if (m_DownloadTask) m_DownloadTask->WaitForComplete();
}

void DownloadTaskRef::OnComplete(bool afterDownloading) {
    if (IsActive && onComplete) onComplete(afterDownloading);
}
void DownloadTaskRef::OnProgress(float progress) {
    if (onProgress) onProgress(progress);
}
void DownloadTaskRef::OnFinished() {
    if (onDownloadFinished) onDownloadFinished();
}

}  // namespace Qvn::ResourceManagement
