/*
 * Answers whether a version is in the download cache from sets of hashes held in memory, and asks
 * the bundle cache or the disk where the sets cannot settle it. Start leads through Init and
 * InitFromCache to CollectFiles, which walks the cache folder and fills the sets. Marks that
 * arrive during the walk land in side sets; Init folds these in under the same lock that sets the
 * valid flag, so no mark falls between the two.
 */
#include "resources/Runtime/Streaming/CacheWatcher.hpp"

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <unordered_set>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Application.hpp"
#include "engine/Bundle/Hash128.hpp"
#include "engine/BundleCache/BundleCache.hpp"
#include "engine/File/PathSafety.hpp"
#include "engine/Prefs.hpp"
#include "resources/Runtime/Streaming/DownloadCommit.hpp"

namespace Qvn::ResourceManagement {
namespace {

using Set = std::unordered_set<std::string>;

// The flag ready says that Init has ended, well or badly; valid says that the sets may be
// believed. A failed scan and iOS both leave ready true and valid false.
struct State {
    std::mutex mutex;
    bool ready = false, valid = false, quitHooked = false;
    std::string cachePath;
    std::optional<Engine::CancellationTokenSource> token;
    // All four are null before Init and after Release. The temp pair exists only while Init runs,
    // so a mark made after a failed scan finds null and is dropped.
    std::unique_ptr<Set> cached, downloading, cachedTemp, downloadingTemp;
};
State& S() {
    static State s;
    return s;
}

// A version whose record waits for its group commit counts as held: its file is in place.
bool BundleCacheHolds(std::string_view hash) {
    auto h = Engine::Hash128::Parse(hash);
    if (!h) return false;
    if (Engine::BundleCache::IsVersionCached(hash, *h)) return true;
    auto folder = Engine::BundleCache::VersionFolder(hash, *h);
    return folder &&
           DownloadCommit::IsRecordPending(*folder + "/" + std::string(Engine::BundleCache::DataFileName));
}

bool Has(const std::unique_ptr<Set>& set, std::string_view key) {
    return set && set->count(std::string(key));
}

}  // namespace

bool CacheWatcher::Ready() {
    std::lock_guard lock(S().mutex);
    return S().ready;
}

bool CacheWatcher::Valid() {
    std::lock_guard lock(S().mutex);
    return S().valid;
}

Engine::Task<void> CacheWatcher::Start(bool) {
    {
        std::lock_guard lock(S().mutex);
        S().cachePath = Engine::BundleCache::Path();
    }
    if (Engine::Application::Platform() == "ios") {
        std::lock_guard lock(S().mutex);
        S().ready = true;
        S().valid = false;
        co_return;
    }
    co_await Init();
}

// The source is moved out under the lock but cancelled after the lock is dropped, so code that the
// cancel sets off can take the mutex. A second call finds no token and does nothing.
void CacheWatcher::Stop() {
    std::optional<Engine::CancellationTokenSource> token;
    {
        std::lock_guard lock(S().mutex);
        token.swap(S().token);
    }
    if (token) token->Cancel();
}

void CacheWatcher::Release() {
    // Stop takes the mutex itself, and std::mutex cannot be locked twice by one thread, so it must
    // run before the lock below.
    Stop();
    std::lock_guard lock(S().mutex);
    S().ready = S().valid = false;
    S().cachePath.clear();
    S().cached.reset();
    S().downloading.reset();
    S().cachedTemp.reset();
    S().downloadingTemp.reset();
}

Engine::Task<void> CacheWatcher::Init() {
    {
        std::lock_guard lock(S().mutex);
        if (S().ready) co_return;
        S().cached = std::make_unique<Set>();
        S().downloading = std::make_unique<Set>();
        S().cachedTemp = std::make_unique<Set>();
        S().downloadingTemp = std::make_unique<Set>();
        S().token.emplace();
        // Release leaves this flag set, so a later Start does not hook the quit event a second
        // time.
        if (!S().quitHooked) {
            S().quitHooked = true;
            Engine::Application::Quitting().Add([] { Release(); });
        }
    }
    bool ok = co_await InitFromCache();
    std::lock_guard lock(S().mutex);
    if (ok) {
        if (S().cachedTemp) {
            SyncFromTempCache();
        }
    } else {
        // CollectFiles may have merged its finds before a cancel was noticed, so a failure empties
        // the sets again.
        if (S().cached) S().cached->clear();
        if (S().downloading) S().downloading->clear();
        S().cachedTemp.reset();
        S().downloadingTemp.reset();
    }
    S().ready = true;
    S().valid = ok;
    S().token.reset();
}

Engine::Task<bool> CacheWatcher::InitFromCache() {
    try {
        auto cacheReady =
            Engine::WaitUntil([] { return Engine::BundleCache::Valid() && Engine::BundleCache::Ready(); });
        co_await cacheReady;
        const bool sync = Engine::Prefs::GetInt(CollectSyncKey, 0) == 1;
        auto start = std::chrono::steady_clock::now();
        if (sync) {
            CollectFiles();
        } else {
            // The token is copied under the lock because Stop can take its source away while the
            // worker runs.
            Engine::CancellationToken token;
            {
                std::lock_guard lock(S().mutex);
                if (S().token) token = S().token->Token();
            }
            // C++ allows no co_await inside a catch block, so the error is carried out of it and
            // thrown again once back on the main thread.
            std::exception_ptr error;
            co_await Engine::SwitchToThreadPool();
            try {
                token.ThrowIfCancellationRequested();
                CollectFiles();
                token.ThrowIfCancellationRequested();
            } catch (...) {
                error = std::current_exception();
            }
            co_await Engine::SwitchToMainThread();
            if (error) std::rethrow_exception(error);
        }
        auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count();
        if (auto* d = D::I())
            d->Log("CacheWatcher InitFromCache took " + std::to_string(ms) + " ms", "InitFromCache");
        co_return true;
    } catch (const std::exception& e) {
        D::Error(std::string("[CacheWatcher] InitFromCache failed: ") + e.what() + "\n" +
                 Engine::CurrentBacktrace());
        co_return false;
    }
}

void CacheWatcher::CollectFiles() {
    std::string root;
    {
        std::lock_guard lock(S().mutex);
        root = S().cachePath;
    }
    namespace fs = std::filesystem;
    std::error_code ec;
    // A root that is no directory ends the scan without an error: the index becomes valid and
    // empty.
    if (!fs::is_directory(root, ec)) return;
    Set cached, downloading;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::string file = it->path().filename().string();
        if (file.rfind("__data", 0) != 0 || it->is_directory(ec)) continue;
        // The folder that holds the file gives the hash: root/ab/cd/__data puts cd in cached, and
        // a __data_tmp beside it puts cd in downloading as well.
        std::string folder = it->path().parent_path().filename().string();
        (file == "__data" ? cached : downloading).insert(std::move(folder));
    }
    // A failed increment turns the iterator into the end iterator, so the loop can end without
    // reaching its break; this check catches the error either way.
    if (ec) throw fs::filesystem_error("Cache scan failed", root, ec);
    std::lock_guard lock(S().mutex);
    if (S().cached) S().cached->merge(cached);
    if (S().downloading) S().downloading->merge(downloading);
}

