#pragma once
// The file cache of web assets: one data file per url under the persistent data folder's
// "WebAssets", and the index "WebAssetsManifest" that records which version of a url the
// cache holds.
//
// Data files are named by the SHA-256 of their url (hex), so that distinct urls never share
// a file and no url can form a bad file name; the index keeps the urls themselves. Files and
// the index are written atomically (engine/File/AtomicFile), so a crash leaves the old or the
// new content, never a part. The index is saved on the main thread in the frame after each
// recorded write (writes of one frame share one save) and at quit, so a killed process loses
// at most the writes of its last frame; their files, unknown to the index, go at the next start.
//
// Threads: requests and callbacks run on the main thread. Each cache write and each read runs
// on a thread of its own (ThreadMgr); results come back through ThreadMgr::RunInMainThread,
// so the app shell's ThreadMgr::FixedUpdate must run each frame. The index is guarded by one
// lock and may be read from any thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Bundle/ByteStream.hpp"
#include "engine/Routine.hpp"

namespace Engine {
class Texture2D;  // engine/Bundle/AssetObjects.hpp
}

namespace Qvn {

// One index entry. Entries made at run time carry only url and version; entries read from a
// file keep the times the file holds.
struct WebAssetCache {
    std::string url;
    std::string version;
    int64_t cacheTime = 0;
    int32_t expiration = 0;

    // The four fields in file order; throws Engine::BinaryReadError on short or bad bytes.
    void Read(Engine::ByteReader& reader);
    void Write(Engine::ByteWriter& writer) const;
    bool operator==(const WebAssetCache&) const = default;
};

// The index in memory and its file form: an Int32 count, then per entry the url and the
// version (7-bit length + UTF-8), cacheTime (Int64) and expiration (Int32), little-endian.
class WebAssetsCachingManifest {
public:
    // The smallest entry: two empty texts and the two numbers.
    static constexpr size_t MinEntryBytes = 1 + 1 + 8 + 4;

    std::vector<WebAssetCache> assetCaches;

    bool IsVersionCached(const std::string& url, const std::string& version) const;
    // The first entry of the url takes the version; without one a new entry is appended.
    void WriteCache(const std::string& url, const std::string& version);
    // Drops the url's entries; whether there were any.
    bool Remove(const std::string& url);
    // Replaces the entries with those of the bytes. Empty bytes are refused (logged, nothing
    // changes). Damaged bytes (short, a count or length beyond the bytes) are logged and
    // read as an empty index.
    void Read(std::span<const uint8_t> bytes);
    std::vector<uint8_t> Write() const;
};

class WebAssetsCaching {
public:
    using Bytes = std::shared_ptr<const std::vector<uint8_t>>;
    static constexpr const char* ManifestName = "WebAssetsManifest";

    // The persistent data folder + "/WebAssets".
    static std::string CachingPath();

    // Creates an empty index, reads the index file when there is one, deletes the files of
    // the folder the index does not name (logged), then waits one frame.
    static Engine::Routine Initialize();
    // Writes the index file (creating the folder) when there is an index. Called at quit and
    // in the frame after a recorded write.
    static void SaveManifest();
    // Writes the index file whole; false (logged) when it cannot be written.
    static bool WriteManifest(const WebAssetsCachingManifest& manifest);
    // A copy of the index; nothing before Initialize.
    static std::optional<WebAssetsCachingManifest> Manifest();

    // Whether the index records this url at this version (both compared exactly).
    static bool IsVersionCached(const std::string& url, const std::string& version);

    // Writes the url's data file on a worker thread, then records the entry. An empty url or
    // version, or absent bytes, are refused with "[WebAssetsCaching] Illegal arguments.".
    // When two writes of one url overlap, the one asked for last wins. onFinished is taken
    // and never called: the write's end shows in IsVersionCached.
    static void WriteCache(const std::string& url, const std::string& version, Bytes bytes,
                           std::function<void()> onFinished = nullptr);
    // The text as the file's content, the arguments taken as they are (an empty url or
    // version is written and recorded too).
    static void WriteCache(const std::string& url, const std::string& version, std::string_view text,
                           std::function<void()> onFinished = nullptr);

    // Reads the url's data file on a worker thread and hands the bytes to the main thread;
    // null bytes when the file cannot be read (the failure is logged).
    static void LoadFromCache(const std::string& url, std::function<void(Bytes)> onLoad);
    // The same, on the calling thread.
    static Bytes LoadFromCache(const std::string& url);
    // The cached image as a texture (see WebAssetTexture::LoadImage); null when unreadable.
    static void LoadTexture(const std::string& url,
                            std::function<void(std::shared_ptr<Engine::Texture2D>)> onLoad);
    // The cached bytes as text, delivered on the worker thread that read them (not on the
    // main thread); nothing when unreadable.
    static void LoadText(const std::string& url, std::function<void(std::optional<std::string>)> onLoad);

    // Deletes the data file of every index entry and empties the index, whatever the
    // expiration; the index file changes at the next save.
    static void ClearCache(int32_t expiration);
    // Deletes every file in the cache folder (the index file too) and every empty
    // sub-folder; the index in memory stays.
    static void ClearCache();
    // Deletes the url's data file and drops its entry.
    static void ClearCache(const std::string& url);

    // The data file's name: 64 lower-case hex digits.
    static std::string URLToName(const std::string& url);
    static std::string GetAssetPath(const std::string& url);
};

}  // namespace Qvn
