#pragma once
// Bundle sources (named lines of content with their versions), their lists (the source
// manifest, whose file format is in SourceManifestFile.hpp) and the holder of the three
// lists the resource system knows: the packaged one, the cached one and the remote one.
//
// Main thread only, except the cached file's reading, writing and the clearing of expired
// manifests, which run on the thread pool over snapshots of the lists.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/Task.hpp"
#include "resources/Runtime/Bundle/UpdateType.hpp"

namespace Qvn::ResourceManagement {

class BundleManifest;

class BundleSource {
public:
    static constexpr char VersionSeparator[2] = {';', ','};

    std::string name;
    std::string version;
    UpdateType update_type = UpdateType::UpdateDisabled;
    bool autoLoad = false;
    // None until the first pull; then the manifests obtained, in ascending version order.
    std::shared_ptr<std::vector<std::shared_ptr<BundleManifest>>> manifests;

    bool Equals(const BundleSource* other) const;
    // `version` split at ';' and ',' (empty pieces kept), each piece trimmed.
    std::vector<std::string> SplitVersions() const;
    // `version` itself without separators; else the greatest piece as a 64-bit integer (the
    // last of equal ones). Throws std::invalid_argument for a piece that is not a number.
    std::string LatestVersion() const;
    // Fills `manifests` once per record; a pull while one is in flight waits for that one.
    Engine::Task<void> PullBundleManifest();

private:
    std::optional<Engine::Task<void>> m_Pull;
};

class BundleSourceManifest {
public:
    BundleSourceManifest() = default;
    explicit BundleSourceManifest(size_t capacity) { sources.reserve(capacity); }

    std::vector<std::shared_ptr<BundleSource>> sources;

    std::shared_ptr<BundleSource> Get(const std::string& sourceName) const;
    Engine::Task<void> PullManifest();
    Engine::Task<void> PullManifest(UpdateType updateType);
    Engine::Task<void> PullManifest(const std::string& sourceName);

    // Through a temporary file and a rename; the folder must exist. Throws on failure.
    static void Serialize(const std::filesystem::path& path, const BundleSourceManifest& manifest);
    // None on any failure (logged "Deserialize BundleSourceManifest failed: ...").
    static std::shared_ptr<BundleSourceManifest> Deserialize(const std::filesystem::path& path);
    // Throws on a damaged or hostile file.
    static std::shared_ptr<BundleSourceManifest> Deserialize(std::span<const uint8_t> bytes);
    // Over bytes a request handed over; none on failure (logged).
    static std::shared_ptr<BundleSourceManifest> DeserializeNative(std::span<const uint8_t> bytes);
};

class BundleSourceMgr {
public:
    static constexpr const char* ManifestName = "manifest";
    static constexpr const char* DataName = "content";

    // What the bundle manager lends this class. Unset entries answer "nothing": no manifest,
    // not all bundles present; the deletions default to the manifest cache's files.
    struct Services {
        std::function<Engine::Task<std::shared_ptr<BundleManifest>>(const std::string& name,
                                                                    const std::string& version)>
            requestManifest;
        std::function<void(const std::string& name)> deleteSource;
        std::function<void(const std::string& name, const std::string& version)> deleteVersion;
        std::function<bool(const BundleSource&)> isAllBundlesInPackOrCached;
    };
    static void SetServices(Services services);
    static const Services& GetServices();

    static std::shared_ptr<BundleSourceManifest> Remote();
    static std::shared_ptr<BundleSourceManifest> Local();
    static std::shared_ptr<BundleSourceManifest> Cached();
    // Sources whose name is not one path component, or whose versions are not decimal
    // numbers, are dropped (and logged): they name folders of the manifest cache.
    static void SetRemote(std::shared_ptr<BundleSourceManifest> manifest);
    static void SetLocal(std::shared_ptr<BundleSourceManifest> manifest);
    static void SetCached(std::shared_ptr<BundleSourceManifest> manifest);

    // The manifest cache folder; BundleUtility::ManifestCache() unless set (tests).
    static std::string ManifestCachePath();
    static void SetManifestCachePathForTests(std::string path);

    static Engine::Task<void> Init();
    static Engine::Task<void> ReadLocalBundleSourceManifest();
    static Engine::Task<std::shared_ptr<BundleSourceManifest>> ReadLocalBundleSourceManifest(
        std::string path);
    static Engine::Task<void> ReadCachedBundleSourceManifest();
    static Engine::Task<std::shared_ptr<BundleSourceManifest>> ReadCachedBundleSourceManifest(
        std::string path);
    static std::string GetCachedSourceManifestPath();
    static Engine::Task<std::shared_ptr<BundleSourceManifest>> GetValidRemoteBundleSourceManifest();
    static Engine::Task<void> SaveRemoteSourceManifestToCache(bool refreshCached);
    static Engine::Task<void> ClearExpiredCacheFiles();
};

}  // namespace Qvn::ResourceManagement