// Caller holds the lock.
void CacheWatcher::SyncFromTempCache() {
    auto& s = S();
    if (s.cached && s.cachedTemp)
        for (const auto& h : *s.cachedTemp) s.cached->insert(h);
    s.cachedTemp.reset();
    if (s.downloading && s.downloadingTemp)
        for (const auto& h : *s.downloadingTemp) s.downloading->insert(h);
    s.downloadingTemp.reset();
}

bool CacheWatcher::IsVersionCached(std::string_view hash) {
    {
        std::lock_guard lock(S().mutex);
        // A valid index can only rule a hash out here. A hit still goes to the bundle cache, which
        // has the last word.
        if (S().valid && !Has(S().cached, hash)) return false;
    }
    return BundleCacheHolds(hash);
}

bool CacheWatcher::IsVersionCached(std::string_view cacheFilePath, std::string& hash, bool& dataExists) {
    if (cacheFilePath.empty()) throw std::invalid_argument("Invalid cache file path");
    size_t last = cacheFilePath.rfind('/');
    // For /c/ab/cd/__data, last is 8 and prev is 5, so the hash is the 2 characters from 6, cd. A
    // path with fewer than two slashes gives an empty hash, and the test for last == 0 keeps last
    // - 1 from wrapping.
    size_t prev = last == 0 || last == std::string_view::npos ? std::string_view::npos
                                                              : cacheFilePath.rfind('/', last - 1);
    hash = prev == std::string_view::npos ? std::string()
                                          : std::string(cacheFilePath.substr(prev + 1, last - prev - 1));
    dataExists = false;
    if (!Valid()) {
        dataExists = BundleCacheHolds(hash);
        return dataExists;
    }
    {
        std::lock_guard lock(S().mutex);
        if (!Has(S().cached, hash)) return false;
    }
    if (BundleCacheHolds(hash)) {
        dataExists = true;
        return true;
    }
    // The index lists the hash but the bundle cache does not hold it. The result is false, with
    // dataExists telling whether a file is there; the hash leaves the index once the file is gone.
    std::error_code ec;
    dataExists = std::filesystem::is_regular_file(std::string(cacheFilePath), ec);
    if (!dataExists) {
        std::lock_guard lock(S().mutex);
        if (S().cached) S().cached->erase(hash);
    }
    return false;
}

bool CacheWatcher::Exists(std::string_view hash) {
    {
        std::lock_guard lock(S().mutex);
        if (S().valid) return Has(S().cached, hash);
    }
    std::string path = GetCacheFilePath(hash);
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

std::string CacheWatcher::GetCacheFilePath(std::string_view hash) {
    if (!Engine::PathSafety::IsSafeComponent(hash)) return {};
    std::string root;
    {
        std::lock_guard lock(S().mutex);
        // Before Start and after Release the stored path is empty, and the bundle cache is asked
        // instead.
        root = S().cachePath.empty() ? Engine::BundleCache::Path() : S().cachePath;
    }
    return root + "/" + std::string(hash) + "/" + std::string(hash) + "/__data";
}

bool CacheWatcher::Contains(std::string_view hash) {
    std::lock_guard lock(S().mutex);
    if (!S().valid) return true;
    return Has(S().downloading, hash) || Has(S().cached, hash);
}

// A mark moves the hash from one set to the other. During the scan it touches the side sets alone,
// since the main ones are still being filled.
void CacheWatcher::MarkCached(std::string_view hash) {
    std::lock_guard lock(S().mutex);
    auto& add = S().valid ? S().cached : S().cachedTemp;
    auto& remove = S().valid ? S().downloading : S().downloadingTemp;
    if (add) add->insert(std::string(hash));
    if (remove) remove->erase(std::string(hash));
}

void CacheWatcher::MarkDownloading(std::string_view hash) {
    std::lock_guard lock(S().mutex);
    auto& add = S().valid ? S().downloading : S().downloadingTemp;
    auto& remove = S().valid ? S().cached : S().cachedTemp;
    if (add) add->insert(std::string(hash));
    if (remove) remove->erase(std::string(hash));
}

}  // namespace Qvn::ResourceManagement
