#include "resources/Runtime/WebAssets/WebAssetsCaching.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <unordered_map>

#include "common/Runtime/Debug/D.hpp"
#include "common/Runtime/Timer/ThreadMgr.hpp"
#include "engine/Application.hpp"
#include "engine/Backtrace.hpp"
#include "engine/Http/HttpRequest.hpp"
#include "engine/Loop.hpp"
#include "resources/Runtime/Utility/HashHelper.hpp"
#include "resources/Runtime/WebAssets/WebAsset.hpp"

namespace fs = std::filesystem;

namespace Qvn {

namespace {

// Shared with the worker threads, which may outlive a test's or the process's statics.
struct CacheState {
    std::mutex mutex;
    std::optional<WebAssetsCachingManifest> manifest;
    // The last write asked for per url; an older write that ends later is dropped.
    std::unordered_map<std::string, uint64_t> latestWrite;
    uint64_t nextWrite = 0;
};

const std::shared_ptr<CacheState>& State() {
    static const std::shared_ptr<CacheState> state = std::make_shared<CacheState>();
    return state;
}

std::string ErrnoText(int err) { return std::strerror(err); }

// Writes the bytes to a temporary file beside `path`, syncs it and renames it over `path`.
// Returns "" or the failure. The temporary file is left for the caller only on success.
std::string WriteTemporary(const fs::path& path, std::span<const uint8_t> bytes, fs::path* temp) {
    static std::atomic<uint64_t> counter{0};
    *temp = path;
    *temp += "." + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".tmp";
    int fd = ::open(temp->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return "cannot create " + temp->string() + ": " + ErrnoText(errno);
    size_t done = 0;
    int err = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (err == 0 && ::fdatasync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) {
        std::error_code ec;
        fs::remove(*temp, ec);
        return "cannot write " + temp->string() + ": " + ErrnoText(err);
    }
    return {};
}

std::string Publish(const fs::path& temp, const fs::path& path) {
    if (::rename(temp.c_str(), path.c_str()) == 0) return {};
    std::string failure = "cannot replace " + path.string() + ": " + ErrnoText(errno);
    std::error_code ec;
    fs::remove(temp, ec);
    return failure;
}

std::string EnsureFolder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return "cannot create " + folder.string() + ": " + ec.message();
    return {};
}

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
    auto shared = std::make_shared<std::function<void()>>(std::move(body));
    if (ThreadMgr::OpenThread([shared] { (*shared)(); }) == 0) (*shared)();
}

// Hands an action to the main thread: the framework's queue, else the engine loop's.
void ToMainThread(std::function<void()> action) {
    if (!ThreadMgr::RunInMainThread(action)) Engine::Loop::Post(std::move(action));
}

void LogReadFailure(const std::string& url, const std::string& failure) {
    D::Error("[WebAssetsCaching] Failed to read cache of " + Engine::Http::UrlForLog(url) + ": " + failure);
}

}  // namespace

// ---- WebAssetCache / WebAssetsCachingManifest ----------------------------------------------

