/*
 * Keeps downloaded bytes in one folder, a file per url, with an index that tells which version
 * each file holds. A write goes to a worker, which renames the finished file into place, records
 * the version in the shared index and queues an index save on the main thread. Reads go straight
 * to the file and do not ask the index, so callers check IsVersionCached first. Initialize
 * replaces the index in memory with the stored one and clears out files it does not name. One
 * mutex guards the index, and slow file writes are kept outside it.
 */
#include "resources/Runtime/WebAssets/WebAssetsCaching.hpp"

#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <unordered_map>

#include "common/Runtime/Debug/D.hpp"
#include "common/Runtime/Timer/ThreadMgr.hpp"
#include "engine/Application.hpp"
#include "engine/Backtrace.hpp"
#include "engine/File/AtomicFile.hpp"
#include "engine/Http/HttpRequest.hpp"
#include "engine/Loop.hpp"
#include "resources/Runtime/Utility/HashHelper.hpp"
#include "resources/Runtime/WebAssets/WebAsset.hpp"

namespace fs = std::filesystem;

namespace Qvn {

namespace {

// Shared with the worker threads, which may outlive a test's or the process's statics.
struct CacheState {
    // Guards the four fields below. Not recursive: a function that takes it must not be called
    // with it held.
    std::mutex mutex;
    // Empty until Initialize has run or a first write has been recorded; until then no version
    // counts as cached and SaveManifest writes nothing.
    std::optional<WebAssetsCachingManifest> manifest;
    // The last write asked for per url; an older write that ends later is dropped.
    std::unordered_map<std::string, uint64_t> latestWrite;
    // Counts up before each use, so the first write gets 1 and a higher number means a later
    // request.
    uint64_t nextWrite = 0;
    bool savePending = false;  // an index save is queued for the main thread
    // Held from a write's last-asked check to its rename, so that no older write of a url
    // can be renamed over a newer one in between; never taken by the main thread.
    std::mutex publishMutex;
};

// Workers copy this pointer, so the state stays valid for them even after the static itself is
// gone.
const std::shared_ptr<CacheState>& State() {
    static const std::shared_ptr<CacheState> state = std::make_shared<CacheState>();
    return state;
}

// Gives an empty text on success, otherwise the failure. A folder that is already there is a
// success.
std::string EnsureFolder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return "cannot create " + folder.string() + ": " + ec.message();
    return {};
}

// Null means failure, with the reason in *failure. An empty file is no failure: it gives a
// non-null, empty vector.
WebAssetsCaching::Bytes ReadWhole(const fs::path& path, std::string* failure) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *failure = "cannot open " + path.string();
        return nullptr;
    }
    auto bytes = std::make_shared<std::vector<uint8_t>>(std::istreambuf_iterator<char>(in),
                                                        std::istreambuf_iterator<char>());
    if (in.bad()) {
        *failure = "cannot read " + path.string();
        return nullptr;
    }
    return bytes;
}

// Runs `body` on a thread of its own; on the calling thread when none can be started.
void RunOnWorker(std::function<void()> body) {
    // Shared rather than moved into the thread's lambda, so the body still exists for the direct
    // call when OpenThread returns 0. In that case the caller waits until the whole body is done.
    auto shared = std::make_shared<std::function<void()>>(std::move(body));
    if (ThreadMgr::OpenThread([shared] { (*shared)(); }) == 0) (*shared)();
}

// Hands an action to the main thread: the framework's queue, else the engine loop's.
void ToMainThread(std::function<void()> action) {
    // The action is passed on without a move here, as Post still needs it when the framework's
    // queue refuses it.
    if (!ThreadMgr::RunInMainThread(action)) Engine::Loop::Post(std::move(action));
}

