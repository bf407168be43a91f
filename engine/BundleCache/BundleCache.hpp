#pragma once
// The engine's folder bundle cache: downloaded bundles kept by name and content hash.
//
// Layout, one folder per version:   <Path()>/<name>/<32-hex hash>/
//   __data   the bundle file
//   __info   four lines, each ended by "\n": "-1", the time of last use in ten-second units
//            since 1970-01-01 UTC, "1", "__data"
// A version is cached when both files are there, __info reads as above and names an existing
// data file, and its last use is no older than the expiration delay. <name> is the file
// name of the bundle's URL without its extension. Names and hashes are one path component
// each (anything else is refused). Every call may come from any thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/Bundle/AssetBundle.hpp"
#include "engine/Bundle/Hash128.hpp"

namespace Engine {

class BundleCache {
public:
    static constexpr std::string_view DataFileName = "__data";
    static constexpr std::string_view InfoFileName = "__info";
    static constexpr int64_t kDefaultExpirationDelaySeconds = 150LL * 24 * 3600;

    // The folder written to; default PersistentDataPath() + "/BundleCache" (made on first
    // use). SetPath("") goes back to the default.
    static std::string Path();
    static void SetPath(std::string path);
    // The folder exists (or could be made) and is a folder.
    static bool Valid();
    // Nothing is pending at start-up here: ready whenever valid.
    static bool Ready() { return Valid(); }

    static int64_t ExpirationDelaySeconds();
    // Negative values are refused (false).
    static bool SetExpirationDelaySeconds(int64_t seconds);

    // The UTC clock in 100 ns ticks since 0001-01-01 (DateTime::UtcNow() unless replaced,
    // which tests do); an empty function restores the real clock.
    static int64_t UtcTicks();
    static void SetUtcTicksSourceForTests(std::function<int64_t()> source);
    // (UtcTicks() - Unix epoch ticks) / 10^8: the stamp written into __info.
    static int64_t UtcStamp();

    // The URL's file name without extension and without query ("" when it has none).
    static std::string NameFromUrl(std::string_view url);
    // <Path()>/<name>/<hash>, or nothing when the name is not one safe path component.
    static std::optional<std::string> VersionFolder(std::string_view name, const Hash128& hash);

    static bool IsVersionCached(std::string_view name, const Hash128& hash);
    // Writes InfoText(stamp) to `infoPath` through a temporary file and a rename.
    // Throws std::system_error (errno in its code) when that fails.
    static void WriteInfoFile(const std::filesystem::path& infoPath, int64_t stamp);
    // "-1", stamp, "1", "__data", each line ended by "\n".
    static std::string InfoText(int64_t stamp);
    // Records a use now (a new __info stamp); false when the version is not cached.
    static bool MarkAsUsed(std::string_view name, const Hash128& hash);
    // Deletes the version folder; false when there was none.
    static bool ClearCachedVersion(std::string_view name, const Hash128& hash);
    // Deletes every version whose last use is older than the expiration delay, and those
    // whose __info is damaged or names no data file (folders without __info are downloads
    // in progress and stay); returns how many went.
    static int ClearExpired();
    // Loads the cached version's bundle, or nothing (reason in *error). A cached version that
    // does not open is removed (logged), so that it no longer counts as cached.
    static std::shared_ptr<AssetBundle> Load(std::string_view name, const Hash128& hash,
                                             std::string* error = nullptr);

    // The stamp of a valid __info file, or nothing.
    static std::optional<int64_t> ReadInfoStamp(const std::filesystem::path& infoPath);
};

}  // namespace Engine
