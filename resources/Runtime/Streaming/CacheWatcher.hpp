#pragma once
// An in-memory index of the download cache: which version hashes have a complete data file
// ("__data") and which only a partial one ("__data_tmp"), rebuilt by one recursive scan at
// start (on a worker unless the preference "CacheWatcherCollectSync" is 1). Until the index
// is valid every query falls back to the bundle cache and the file system.
//
// Thread safety: the sets are guarded by one lock; the scan fills them while the index is
// not valid, and marks made meanwhile go to side sets merged when the scan ends. Queries
// may come from worker threads.

#include <string>
#include <string_view>

#include "engine/Task.hpp"

namespace Qvn::ResourceManagement {

class CacheWatcher {
public:
    static constexpr std::string_view CollectSyncKey = "CacheWatcherCollectSync";

    static bool Ready();
    static bool Valid();

    // Records the cache path and builds the index (iOS: no index, ready at once). The
    // argument is not read: the preference decides whether the scan blocks.
    static Engine::Task<void> Start(bool initFromCacheSync = false);
    static void Stop();
    // Back to not started (registered for application quit).
    static void Release();

    static bool IsVersionCached(std::string_view hash);
    // The version folder's name is the hash; throws std::invalid_argument("Invalid cache
    // file path") for an empty path.
    static bool IsVersionCached(std::string_view cacheFilePath, std::string& hash, bool& dataExists);
    static bool Exists(std::string_view hash);
    // <cache path>/<hash>/<hash>/__data (a bundle named by its hash); "" for an unsafe hash.
    static std::string GetCacheFilePath(std::string_view hash);
    static bool Contains(std::string_view hash);
    static void MarkCached(std::string_view hash);
    static void MarkDownloading(std::string_view hash);

private:
    static Engine::Task<void> Init();
    static Engine::Task<bool> InitFromCache();
    static void CollectFiles();
    static void SyncFromTempCache();
};

}  // namespace Qvn::ResourceManagement