// Queues one index save for the next frame; writes recorded before it runs share it.
void ScheduleIndexSave(CacheState& state) {
    {
        // Only the write that finds the flag down queues a save. If three writes are recorded
        // before the queued action runs, the first queues it and one save stores all three.
        std::lock_guard lock(state.mutex);
        if (state.savePending) return;
        state.savePending = true;
    }
    ToMainThread([] {
        {
            auto& current = *State();
            std::lock_guard lock(current.mutex);
            // Lowered before the index is copied for saving: a write recorded during the save then
            // queues another one. Lowered afterwards, that write could stay unsaved until
            // something else asked for a save.
            current.savePending = false;
        }
        WebAssetsCaching::SaveManifest();
    });
}

// Removes the files of the folder that the index does not name (data files written just
// before a crash, temporary files); folders and the index itself stay. How many went.
size_t RemoveUnknownFiles(const fs::path& folder, const WebAssetsCachingManifest& manifest) {
    // Files are named by the hash of their url, so the entries are turned into names before
    // comparing.
    std::set<std::string> known{WebAssetsCaching::ManifestName};
    for (const auto& entry : manifest.assetCaches) known.insert(WebAssetsCaching::URLToName(entry.url));
    size_t removed = 0;
    std::error_code ec;
    // The error_code forms keep this from throwing on file system errors: a missing folder ends
    // the loop at once and gives 0.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fileError;
        // A file that cannot be removed is left and not counted; the loop goes on with the next.
        if (it->is_directory(fileError) || known.count(it->path().filename().string())) continue;
        if (fs::remove(it->path(), fileError)) ++removed;
    }
    return removed;
}

void LogReadFailure(const std::string& url, const std::string& failure) {
    D::Error("[WebAssetsCaching] Failed to read cache of " + Engine::Http::UrlForLog(url) + ": " + failure);
}

}  // namespace

// ---- WebAssetCache / WebAssetsCachingManifest ----------------------------------------------

void WebAssetCache::Read(Engine::ByteReader& reader) {
    // The order and widths of the fields are the stored format and must match Write below; a
    // change to one alone makes saved indexes unreadable.
    url = reader.ReadString();
    version = reader.ReadString();
    cacheTime = reader.ReadI64();
    expiration = reader.ReadI32();
}

void WebAssetCache::Write(Engine::ByteWriter& writer) const {
    writer.WriteString(url);
    writer.WriteString(version);
    writer.WriteI64(cacheTime);
    writer.WriteI32(expiration);
}

// Versions are compared as plain text for equality, with no notion of newer: an entry at "3" does
// not satisfy a request for "2" or "3.0".
bool WebAssetsCachingManifest::IsVersionCached(const std::string& url, const std::string& version) const {
    for (const auto& entry : assetCaches)
        if (entry.url == url && entry.version == version) return true;
    return false;
}

// Keeps one entry per url. A known url only changes its version and keeps its other two values; a
// new one starts with both at 0.
void WebAssetsCachingManifest::WriteCache(const std::string& url, const std::string& version) {
    for (auto& entry : assetCaches) {
        if (entry.url == url) {
            entry.version = version;
            return;
        }
    }
    assetCaches.push_back(WebAssetCache{url, version, 0, 0});
}

// True when an entry was there to remove.
bool WebAssetsCachingManifest::Remove(const std::string& url) {
    return std::erase_if(assetCaches, [&](const WebAssetCache& e) { return e.url == url; }) > 0;
}

// Empty input is logged and leaves the current entries alone, while damaged input clears them.
void WebAssetsCachingManifest::Read(std::span<const uint8_t> bytes) {
    if (bytes.empty()) {
        D::Error("[WebAssetsManifest] Illegal bytes input.");
        return;
    }
    try {
        Engine::ByteReader reader(bytes);
        int32_t count = reader.ReadCount(MinEntryBytes, "entry");
        // The entries gather in a local list and replace the held ones only when all of them could
        // be read.
        std::vector<WebAssetCache> entries;
        entries.reserve(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) entries.emplace_back().Read(reader);
        assetCaches = std::move(entries);
    } catch (const std::exception& e) {
        // A damaged index is no index: its entries could name files that were never written.
        assetCaches.clear();
        D::Error(std::string("[WebAssetsManifest] Failed to read manifest: ") + e.what() + "\r\n" +
                 Engine::CurrentBacktrace());
    }
}

