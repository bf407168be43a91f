/*
 * Keeps the lists of bundle sources that are remote, local (in the package) and cached, and turns
 * each source's version text into loaded manifests. Init fills the local and cached lists from
 * files, while the remote one is handed in through SetRemote and filtered there. Pulling goes
 * through the requestManifest service, so services have to be set before the first pull. Once a
 * remote list is present, its usable part can be saved as the cached list for the current app
 * version, and files that list no longer needs can be deleted. The lists are swapped under one
 * mutex, and callers work on shared snapshots of them.
 */
#include "resources/Runtime/Bundle/BundleSource.hpp"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <set>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Application.hpp"
#include "engine/Backtrace.hpp"
#include "engine/File/PathSafety.hpp"
#include "resources/Runtime/Bundle/BundleManifest.hpp"
#include "resources/Runtime/Bundle/BundleVersion.hpp"
#include "resources/Runtime/Bundle/SourceManifestFile.hpp"
#include "resources/Runtime/Settings/ResourceSettings.hpp"
#include "resources/Runtime/Utility/BundleUtility.hpp"

namespace Qvn::ResourceManagement {
namespace {

namespace fs = std::filesystem;

// Strips these six ASCII characters from both ends regardless of locale: "\t 12 " gives "12", and
// a text of blanks gives "".
std::string Trim(std::string_view s) {
    auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    };
    size_t b = 0, e = s.size();
    while (b < e && space(s[b])) ++b;
    while (e > b && space(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

// Turns an unparsable piece into an exception, so LatestVersion and PullBundleManifest fail on it
// instead of ordering it as some number.
int64_t ParseVersion(const std::string& piece) {
    auto value = ParseBundleVersion(piece);
    if (!value) throw std::invalid_argument("Input string was not in a correct format: \"" + piece + "\"");
    return *value;
}

std::string ErrorText(const std::exception& e) {
    return std::string(e.what()) + "\r\n" + Engine::CurrentBacktrace(1);
}

// The mutex guards the pointers, not the lists they point to. Getters copy the pointer under the
// lock, so a list stays alive for its reader even when a setter replaces it. An empty
// manifestCache means the default folder from BundleUtility.
struct MgrState {
    std::mutex mutex;
    std::shared_ptr<BundleSourceManifest> remote, local, cached;
    std::string manifestCache;
    BundleSourceMgr::Services services;
};
MgrState& M() {
    static MgrState s;
    return s;
}

// Only these four fields are stored in a source manifest file. The bundle manifests themselves are
// not, so they have to be pulled after a list is read.
std::shared_ptr<BundleSourceManifest> FromEntries(const std::vector<SourceManifestEntry>& entries) {
    auto m = std::make_shared<BundleSourceManifest>(entries.size());
    for (const auto& e : entries) {
        auto s = std::make_shared<BundleSource>();
        s->name = e.name;
        s->version = e.version;
        s->update_type = e.update_type;
        s->autoLoad = e.autoLoad;
        m->sources.push_back(std::move(s));
    }
    return m;
}

// The name and each version later become folder and file names in the cache, so both are checked.
// One bad piece refuses the whole source: "3;../x" fails although 3 alone would pass.
bool SafeSource(const BundleSource& s) {
    if (!Engine::PathSafety::IsSafeComponent(s.name)) return false;
    for (const auto& v : s.SplitVersions())
        if (!Engine::PathSafety::IsDecimal(v)) return false;
    return true;
}

// The fallback for when no deleteSource service is set. It removes files only and leaves manifests
// in memory alone; file system errors are ignored.
void DeleteSourceFiles(const std::string& name) {
    if (!Engine::PathSafety::IsSafeComponent(name)) return;
    std::error_code ec;
    fs::remove_all(fs::path(BundleSourceMgr::ManifestCachePath()) / name, ec);
}

// The single-version counterpart, used when no deleteVersion service is set. A file that is
// already gone is not an error.
void DeleteVersionFile(const std::string& name, const std::string& version) {
    if (!Engine::PathSafety::IsSafeComponent(name) || !Engine::PathSafety::IsSafeComponent(version)) return;
    std::error_code ec;
    fs::remove(fs::path(BundleSourceMgr::ManifestCachePath()) / name / version, ec);
}

}  // namespace

// ---- BundleSource ------------------------------------------------------------------------

bool BundleSource::Equals(const BundleSource* other) const {
    // Versions are compared as text, so "1;2" and "2;1" count as different. Pulled manifests play
    // no part, and null is never equal.
    return other && name == other->name && version == other->version && update_type == other->update_type &&
           autoLoad == other->autoLoad;
}

// Both ';' and ',' separate, and empty pieces are kept: "1; 2," gives "1", "2" and "". An empty
// version gives one empty piece, so the result is never empty.
std::vector<std::string> BundleSource::SplitVersions() const {
    std::vector<std::string> out;
    size_t start = 0;
    // Runs one step past the last character so that the final piece, which no separator ends, is
    // added too.
    for (size_t i = 0; i <= version.size(); ++i) {
        if (i == version.size() || version[i] == ';' || version[i] == ',') {
            out.push_back(Trim(std::string_view(version).substr(start, i - start)));
            start = i + 1;
        }
    }
    return out;
}

std::string BundleSource::LatestVersion() const {
    // A single version is returned as it stands, neither trimmed nor parsed, so this path cannot
    // throw.
    if (version.find_first_of(";,") == std::string::npos) return version;
    auto pieces = SplitVersions();
    size_t best = 0;
    int64_t bestValue = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        int64_t v = ParseVersion(pieces[i]);
        // Compares numbers, not text, so "9;10" gives "10". On equal values the later piece wins.
        // Testing i == 0 makes the first piece the starting point whatever its value.
        if (i == 0 || v >= bestValue) {
            best = i;
            bestValue = v;
        }
    }
    return pieces[best];
}

// Fills the manifests list once; later calls return the running pull or a finished task. The
// coroutine works through a raw pointer to this source, so the source must stay alive until the
// task ends.
Engine::Task<void> BundleSource::PullBundleManifest() {
    // A second pull waits for the one in flight instead of seeing a half-filled list.
    if (m_Pull) return *m_Pull;
    if (manifests) return Engine::CompletedTask();
    auto run = [](BundleSource* self) -> Engine::Task<void> {
        auto list = std::make_shared<std::vector<std::shared_ptr<BundleManifest>>>();
        // The list is published before it is filled, so a non-null list does not mean the pull is
        // over; await the returned task before reading it.
        self->manifests = list;
        auto pieces = self->SplitVersions();
        std::vector<std::pair<int64_t, std::string>> ordered;
        for (auto& p : pieces) ordered.emplace_back(ParseVersion(p), p);
        // Manifests end up in ascending version order: "10;9" is requested as 9, then 10. The
        // numeric value is used only for sorting, and the service receives the piece's text.
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        const auto& request = BundleSourceMgr::GetServices().requestManifest;
        std::vector<Engine::Task<std::shared_ptr<BundleManifest>>> requests;
        // All requests are made before the first is awaited, so they can overlap. Without a
        // service each one counts as an absent manifest.
        for (auto& [value, v] : ordered)
            requests.push_back(request ? request(self->name, v)
                                       : Engine::FromResult(std::shared_ptr<BundleManifest>()));
        // Awaited in request order, so the list stays sorted whichever finishes first. A null or
        // failed request is left out and the rest still count, which means the list can be shorter
        // than the version list.
        for (auto& r : requests) {
            try {
                if (auto m = co_await r) list->push_back(std::move(m));
            } catch (const std::exception& e) {
                D::Warning("Bundle manifest of " + self->name + " could not be obtained: " + e.what());
            }
        }
    };
    try {
        auto task = run(this);
        // Only an unfinished pull needs remembering; after a finished one the manifests check
        // above answers the next call.
        if (!task.IsCompleted()) m_Pull = task;
        return task;
    } catch (...) {
        return Engine::Task<void>::FromException(std::current_exception());
    }
}

// ---- BundleSourceManifest ----------------------------------------------------------------

std::shared_ptr<BundleSource> BundleSourceManifest::Get(const std::string& sourceName) const {
    // The match is case-sensitive, and the first of several sources with the same name wins.
    for (const auto& s : sources)
        if (s && s->name == sourceName) return s;
    return nullptr;
}

Engine::Task<void> BundleSourceManifest::PullManifest() {
    std::vector<Engine::Task<void>> pulls;
    // Each pull is called before any is waited for, so the sources load side by side.
    for (const auto& s : sources) pulls.push_back(s->PullBundleManifest());
    return Engine::WhenAll(std::move(pulls));
}

Engine::Task<void> BundleSourceManifest::PullManifest(UpdateType updateType) {
    std::vector<Engine::Task<void>> pulls;
    for (const auto& s : sources)
        if (s->update_type == updateType) pulls.push_back(s->PullBundleManifest());
    return Engine::WhenAll(std::move(pulls));
}

Engine::Task<void> BundleSourceManifest::PullManifest(const std::string& sourceName) {
    auto s = Get(sourceName);
    // An unknown name is not an error: the task is already complete and nothing is pulled.
    return s ? s->PullBundleManifest() : Engine::CompletedTask();
}

void BundleSourceManifest::Serialize(const fs::path& path, const BundleSourceManifest& manifest) {
    std::vector<SourceManifestEntry> entries;
    for (const auto& s : manifest.sources)
        entries.push_back({s->name, s->version, s->update_type, s->autoLoad});
    SourceManifestFile::WriteFile(path, entries);
}

// Unlike the overload for bytes, which throws, this one logs the failure and returns null, so
// callers have to check the result.
std::shared_ptr<BundleSourceManifest> BundleSourceManifest::Deserialize(const fs::path& path) {
    try {
        return FromEntries(SourceManifestFile::ReadFile(path));
    } catch (const std::exception& e) {
        D::Error("Deserialize BundleSourceManifest failed: " + std::string(e.what()) + "\n" +
                 Engine::CurrentBacktrace());
        return nullptr;
    }
}

std::shared_ptr<BundleSourceManifest> BundleSourceManifest::Deserialize(std::span<const uint8_t> bytes) {
    return FromEntries(SourceManifestFile::Read(bytes));
}

std::shared_ptr<BundleSourceManifest> BundleSourceManifest::DeserializeNative(
    std::span<const uint8_t> bytes) {
    try {
        return Deserialize(bytes);
    } catch (const std::exception& e) {
        D::Error(ErrorText(e));
        return nullptr;
    }
}

// ---- BundleSourceMgr ---------------------------------------------------------------------

void BundleSourceMgr::SetServices(Services services) {
    std::lock_guard lock(M().mutex);
    M().services = std::move(services);
}

const BundleSourceMgr::Services& BundleSourceMgr::GetServices() { return M().services; }

std::shared_ptr<BundleSourceManifest> BundleSourceMgr::Remote() {
    std::lock_guard lock(M().mutex);
    return M().remote;
}
std::shared_ptr<BundleSourceManifest> BundleSourceMgr::Local() {
    std::lock_guard lock(M().mutex);
    return M().local;
}
std::shared_ptr<BundleSourceManifest> BundleSourceMgr::Cached() {
    std::lock_guard lock(M().mutex);
    return M().cached;
}

// The list passed in is itself trimmed, so the caller sees the refused sources gone too. Null is
// accepted and leaves no remote list. Filtering and logging finish before the lock is taken.
void BundleSourceMgr::SetRemote(std::shared_ptr<BundleSourceManifest> manifest) {
    if (manifest) {
        std::erase_if(manifest->sources, [](const std::shared_ptr<BundleSource>& s) {
            if (s && SafeSource(*s)) return false;
            D::Error("Remote bundle source refused: \"" + (s ? s->name : std::string()) + "\" \"" +
                     (s ? s->version : std::string()) + "\"");
            return true;
        });
    }
    std::lock_guard lock(M().mutex);
    M().remote = std::move(manifest);
}
void BundleSourceMgr::SetLocal(std::shared_ptr<BundleSourceManifest> manifest) {
    std::lock_guard lock(M().mutex);
    M().local = std::move(manifest);
}
void BundleSourceMgr::SetCached(std::shared_ptr<BundleSourceManifest> manifest) {
    std::lock_guard lock(M().mutex);
    M().cached = std::move(manifest);
}

// The lock ends with the inner block, before BundleUtility is called, so that code never runs
// under this mutex.
std::string BundleSourceMgr::ManifestCachePath() {
    {
        std::lock_guard lock(M().mutex);
        if (!M().manifestCache.empty()) return M().manifestCache;
    }
    return BundleUtility::ManifestCache();
}

void BundleSourceMgr::SetManifestCachePathForTests(std::string path) {
    std::lock_guard lock(M().mutex);
    M().manifestCache = std::move(path);
}

Engine::Task<void> BundleSourceMgr::Init() {
    co_await ReadLocalBundleSourceManifest();
    co_await ReadCachedBundleSourceManifest();
}

Engine::Task<void> BundleSourceMgr::ReadLocalBundleSourceManifest() {
    auto list =
        co_await ReadLocalBundleSourceManifest(BundleUtility::GetInternalPath(BundleUtility::SourceManifest));
    // A failed read stores an empty list, so after this step Local() is not null.
    SetLocal(list ? list : std::make_shared<BundleSourceManifest>());
}

Engine::Task<std::shared_ptr<BundleSourceManifest>> BundleSourceMgr::ReadLocalBundleSourceManifest(
    std::string path) {
    // The headless package is a plain folder: the file is read where it lies.
    std::vector<uint8_t> bytes;
    std::string error;
    co_await Engine::SwitchToThreadPool();
    {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            error = "file not found";
        else
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    co_await Engine::SwitchToMainThread();
    if (!error.empty()) {
        D::Error("Failed to load bundleSource manifest: " + path + ", " + error);
        co_return nullptr;
    }
    co_return BundleSourceManifest::DeserializeNative(bytes);
}

std::string BundleSourceMgr::GetCachedSourceManifestPath() {
    std::string version;
    if (auto settings = Settings::ProjectSettings::Get<ResourceSettings>()) version = settings->appVersion;
    if (version.empty()) version = Engine::Application::Version();
    // App version "1.2.0" gives "sourceManifest_1_2_0", so each app version has its own file.
    // ClearExpiredCacheFiles finds these files by the same prefix, so the two must change
    // together.
    std::replace(version.begin(), version.end(), '.', '_');
    return ManifestCachePath() + "/sourceManifest_" + version;
}

Engine::Task<void> BundleSourceMgr::ReadCachedBundleSourceManifest() {
    const std::string path = GetCachedSourceManifestPath();
    std::error_code ec;
    // No file yet is a normal state, as before the first save, so the cached list becomes empty
    // without an error.
    if (!fs::exists(path, ec)) {
        SetCached(std::make_shared<BundleSourceManifest>());
        co_return;
    }
    if (auto* d = D::I())
        d->Log("Cached bundleSource manifest path: " + path, "ReadCachedBundleSourceManifest");
    auto list = co_await ReadCachedBundleSourceManifest(path);
    SetCached(list ? list : std::make_shared<BundleSourceManifest>());
}

Engine::Task<std::shared_ptr<BundleSourceManifest>> BundleSourceMgr::ReadCachedBundleSourceManifest(
    std::string path) {
    std::shared_ptr<BundleSourceManifest> list;
    co_await Engine::SwitchToThreadPool();
    try {
        std::error_code ec;
        if (fs::exists(path, ec)) list = BundleSourceManifest::Deserialize(fs::path(path));
    } catch (const std::exception& e) {
        D::Error(ErrorText(e));
    }
    co_await Engine::SwitchToMainThread();
    co_return list;
}

// Picks the sources that may be saved as cached. Disabled ones are dropped and other modes pass
// unchecked, but an UpdateInGame source must pass the completeness service: the remote entry if it
// does, else the cached entry of that name, else nothing. With remote "5" incomplete and cached
// "4" complete, the result holds "4".
Engine::Task<std::shared_ptr<BundleSourceManifest>> BundleSourceMgr::GetValidRemoteBundleSourceManifest() {
    auto remote = Remote();
    auto cached = Cached();
    if (!remote) throw std::logic_error("No remote source manifest");
    // Only in-game sources are pulled, because only they are checked against their manifests
    // below.
    co_await remote->PullManifest(UpdateType::UpdateInGame);
    if (cached) co_await cached->PullManifest(UpdateType::UpdateInGame);
    const auto& complete = GetServices().isAllBundlesInPackOrCached;
    auto all = [&](const BundleSource& s) {
        // Without the service, or with no manifest obtained, a source counts as incomplete, so
        // missing information never lets an in-game source through.
        return complete && s.manifests && !s.manifests->empty() && complete(s);
    };
    auto valid = std::make_shared<BundleSourceManifest>(remote->sources.size());
    for (const auto& s : remote->sources) {
        switch (s->update_type) {
            case UpdateType::UpdateDisabled:
                break;
            case UpdateType::UpdateInGame: {
                if (all(*s)) {
                    valid->sources.push_back(s);
                    break;
                }
                auto c = cached ? cached->Get(s->name) : nullptr;
                if (c && c->update_type == UpdateType::UpdateInGame && all(*c)) valid->sources.push_back(c);
                break;
            }
            default:
                valid->sources.push_back(s);
        }
    }
    co_return valid;
}

Engine::Task<void> BundleSourceMgr::SaveRemoteSourceManifestToCache(bool refreshCached) {
    try {
        const std::string path = GetCachedSourceManifestPath();
        auto list = co_await GetValidRemoteBundleSourceManifest();
        // The switch back to the main thread cannot be awaited inside a catch block, so the
        // exception is kept and rethrown there for the outer catch to log.
        std::exception_ptr error;
        co_await Engine::SwitchToThreadPool();
        try {
            fs::create_directories(fs::path(path).parent_path());
            BundleSourceManifest::Serialize(path, *list);
        } catch (...) {
            error = std::current_exception();
        }
        co_await Engine::SwitchToMainThread();
        if (error) std::rethrow_exception(error);
        if (refreshCached) {
            // Reading the file back creates new source objects without manifests, hence the pull
            // that follows. The read stores an empty list on failure, so Cached() has a list to
            // pull.
            co_await ReadCachedBundleSourceManifest();
            co_await Cached()->PullManifest();
        }
    } catch (const std::exception& e) {
        D::Error("Save remote source manifest to cache failed: " + ErrorText(e));
    }
}

// Compares the cached list with the remote one, so it has to run before a save refreshes the
// cached list; afterwards the old versions are no longer named there. With no remote list, every
// cached source counts as dropped.
Engine::Task<void> BundleSourceMgr::ClearExpiredCacheFiles() {
    // Snapshots: the lists may be replaced on the main thread meanwhile.
    auto remote = Remote();
    auto cached = Cached();
    const std::string cacheFolder = ManifestCachePath();
    const std::string current = GetCachedSourceManifestPath();
    auto services = GetServices();
    std::vector<std::pair<std::string, std::string>> versionsToDelete;
    std::vector<std::string> sourcesToDelete;
    if (cached) {
        for (const auto& c : cached->sources) {
            auto r = remote ? remote->Get(c->name) : nullptr;
            if (r && r->update_type != UpdateType::UpdateDisabled) {
                // With cached "3;3;4" and remote "4;6", only 3 is deleted, and the set keeps it
                // from being listed twice.
                auto keep = r->SplitVersions();
                std::set<std::string> seen;
                for (const auto& v : c->SplitVersions())
                    if (std::find(keep.begin(), keep.end(), v) == keep.end() && seen.insert(v).second)
                        versionsToDelete.emplace_back(c->name, v);
            } else {
                // A source that the remote list lacks or disables loses all its versions at once.
                sourcesToDelete.push_back(c->name);
            }
        }
    }
    std::string error;
    co_await Engine::SwitchToThreadPool();
    try {
        for (const auto& [name, version] : versionsToDelete)
            services.deleteVersion ? services.deleteVersion(name, version) : DeleteVersionFile(name, version);
        for (const auto& name : sourcesToDelete)
            services.deleteSource ? services.deleteSource(name) : DeleteSourceFiles(name);
        std::error_code ec;
        if (fs::is_directory(cacheFolder, ec)) {
            for (const auto& entry : fs::directory_iterator(cacheFolder)) {
                const std::string file = entry.path().filename().string();
                // The current version's file stays until the save replaces it in one rename.
                if (file.rfind("sourceManifest_", 0) == 0 && entry.path().string() != current &&
                    entry.is_regular_file(ec))
                    fs::remove(entry.path(), ec);
            }
        }
    } catch (const std::exception& e) {
        error = ErrorText(e);
    }
    co_await Engine::SwitchToMainThread();
    if (!error.empty()) D::Error("Clear expired cache files failed: " + error);
}

}  // namespace Qvn::ResourceManagement
