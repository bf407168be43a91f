/*
 * Keeps bundle versions on disk, one folder per name and hash, and decides by a time stamp in the
 * folder's info file whether a version still counts as cached. A load checks that stamp, opens the
 * data file and renews the stamp, so use extends a version's life; a version that fails to open is
 * removed. A separate sweep clears out expired versions. Path, expiration delay and clock are
 * shared state under one mutex, which is not held during file work.
 */
#include "engine/BundleCache/BundleCache.hpp"

#include <cerrno>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>

#include "engine/Application.hpp"
#include "engine/File/AtomicFile.hpp"
#include "engine/File/PathSafety.hpp"
#include "engine/Log.hpp"
#include "engine/Text/DateTime.hpp"
#include "engine/Text/StrictNumber.hpp"

namespace Engine {
namespace {

namespace fs = std::filesystem;

// The mutex guards the other three fields. It is not recursive, so code holding it must not call a
// BundleCache method that locks it again.
struct State {
    std::mutex mutex;
    std::string path;  // "" = default
    int64_t expiration = BundleCache::kDefaultExpirationDelaySeconds;
    std::function<int64_t()> clock;
};
State& S() {
    static State s;
    return s;
}

}  // namespace

std::string BundleCache::Path() {
    std::lock_guard lock(S().mutex);
    if (!S().path.empty()) return S().path;
    // Worked out at each call, so the default follows the persistent data path.
    return Application::PersistentDataPath() + "/BundleCache";
}

void BundleCache::SetPath(std::string path) {
    std::lock_guard lock(S().mutex);
    S().path = path.empty() ? std::string() : Application::NormalizePath(path);
}

// Creates the folder if it is missing. The error of that step is ignored because the directory
// test decides the result.
bool BundleCache::Valid() {
    std::string p = Path();
    std::error_code ec;
    fs::create_directories(p, ec);
    return fs::is_directory(p, ec);
}

int64_t BundleCache::ExpirationDelaySeconds() {
    std::lock_guard lock(S().mutex);
    return S().expiration;
}

bool BundleCache::SetExpirationDelaySeconds(int64_t seconds) {
    if (seconds < 0) return false;
    std::lock_guard lock(S().mutex);
    S().expiration = seconds;
    return true;
}

int64_t BundleCache::UtcTicks() {
    std::function<int64_t()> clock;
    {
        // The clock is copied under the lock and called outside it, so a clock that itself uses
        // BundleCache cannot deadlock.
        std::lock_guard lock(S().mutex);
        clock = S().clock;
    }
    return clock ? clock() : DateTime::UtcNow().Ticks();
}

void BundleCache::SetUtcTicksSourceForTests(std::function<int64_t()> source) {
    std::lock_guard lock(S().mutex);
    S().clock = std::move(source);
}

// Stamps count units of 100,000,000 ticks since the Unix epoch, rounded down: 1,500,000,000 ticks
// give 15. The expiry checks multiply by 10 to compare stamps with a delay in seconds.
int64_t BundleCache::UtcStamp() { return (UtcTicks() - DateTime::UnixEpochTicks) / 100000000; }

// For example, "a/b/hero.main.bundle?v=2" gives "hero.main": only the last extension goes. A
// leading dot is kept, so ".bundle" stays whole, and a URL ending in a slash gives an empty name.
std::string BundleCache::NameFromUrl(std::string_view url) {
    url = url.substr(0, url.find_first_of("?#"));
    size_t slash = url.find_last_of("/\\");
    std::string_view file = slash == std::string_view::npos ? url : url.substr(slash + 1);
    size_t dot = file.rfind('.');
    if (dot != std::string_view::npos && dot > 0) file = file.substr(0, dot);
    return std::string(file);
}

std::optional<std::string> BundleCache::VersionFolder(std::string_view name, const Hash128& hash) {
    // The name becomes a path component, so an unsuitable one is refused. The hash needs no such
    // check, as its text is only hex digits.
    if (!PathSafety::IsSafeComponent(name)) return std::nullopt;
    return Path() + "/" + std::string(name) + "/" + hash.ToString();
}

std::optional<int64_t> BundleCache::ReadInfoStamp(const fs::path& infoPath) {
    std::ifstream in(infoPath, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.size() > 256) return std::nullopt;
    std::istringstream lines(text);
    std::string l1, l2, l3, l4;
    if (!std::getline(lines, l1) || !std::getline(lines, l2) || !std::getline(lines, l3) ||
        !std::getline(lines, l4))
        return std::nullopt;
    // The first line is required but not compared. At most 18 digits keep the stamp within int64_t
    // for the cast below.
    if (l3 != "1" || l4 != DataFileName || l2.size() > 18) return std::nullopt;
    auto stamp = ParseStrictUInt64(l2);
    if (!stamp) return std::nullopt;
    // An info file without its data file does not count as a cached version.
    if (!fs::is_regular_file(infoPath.parent_path() / std::string(DataFileName))) return std::nullopt;
    return static_cast<int64_t>(*stamp);
}

bool BundleCache::IsVersionCached(std::string_view name, const Hash128& hash) {
    auto folder = VersionFolder(name, hash);
    if (!folder) return false;
    auto stamp = ReadInfoStamp(fs::path(*folder) / std::string(InfoFileName));
    if (!stamp) return false;
    // With a delay of 25 seconds, a stamp 2 units old (20) is still cached and one 3 units old
    // (30) is not. A stamp in the future counts as cached.
    return (UtcStamp() - *stamp) * 10 <= ExpirationDelaySeconds();
}

// Must stay in step with ReadInfoStamp, which expects these four lines in this order.
std::string BundleCache::InfoText(int64_t stamp) {
    return "-1\n" + std::to_string(stamp) + "\n1\n" + std::string(DataFileName) + "\n";
}

void BundleCache::WriteInfoFile(const fs::path& infoPath, int64_t stamp) {
    int err = 0;
    std::string failure = WriteFileAtomic(infoPath, InfoText(stamp), {}, &err);
    // Code 0 would read as success in a system_error, so EIO stands in when no errno was given.
    if (!failure.empty()) throw std::system_error(err ? err : EIO, std::generic_category(), failure);
}

bool BundleCache::MarkAsUsed(std::string_view name, const Hash128& hash) {
    auto folder = VersionFolder(name, hash);
    if (!folder) return false;
    fs::path info = fs::path(*folder) / std::string(InfoFileName);
    // Only an existing, readable info file is renewed. Expiry is not checked, so an expired
    // version that is still on disk becomes current again.
    if (!ReadInfoStamp(info)) return false;
    try {
        WriteInfoFile(info, UtcStamp());
        return true;
    } catch (const std::exception& e) {
        Log::Warning(std::string("BundleCache: ") + e.what());
        return false;
    }
}

bool BundleCache::ClearCachedVersion(std::string_view name, const Hash128& hash) {
    auto folder = VersionFolder(name, hash);
    std::error_code ec;
    return folder && fs::remove_all(*folder, ec) > 0;
}

int BundleCache::ClearExpired() {
    int removed = 0;
    std::error_code ec;
    // Read once, so that the whole sweep measures against the same time and delay.
    const int64_t now = UtcStamp(), delay = ExpirationDelaySeconds();
    for (const auto& nameDir : fs::directory_iterator(Path(), ec)) {
        if (!nameDir.is_directory(ec)) continue;
        for (const auto& versionDir : fs::directory_iterator(nameDir.path(), ec)) {
            // Folders not named by a 32-digit hash are not versions and are left alone.
            if (!versionDir.is_directory(ec) || !Hash128::Parse(versionDir.path().filename().string()))
                continue;
            fs::path info = versionDir.path() / std::string(InfoFileName);
            // Folders without __info are downloads in progress; leave them alone.
            if (!fs::exists(info, ec)) continue;
            auto stamp = ReadInfoStamp(info);
            // An info file that cannot be read or parsed is treated like an expired one.
            if (!stamp || (now - *stamp) * 10 > delay) {
                fs::remove_all(versionDir.path(), ec);
                ++removed;
            }
        }
    }
    return removed;
}

std::shared_ptr<AssetBundle> BundleCache::Load(std::string_view name, const Hash128& hash,
                                               std::string* error) {
    if (!IsVersionCached(name, hash)) {
        if (error) *error = "Version " + hash.ToString() + " of " + std::string(name) + " is not cached";
        return nullptr;
    }
    std::string reason;
    auto bundle =
        AssetBundle::LoadFromFile(*VersionFolder(name, hash) + "/" + std::string(DataFileName), &reason);
    if (bundle) {
        // The result is ignored: the bundle is usable even if its stamp could not be renewed.
        MarkAsUsed(name, hash);
        return bundle;
    }
    // A damaged version would fail at every start: it goes, so that it is downloaded again.
    Log::Warning("BundleCache: version " + hash.ToString() + " of " + std::string(name) + " is damaged (" +
                 reason + "); removed");
    ClearCachedVersion(name, hash);
    if (error) *error = reason;
    return nullptr;
}

}  // namespace Engine