// Stores the count first, then the entries in list order, as Read takes them.
std::vector<uint8_t> WebAssetsCachingManifest::Write() const {
    Engine::ByteWriter writer;
    writer.WriteCount(assetCaches.size());
    for (const auto& entry : assetCaches) entry.Write(writer);
    return writer.Take();
}

// ---- WebAssetsCaching -----------------------------------------------------------------------

std::string WebAssetsCaching::CachingPath() {
    return Engine::Application::PersistentDataPath() + "/WebAssets";
}

// The name is the hex form of the url's SHA-256, so characters such as "/" or "?" never reach the
// file system and a long url gives no longer name. The version is not part of it: a new version of
// a url replaces the file of the old one.
std::string WebAssetsCaching::URLToName(const std::string& url) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(url.data(), url.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 unavailable");
    return ResourceManagement::HashHelper::ToHex({digest, length});
}

std::string WebAssetsCaching::GetAssetPath(const std::string& url) {
    return CachingPath() + "/" + URLToName(url);
}

// Reads the index into a local object and cleans the folder against it before sharing it. With no
// index file, or one that cannot be read, that object is empty and the cleanup goes for every file
// but the index.
Engine::Routine WebAssetsCaching::Initialize() {
    WebAssetsCachingManifest manifest;
    fs::path path = fs::path(CachingPath()) / ManifestName;
    std::error_code ec;
    if (fs::exists(path, ec)) {
        std::string failure;
        auto bytes = ReadWhole(path, &failure);
        if (bytes)
            manifest.Read(*bytes);
        else
            D::Error("[WebAssetsManifest] Failed to read manifest: " + failure);
    }
    // An index is saved after each recorded write, so what it does not name was cut off by a
    // crash (or a damaged index) and could only be fetched again under a name nobody asks for.
    if (size_t removed = RemoveUnknownFiles(CachingPath(), manifest))
        D::Warning("[WebAssetsCaching] Removed " + std::to_string(removed) +
                   " files the index does not know.");
    {
        // The lock covers just the swap; the file work above runs without it.
        auto& state = *State();
        std::lock_guard lock(state.mutex);
        state.manifest = std::move(manifest);
        // A save queued by an earlier start may have been dropped with its queue.
        state.savePending = false;
    }
    co_yield nullptr;
}

// Hands out a copy, so the caller can use it without the lock; later writes do not show in it.
std::optional<WebAssetsCachingManifest> WebAssetsCaching::Manifest() {
    auto& state = *State();
    std::lock_guard lock(state.mutex);
    return state.manifest;
}

// Works on a copy so that the file is written with the mutex free, and workers can record their
// writes meanwhile.
void WebAssetsCaching::SaveManifest() {
    std::optional<WebAssetsCachingManifest> copy = Manifest();
    if (copy) WriteManifest(*copy);
}

// True when the index reached the disk. The writer reports success as an empty text; anything else
// is logged here, so callers may ignore the result.
bool WebAssetsCaching::WriteManifest(const WebAssetsCachingManifest& manifest) {
    const std::vector<uint8_t> bytes = manifest.Write();
    Engine::AtomicWriteOptions options;
    options.createFolders = true;
    std::string failure = Engine::WriteFileAtomic(
        fs::path(CachingPath()) / ManifestName,
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), options);
    if (!failure.empty()) D::Error("[WebAssetsManifest] Failed to write manifest: " + failure);
    return failure.empty();
}

