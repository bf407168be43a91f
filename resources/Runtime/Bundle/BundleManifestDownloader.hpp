#pragma once
// Where a bundle source's manifest of one version comes from, in this order: the memo of
// manifests obtained since the last Dispose; for the empty version the package's copy
// (<package>/AssetBundles/<source>); otherwise the manifest cache
// (<manifest cache>/<source>/<version>, the downloaded bytes as they came) and then the
// content server (<root>/<platform>/manifest/<source>/<version>), which fills the cache.
//
// Every failure is logged and gives no manifest; a missing manifest is not memoised, so the
// next Get tries again. Source names are one path component and versions decimal numbers
// (they name cache folders); anything else gives no manifest.
//
// Fetches start and end on the main thread; parsing and cache writes run on the thread
// pool. The memo is locked: Delete is also called from workers.

#include <memory>
#include <optional>
#include <string>

#include "engine/Task.hpp"

namespace Qvn::ResourceManagement {

class BundleManifest;

class BundleManifestDownloader {
public:
    // Faults with std::invalid_argument("sourceName cannot be null or empty.") for an empty
    // name; otherwise completes with the manifest or nothing.
    static Engine::Task<std::shared_ptr<BundleManifest>> Get(std::string sourceName, std::string version);
    // Drops the source's memo entries and deletes its cache folder.
    static void Delete(const std::string& sourceName);
    // Drops the memo entry and deletes the cache file of that version.
    static void Delete(const std::string& sourceName, const std::string& version);
    // Deletes the whole manifest cache folder, then Dispose().
    static void Clear();
    // Empties the memo.
    static void Dispose();

    // Whether the memo holds (source, version); for diagnostics and tests.
    static bool IsMemoised(const std::string& sourceName, const std::string& version);
    // Why the content server's copy of (source, version) was not fetched, as the request
    // reported it (a TLS failure with its certificate problem, an HTTP status, ...); "" when
    // its last pull did not fail on the network. Kept until that version is fetched or
    // Dispose().
    static std::string PullFailure(const std::string& sourceName, const std::string& version);

    static Engine::Task<std::shared_ptr<BundleManifest>> PullBundleManifestFromPackage(
        std::string manifestName);
    static Engine::Task<std::shared_ptr<BundleManifest>> PullBundleManifestFromCache(std::string sourceName,
                                                                                     std::string version);
    static Engine::Task<std::shared_ptr<BundleManifest>> PullBundleManifestFromRemote(std::string sourceName,
                                                                                      std::string version);
};

class BundleManifestRequestAsyncOperation;

// One fetch through BundleManifestDownloader::Get, as an object a routine can wait on.
class BundleManifestRequest : public std::enable_shared_from_this<BundleManifestRequest> {
public:
    // A new request, not started. An empty version asks for the package's copy.
    static std::shared_ptr<BundleManifestRequest> Get(std::string sourceName, std::string version);

    // Starts the fetch without waiting for it; a second call starts nothing more.
    std::shared_ptr<BundleManifestRequestAsyncOperation> Send();

    bool isDone() const { return m_IsDone; }
    // The manifest; nothing before the fetch ended or when it failed.
    const std::shared_ptr<BundleManifest>& data() const { return m_BundleManifest; }
    const std::string& sourceName() const { return m_SourceName; }
    const std::string& version() const { return m_Version; }

private:
    friend class BundleManifestRequestAsyncOperation;
    BundleManifestRequest(std::string sourceName, std::string version)
        : m_SourceName(std::move(sourceName)), m_Version(std::move(version)) {}
    static Engine::Task<void> Run(std::shared_ptr<BundleManifestRequest> self);

    std::string m_SourceName;
    std::string m_Version;
    bool m_IsDone = false;
    std::shared_ptr<BundleManifest> m_BundleManifest;
    std::optional<Engine::Task<void>> m_Run;
};

// Keeps a routine waiting while its request is not done; also awaitable as a task.
class BundleManifestRequestAsyncOperation {
public:
    explicit BundleManifestRequestAsyncOperation(std::shared_ptr<BundleManifestRequest> pending)
        : request(std::move(pending)) {}
    const std::shared_ptr<BundleManifestRequest> request;

    bool keepWaiting() const { return !request->isDone(); }
    bool IsDone() const { return request->isDone(); }
    // Completes with the request's manifest (or nothing) once it is done; never faults.
    Engine::Task<std::shared_ptr<BundleManifest>> AsTask() const;
};

}  // namespace Qvn::ResourceManagement
