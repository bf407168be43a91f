/*
 * Fetches bundle manifests by source and version, looking in a locked in-process memo first, then
 * in the package or the disk cache, and last on the content server. Get drives that path: each
 * pull step gives a manifest or null, and what comes back is memoised for the next caller. File
 * work runs on the thread pool, and each step returns to the main thread before it logs or hands
 * over its result. BundleManifestRequest wraps one such fetch so that a routine can poll it or
 * await it.
 */
#include "resources/Runtime/Bundle/BundleManifestDownloader.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Backtrace.hpp"
#include "engine/File/AtomicFile.hpp"
#include "engine/File/PathSafety.hpp"
#include "engine/Http/HttpRequest.hpp"
#include "resources/Runtime/Bundle/BundleManifest.hpp"
#include "resources/Runtime/Bundle/BundleSource.hpp"
#include "resources/Runtime/Bundle/BundleVersion.hpp"
#include "resources/Runtime/Streaming/WebRequest.hpp"
#include "resources/Runtime/Utility/BundleUtility.hpp"

namespace Qvn::ResourceManagement {
namespace {

namespace fs = std::filesystem;
using ManifestPtr = std::shared_ptr<BundleManifest>;

// One mutex guards both maps. It is not recursive, so no function here may call another that locks
// while it holds the lock.
struct Memo {
    std::mutex mutex;
    // source name -> version -> manifest; absent until the first Get after a Dispose.
    std::unique_ptr<std::map<std::string, std::map<std::string, ManifestPtr>>> table;
    // (source, version) -> the request's error of its last failed remote pull.
    std::map<std::pair<std::string, std::string>, std::string> failures;
};

// A function-local static is built on first use, so the memo is ready even for a caller that runs
// during static initialisation.
Memo& M() {
    static Memo m;
    return m;
}

// An empty text means the pull succeeded and removes the old entry. An HTTP error followed by a
// good fetch of the same version therefore leaves nothing behind for PullFailure.
void SetPullFailure(const std::string& sourceName, const std::string& version, std::string failure) {
    std::lock_guard lock(M().mutex);
    if (failure.empty())
        M().failures.erase({sourceName, version});
    else
        M().failures[{sourceName, version}] = std::move(failure);
}

// Called from catch blocks, so the stack it appends is that of the place that caught the error;
// the throwing frames are already unwound.
std::string ErrorText(const std::exception& e) {
    return std::string(e.what()) + "\r\n" + Engine::CurrentBacktrace(1);
}

// Asked anew on each use, so a cache path set later through BundleSourceMgr takes effect at once.
std::string CacheRoot() { return BundleSourceMgr::ManifestCachePath(); }

// Datas() is a const map, but its records are shared and mutable, so the flag shows in every
// manifest that holds the same record. The pulls therefore set it before they hand the manifest to
// anyone.
void SetInPack(BundleManifest& manifest, bool inPack) {
    for (const auto& [name, data] : manifest.Datas())
        if (data) data->bundleInPack = inPack;
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error("cannot read " + path);
    return bytes;
}

// Atomically, so a reader never sees a partial file and two overlapping fetches of one
// version do not write into each other (each has its own temporary file).
void WriteCacheFile(const std::string& sourceName, const std::string& version,
                    const std::vector<uint8_t>& bytes) {
    const fs::path folder = fs::path(CacheRoot()) / sourceName;
    // The source's folder has to exist before the write; an existing one is no error.
    fs::create_directories(folder);
    std::string failure = Engine::WriteFileAtomic(
        folder / version, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // WriteFileAtomic reports failure as text rather than by throwing. Turning it into an
    // exception lets the caller handle folder and write errors in one catch.
    if (!failure.empty()) throw std::runtime_error(failure);
}

// A GET of `url` with the shared certificate check; the body, or the request's error.
struct Fetched {
    bool ok = false;
    std::vector<uint8_t> bytes;
    std::string error;
};

Engine::Task<Fetched> HttpGet(std::string url) {
    auto request = Engine::Http::Request::Get(url);
    request->SetCertificateHandler(WebRequestSkipCertificate::Handler());
    auto body = std::make_shared<Engine::Http::BufferHandler>();
    request->SetDownloadHandler(body);
    request->Send();
    auto wait = request->WaitAsync();
    co_await wait;
    Fetched f;
    f.ok = request->Succeeded();
    if (f.ok)
        f.bytes = body->Data();
    else
        f.error = request->Error();
    co_return f;
}

}  // namespace

// ---- BundleManifestDownloader --------------------------------------------------------------

Engine::Task<ManifestPtr> BundleManifestDownloader::Get(std::string sourceName, std::string version) {
    // The method is a coroutine, so this exception reaches the caller through the task when it is
    // awaited.
    if (sourceName.empty()) throw std::invalid_argument("sourceName cannot be null or empty.");
    ManifestPtr memoised;
    {
        // The lock lives in its own block and the hit is copied out, because a mutex must not be
        // held across a co_await: the coroutine may resume on another thread, and other callers
        // would block meanwhile.
        std::lock_guard lock(M().mutex);
        if (!M().table)
            M().table = std::make_unique<std::map<std::string, std::map<std::string, ManifestPtr>>>();
        auto s = M().table->find(sourceName);
        if (s != M().table->end()) {
            auto v = s->second.find(version);
            if (v != s->second.end()) memoised = v->second;
        }
    }
    if (memoised) co_return memoised;
    // Names that fail this test never get into the memo, since storing happens only further down.
    // The version is not tested here; the cache and remote pulls each parse it themselves.
    if (!Engine::PathSafety::IsSafeComponent(sourceName)) {
        D::Error("Bundle manifest source refused, not one path component: \"" + sourceName + "\"");
        co_return nullptr;
    }
    ManifestPtr manifest;
    try {
        if (version.empty()) {
            manifest = co_await PullBundleManifestFromPackage(sourceName);
        } else {
            manifest = co_await PullBundleManifestFromCache(sourceName, version);
            // For version "12" with no cache file, the cache pull gives null and the server is
            // asked. That pull writes the file, so after a Dispose the next Get finds it on disk.
            if (!manifest) manifest = co_await PullBundleManifestFromRemote(sourceName, version);
        }
    } catch (const std::exception& e) {
        D::Error(ErrorText(e));
        manifest = nullptr;
    }
    if (manifest) {
        std::lock_guard lock(M().mutex);
        // The table is checked again because a Dispose may have run while the pull was awaited.
        // Two overlapping Gets of one version both fetch, and the later one to finish replaces the
        // entry.
        if (!M().table)
            M().table = std::make_unique<std::map<std::string, std::map<std::string, ManifestPtr>>>();
        (*M().table)[sourceName][version] = manifest;
    }
    co_return manifest;
}

// The memo is cleared first and for any name; only the disk part needs a name that is one path
// component. The error_code overloads keep file system errors from throwing, so a failed delete
// goes unreported.
void BundleManifestDownloader::Delete(const std::string& sourceName) {
    {
        std::lock_guard lock(M().mutex);
        if (M().table) M().table->erase(sourceName);
    }
    if (!Engine::PathSafety::IsSafeComponent(sourceName)) return;
    std::error_code ec;
    const fs::path folder = fs::path(CacheRoot()) / sourceName;
    if (fs::exists(folder, ec)) fs::remove_all(folder, ec);
}

void BundleManifestDownloader::Delete(const std::string& sourceName, const std::string& version) {
    {
        std::lock_guard lock(M().mutex);
        if (M().table) {
            auto s = M().table->find(sourceName);
            if (s != M().table->end()) s->second.erase(version);
        }
    }
    if (!Engine::PathSafety::IsSafeComponent(sourceName) || !Engine::PathSafety::IsSafeComponent(version))
        return;
    std::error_code ec;
    fs::remove(fs::path(CacheRoot()) / sourceName / version, ec);
}

// Dispose takes the memo lock itself, so Clear must not hold it here.
void BundleManifestDownloader::Clear() {
    std::error_code ec;
    const fs::path root = CacheRoot();
    if (fs::exists(root, ec)) fs::remove_all(root, ec);
    Dispose();
}

// Only the memo's references go; a manifest that a caller still holds stays valid.
void BundleManifestDownloader::Dispose() {
    std::lock_guard lock(M().mutex);
    M().table.reset();
    M().failures.clear();
}

std::string BundleManifestDownloader::PullFailure(const std::string& sourceName, const std::string& version) {
    std::lock_guard lock(M().mutex);
    auto it = M().failures.find({sourceName, version});
    return it == M().failures.end() ? std::string() : it->second;
}

bool BundleManifestDownloader::IsMemoised(const std::string& sourceName, const std::string& version) {
    std::lock_guard lock(M().mutex);
    if (!M().table) return false;
    auto s = M().table->find(sourceName);
    return s != M().table->end() && s->second.count(version) > 0;
}

Engine::Task<ManifestPtr> BundleManifestDownloader::PullBundleManifestFromPackage(std::string manifestName) {
    const std::string path = BundleUtility::GetInternalPath(manifestName);
    D::Log("[BundleManager] Local AssetBundle manifest path: " + path);
    // The headless package is a plain folder: the file is read where it lies.
    std::vector<uint8_t> bytes;
    // co_await is not allowed inside a catch block, so the error is carried out as text and logged
    // after the switch back. An empty text means the read succeeded.
    std::string error;
    co_await Engine::SwitchToThreadPool();
    try {
        bytes = ReadWholeFile(path);
    } catch (const std::exception& e) {
        error = e.what();
    }
    co_await Engine::SwitchToMainThread();
    if (!error.empty()) {
        D::Error("[BundleManager] Failed to load local AssetBundle manifest: " + path + ", " + error);
        co_return nullptr;
    }
    ManifestPtr manifest;
    try {
        manifest = BundleManifest::Create(bytes);
    } catch (const std::exception& e) {
        D::Error(ErrorText(e));
        co_return nullptr;
    }
    SetInPack(*manifest, true);
    D::Log("Pull bundle manifest from streamingAssets succeed: " + path);
    co_return manifest;
}

Engine::Task<ManifestPtr> BundleManifestDownloader::PullBundleManifestFromCache(std::string sourceName,
                                                                                std::string version) {
    // Only a number names a cache file: other version texts could leave the cache folder.
    auto value = ParseBundleVersion(version);
    if (!value || !Engine::PathSafety::IsSafeComponent(sourceName)) co_return nullptr;
    const std::string path = CacheRoot() + "/" + sourceName + "/" + version;
    std::error_code ec;
    // A version that was never downloaded is the normal case, so it returns null without an error
    // in the log.
    if (!fs::is_regular_file(path, ec)) co_return nullptr;
    ManifestPtr manifest;
    std::string error;
    co_await Engine::SwitchToThreadPool();
    try {
        manifest = BundleManifest::CreateFromFile(path);
    } catch (const std::exception& e) {
        // A damaged file reads as missing: the content server is asked next.
        error = ErrorText(e);
    }
    co_await Engine::SwitchToMainThread();
    if (!manifest) {
        D::Error(error);
        co_return nullptr;
    }
    SetInPack(*manifest, false);
    // The version comes from the requested file name, not from the file's content.
    // MergeInVersionOrder sorts by this number, so a wrong one would change which manifest wins.
    manifest->SetVersion(*value);
    D::Log("Pull bundle manifest from cache succeed, source = " + sourceName + ", version = " + version);
    co_return manifest;
}

Engine::Task<ManifestPtr> BundleManifestDownloader::PullBundleManifestFromRemote(std::string sourceName,
                                                                                 std::string version) {
    // Only a number names a server folder and a cache file: other texts could leave both.
    auto value = ParseBundleVersion(version);
    if (!value || !Engine::PathSafety::IsSafeComponent(sourceName)) {
        D::Error("Pull remote bundle manifest refused, bad name or version: name = " + sourceName +
                 ", ver = " + version);
        co_return nullptr;
    }
    const std::string path = BundleUtility::GetBundleManifestPath(sourceName, version);
    const std::string pathForLog = Engine::Http::UrlForLog(path);
    D::Log("Pull remote bundle manifest: " + pathForLog + ", name = " + sourceName + ", ver = " + version);
    if (path.empty()) {
        D::Error("Pull remote bundle manifest failed, path is null or empty");
        co_return nullptr;
    }
    auto fetched = co_await HttpGet(path);
    // Recorded before the check so that a success also clears an older failure. Only the request's
    // own outcome counts: a body that arrives but does not parse is logged below and not recorded.
    SetPullFailure(sourceName, version, fetched.ok ? std::string() : fetched.error);
    if (!fetched.ok) {
        D::Error("Failed to pull remote bundle manifest: " + fetched.error +
                 ", manifest url = " + pathForLog);
        co_return nullptr;
    }
    D::Log("Pull remote bundle manifest succeed, name = " + sourceName + ", ver = " + version);
    ManifestPtr manifest;
    std::string error, writeError;
    co_await Engine::SwitchToThreadPool();
    try {
        // Parsing comes before the write, so bytes that Create rejects never reach the cache
        // folder.
        manifest = BundleManifest::Create(fetched.bytes);
        manifest->SetVersion(*value);
        SetInPack(*manifest, false);
        try {
            WriteCacheFile(sourceName, version, fetched.bytes);
        } catch (const std::exception& e) {
            // A failed write does not discard the manifest. The caller still gets it, and only the
            // disk copy is absent, so the version is downloaded again once the memo is gone.
            writeError = ErrorText(e);
        }
    } catch (const std::exception& e) {
        manifest = nullptr;
        error = ErrorText(e);
    }
    co_await Engine::SwitchToMainThread();
    if (!error.empty()) D::Error(error);
    if (!writeError.empty()) D::Error(writeError);
    co_return manifest;
}

// ---- BundleManifestRequest ---------------------------------------------------------------

std::shared_ptr<BundleManifestRequest> BundleManifestRequest::Get(std::string sourceName,
                                                                  std::string version) {
    // The constructor is private, which rules out std::make_shared.
    return std::shared_ptr<BundleManifestRequest>(
        new BundleManifestRequest(std::move(sourceName), std::move(version)));
}

// Each call returns a new operation over the same request, so several waiters can share one fetch.
// The request must be owned by a shared_ptr, as shared_from_this requires.
std::shared_ptr<BundleManifestRequestAsyncOperation> BundleManifestRequest::Send() {
    // The operation holds the request, never the other way round.
    if (!m_Run) m_Run = Run(shared_from_this());
    return std::make_shared<BundleManifestRequestAsyncOperation>(shared_from_this());
}

// Takes the request by value so that the coroutine keeps it alive while the fetch runs, even if
// the caller drops it. Get's exception for an empty name ends here in the log, leaving the
// manifest null.
Engine::Task<void> BundleManifestRequest::Run(std::shared_ptr<BundleManifestRequest> self) {
    try {
        auto get = BundleManifestDownloader::Get(self->m_SourceName, self->m_Version);
        self->m_BundleManifest = co_await get;
    } catch (const std::exception& e) {
        D::Error(ErrorText(e));
    }
    // Set last and also after a failure: a poller that sees it finds the final manifest, and no
    // waiter hangs on a failed fetch.
    self->m_IsDone = true;
}

Engine::Task<ManifestPtr> BundleManifestRequestAsyncOperation::AsTask() const {
    // The local copy keeps the request alive across the await even if this operation object is
    // destroyed meanwhile.
    auto req = request;
    if (req->m_Run) {
        auto run = *req->m_Run;
        co_await run;
    } else {
        // Never sent: nothing will ever complete it.
        co_return nullptr;
    }
    co_return req->m_BundleManifest;
}

}  // namespace Qvn::ResourceManagement