// Asks the index only and does not look at the disk.
bool WebAssetsCaching::IsVersionCached(const std::string& url, const std::string& version) {
    auto& state = *State();
    std::lock_guard lock(state.mutex);
    return state.manifest && state.manifest->IsVersionCached(url, version);
}

namespace {

// Each call takes a ticket, and only the latest ticket of a url may publish. Say two writes of one
// url get 4 and 5: latestWrite holds 5, so the worker with 4 drops its file, whichever of the two
// finishes first.
void WriteCacheFile(const std::string& url, const std::string& version, WebAssetsCaching::Bytes bytes) {
    std::shared_ptr<CacheState> state = State();
    uint64_t ticket;
    {
        std::lock_guard lock(state->mutex);
        ticket = ++state->nextWrite;
        state->latestWrite[url] = ticket;
    }
    // Paths are worked out on the calling thread; the worker gets finished copies.
    fs::path folder = WebAssetsCaching::CachingPath();
    fs::path path = folder / WebAssetsCaching::URLToName(url);
    RunOnWorker([state, ticket, url, version, bytes, folder, path] {
        std::string failure = EnsureFolder(folder);
        std::unique_ptr<Engine::AtomicFileWriter> writer;
        if (failure.empty()) writer = Engine::AtomicFileWriter::Create(path, &failure);
        // Write only tells that it failed, so the text is taken from Commit. A text in failure
        // skips the publishing below and is logged at the end.
        if (writer && !writer->Write(bytes->data(), bytes->size())) failure = writer->Commit();
        if (writer && failure.empty()) {
            // publishMutex is taken before the state mutex. Keep that order everywhere, or two
            // threads could wait for each other.
            std::lock_guard publish(state->publishMutex);
            bool latest = false;
            {
                std::lock_guard lock(state->mutex);
                auto found = state->latestWrite.find(url);
                latest = found != state->latestWrite.end() && found->second == ticket;
                // A published ticket is forgotten, which keeps the map to writes still under way.
                // An older write that ends after this finds no entry and is dropped as well.
                if (latest) state->latestWrite.erase(found);
            }
            // A newer write of this url replaces this one; the rename (with its sync) runs
            // outside the index lock, which the main thread takes.
            if (latest)
                failure = writer->Commit();
            else
                writer->Abort();
            // The version is recorded only once the rename has succeeded, so a failed write leaves
            // the url's entry as it was.
            if (latest && failure.empty()) {
                {
                    std::lock_guard lock(state->mutex);
                    // A write can finish before Initialize has set an index; it then starts one.
                    if (!state->manifest) state->manifest.emplace();
                    state->manifest->WriteCache(url, version);
                }
                // Called after the lock above is released, because ScheduleIndexSave takes the
                // same mutex.
                ScheduleIndexSave(*state);
            }
        }
        if (!failure.empty())
            D::Error("[WebAssetsCaching] Failed to write cache of " + Engine::Http::UrlForLog(url) + ": " +
                     failure);
    });
}

}  // namespace

// Refuses an empty url, an empty version or null bytes with a log line. Bytes that are there but
// of length 0 are accepted and give an empty file.
void WebAssetsCaching::WriteCache(const std::string& url, const std::string& version, Bytes bytes,
                                  std::function<void()>) {
    if (url.empty() || version.empty() || !bytes) {
        D::Error("[WebAssetsCaching] Illegal arguments.");
        return;
    }
    WriteCacheFile(url, version, std::move(bytes));
}

// The text is copied before the worker starts, since the view may point to memory that is gone by
// the time it runs.
void WebAssetsCaching::WriteCache(const std::string& url, const std::string& version, std::string_view text,
                                  std::function<void()>) {
    WriteCacheFile(url, version, std::make_shared<const std::vector<uint8_t>>(text.begin(), text.end()));
}

// Reads on the calling thread, which waits for the disk. Null on failure, already logged.
WebAssetsCaching::Bytes WebAssetsCaching::LoadFromCache(const std::string& url) {
    std::string failure;
    auto bytes = ReadWhole(GetAssetPath(url), &failure);
    if (!bytes) LogReadFailure(url, failure);
    return bytes;
}