void WebAssetCache::Read(Engine::ByteReader& reader) {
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

bool WebAssetsCachingManifest::IsVersionCached(const std::string& url, const std::string& version) const {
    for (const auto& entry : assetCaches)
        if (entry.url == url && entry.version == version) return true;
    return false;
}

void WebAssetsCachingManifest::WriteCache(const std::string& url, const std::string& version) {
    for (auto& entry : assetCaches) {
        if (entry.url == url) {
            entry.version = version;
            return;
        }
    }
    assetCaches.push_back(WebAssetCache{url, version, 0, 0});
}

bool WebAssetsCachingManifest::Remove(const std::string& url) {
    return std::erase_if(assetCaches, [&](const WebAssetCache& e) { return e.url == url; }) > 0;
}

void WebAssetsCachingManifest::Read(std::span<const uint8_t> bytes) {
    if (bytes.empty()) {
        D::Error("[WebAssetsManifest] Illegal bytes input.");
        return;
    }
    try {
        Engine::ByteReader reader(bytes);
        int32_t count = reader.ReadCount(MinEntryBytes, "entry");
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
    {
        auto& state = *State();
        std::lock_guard lock(state.mutex);
        state.manifest = std::move(manifest);
    }
    co_yield nullptr;
}

std::optional<WebAssetsCachingManifest> WebAssetsCaching::Manifest() {
    auto& state = *State();
    std::lock_guard lock(state.mutex);
    return state.manifest;
}

void WebAssetsCaching::SaveManifest() {
    std::optional<WebAssetsCachingManifest> copy = Manifest();
    if (copy) WriteManifest(*copy);
}

bool WebAssetsCaching::WriteManifest(const WebAssetsCachingManifest& manifest) {
    fs::path folder = CachingPath();
    std::string failure = EnsureFolder(folder);
    fs::path temp;
    if (failure.empty()) failure = WriteTemporary(folder / ManifestName, manifest.Write(), &temp);
    if (failure.empty()) failure = Publish(temp, folder / ManifestName);
    if (!failure.empty()) D::Error("[WebAssetsManifest] Failed to write manifest: " + failure);
    return failure.empty();
}

bool WebAssetsCaching::IsVersionCached(const std::string& url, const std::string& version) {
    auto& state = *State();
    std::lock_guard lock(state.mutex);
    return state.manifest && state.manifest->IsVersionCached(url, version);
}

void WebAssetsCaching::WriteCache(const std::string& url, const std::string& version, Bytes bytes,
                                  std::function<void()> onFinished) {
    if (url.empty() || version.empty() || !bytes) {
        D::Error("[WebAssetsCaching] Illegal arguments.");
        return;
    }
    std::shared_ptr<CacheState> state = State();
    uint64_t ticket;
    {
        std::lock_guard lock(state->mutex);
        ticket = ++state->nextWrite;
        state->latestWrite[url] = ticket;
    }
    fs::path folder = CachingPath();
    fs::path path = folder / URLToName(url);
    RunOnWorker([state, ticket, url, version, bytes, folder, path, onFinished = std::move(onFinished)] {
        std::string failure = EnsureFolder(folder);
        fs::path temp;
        if (failure.empty()) failure = WriteTemporary(path, *bytes, &temp);
        if (failure.empty()) {
            std::lock_guard lock(state->mutex);
            auto latest = state->latestWrite.find(url);
            if (latest == state->latestWrite.end() || latest->second != ticket) {
                std::error_code ec;
                fs::remove(temp, ec);  // a newer write of this url replaces this one
            } else {
                state->latestWrite.erase(latest);
                failure = Publish(temp, path);
                if (failure.empty()) {
                    if (!state->manifest) state->manifest.emplace();
                    state->manifest->WriteCache(url, version);
                }
            }
        }
        if (!failure.empty())
            D::Error("[WebAssetsCaching] Failed to write cache of " + Engine::Http::UrlForLog(url) + ": " +
                     failure);
        if (onFinished) ToMainThread(onFinished);
    });
}

void WebAssetsCaching::WriteCache(const std::string& url, const std::string& version, std::string_view text,
                                  std::function<void()> onFinished) {
    WriteCache(url, version, std::make_shared<const std::vector<uint8_t>>(text.begin(), text.end()),
               std::move(onFinished));
}

WebAssetsCaching::Bytes WebAssetsCaching::LoadFromCache(const std::string& url) {
    std::string failure;
    auto bytes = ReadWhole(GetAssetPath(url), &failure);
    if (!bytes) LogReadFailure(url, failure);
    return bytes;
}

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

void WebAssetsCaching::LoadTexture(const std::string& url,
                                   std::function<void(std::shared_ptr<Engine::Texture2D>)> onLoad) {
    LoadFromCache(url, [onLoad = std::move(onLoad)](Bytes bytes) {
        if (onLoad) onLoad(bytes ? WebAssetTexture::LoadImage(*bytes) : nullptr);
    });
}

void WebAssetsCaching::LoadText(const std::string& url,
                                std::function<void(std::optional<std::string>)> onLoad) {
    LoadFromCache(url, [onLoad = std::move(onLoad)](Bytes bytes) {
        if (!onLoad) return;
        if (bytes)
            onLoad(std::string(bytes->begin(), bytes->end()));
        else
            onLoad(std::nullopt);
    });
}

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

void WebAssetsCaching::ClearCache() {
    std::error_code ec;
    std::vector<fs::path> files, folders;
    for (const auto& item : fs::directory_iterator(CachingPath(), ec)) {
        if (item.is_directory(ec))
            folders.push_back(item.path());
        else
            files.push_back(item.path());
    }
    for (const auto& f : files)
        if (!fs::remove(f, ec) && ec)
            D::Error("[WebAssetsCaching] Failed to delete " + f.string() + ": " + ec.message());
    for (const auto& f : folders)
        if (!fs::remove(f, ec) && ec)
            D::Error("[WebAssetsCaching] Failed to delete " + f.string() + ": " + ec.message());
}

void WebAssetsCaching::ClearCache(const std::string& url) {
    auto& state = *State();
    std::lock_guard lock(state.mutex);
    std::error_code ec;
    fs::remove(GetAssetPath(url), ec);
    if (state.manifest) state.manifest->Remove(url);
}

}  // namespace Qvn