// Reads on a worker and reports on the main thread. onLoad is called on failure too, with null, so
// a caller waiting for it always has to handle that.
void WebAssetsCaching::LoadFromCache(const std::string& url, std::function<void(Bytes)> onLoad) {
    fs::path path = GetAssetPath(url);
    RunOnWorker([url, path, onLoad = std::move(onLoad)] {
        std::string failure;
        Bytes bytes = ReadWhole(path, &failure);
        if (!bytes) LogReadFailure(url, failure);
        ToMainThread([onLoad, bytes] {
            if (onLoad) onLoad(bytes);
        });
    });
}

// The image is made inside the callback, on the main thread. A file that cannot be read gives
// null, while a file that is no known image gives LoadImage's empty texture.
void WebAssetsCaching::LoadTexture(const std::string& url,
                                   std::function<void(std::shared_ptr<Engine::Texture2D>)> onLoad) {
    LoadFromCache(url, [onLoad = std::move(onLoad)](Bytes bytes) {
        if (onLoad) onLoad(bytes ? WebAssetTexture::LoadImage(*bytes) : nullptr);
    });
}

// Unlike the byte and texture loads, onLoad runs on the worker that read the file, so a handler
// that touches main-thread objects must hand over itself. nullopt means the read failed; an empty
// file gives an empty string.
void WebAssetsCaching::LoadText(const std::string& url,
                                std::function<void(std::optional<std::string>)> onLoad) {
    fs::path path = GetAssetPath(url);
    RunOnWorker([url, path, onLoad = std::move(onLoad)] {
        std::string failure;
        Bytes bytes = ReadWhole(path, &failure);
        if (!bytes) LogReadFailure(url, failure);
        if (!onLoad) return;
        if (bytes)
            onLoad(std::string(bytes->begin(), bytes->end()));
        else
            onLoad(std::nullopt);
    });
}

// Removes the files the index names and then its entries, whatever number is passed; other files
// in the folder stay. Entries go even when their file could not be removed.
void WebAssetsCaching::ClearCache(int32_t) {
    auto& state = *State();
    std::lock_guard lock(state.mutex);
    if (!state.manifest) return;
    for (const auto& entry : state.manifest->assetCaches) {
        std::error_code ec;
        fs::remove(GetAssetPath(entry.url), ec);
    }
    state.manifest->assetCaches.clear();
}

// Works from the folder's content instead of the index, so the stored index file and unnamed files
// go as well.
void WebAssetsCaching::ClearCache() {
    std::error_code ec;
    // The paths are collected first, so the folder does not change while it is being walked.
    std::vector<fs::path> files, folders;
    for (const auto& item : fs::directory_iterator(CachingPath(), ec)) {
        if (item.is_directory(ec))
            folders.push_back(item.path());
        else
            files.push_back(item.path());
    }
    // remove also returns false for a file that is already gone, but then without an error; only
    // real failures are logged.
    for (const auto& f : files)
        if (!fs::remove(f, ec) && ec)
            D::Error("[WebAssetsCaching] Failed to delete " + f.string() + ": " + ec.message());
    // remove takes only empty folders; one with content stays and is logged.
    for (const auto& f : folders)
        if (!fs::remove(f, ec) && ec)
            D::Error("[WebAssetsCaching] Failed to delete " + f.string() + ": " + ec.message());
}

// Forgets one url, on disk and in the index. A url that was never cached is no error, and the file
// is removed even while there is no index yet.
void WebAssetsCaching::ClearCache(const std::string& url) {
    auto& state = *State();
    std::lock_guard lock(state.mutex);
    std::error_code ec;
    fs::remove(GetAssetPath(url), ec);
    if (state.manifest) state.manifest->Remove(url);
}

}  // namespace Qvn
