#pragma once
// One asset fetched by url from a web server outside the bundle system, kept in the file
// cache (WebAssetsCaching) under the version its caller named. WebAssetManager holds one per
// url; the kinds below add the decoded form of the bytes.
//
// Assets live in std::shared_ptr (the routines keep their asset alive while they run).
// Main thread only: state changes and handler calls happen in routines and main-thread
// actions. Every handler waiting for an asset is told once, whatever the outcome: a failed
// download calls them too (with what the asset held before).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/Http/HttpRequest.hpp"
#include "engine/Routine.hpp"

namespace Engine {
class Texture2D;  // engine/Bundle/AssetObjects.hpp
}

namespace Qvn {

enum class WebAssetState : int32_t { None = 0, Downloading = 1, Loading = 2, Loaded = 3, DownloadFailed = 4 };

class WebAsset : public std::enable_shared_from_this<WebAsset> {
public:
    using Bytes = std::shared_ptr<const std::vector<uint8_t>>;
    using LoadedHandle = std::function<void(WebAsset&)>;

    WebAsset() = default;
    virtual ~WebAsset() = default;
    WebAsset(const WebAsset&) = delete;
    WebAsset& operator=(const WebAsset&) = delete;

    std::string url;
    std::string version;
    WebAssetState state = WebAssetState::None;
    Bytes data;  // the downloaded or cached bytes; null before the first load

    // First load: from the cache when the index holds this url at this version, else a
    // download (then onLoaded, then the bytes go to the cache).
    Engine::Routine Load(LoadedHandle onLoaded);
    // A later request: the same version (and no earlier failure) waits for or reports the
    // current load; another version, or a failed asset, downloads again (then onFinished,
    // then the asset takes the version and goes to the cache under it).
    Engine::Routine UpdateAsset(std::string newVersion, LoadedHandle onFinished);
    // Downloads the url. onDownloading gets the progress (0 to 1) once per frame while the
    // transfer runs; onAssetDownloaded is a loaded handler.
    Engine::Routine DownloadAsset(std::function<void(float)> onDownloading, LoadedHandle onAssetDownloaded);
    // Reads the cached bytes on a worker. A file that cannot be read falls back to a
    // download, so onLoaded still runs.
    void LoadFromCaching(LoadedHandle onLoaded);
    // Writes the bytes to the cache under the current version; only a loaded asset.
    void WriteToCaching();
    void RegisterAssetLoadedHandle(LoadedHandle onAssetLoaded);
    // Calls the waiting handlers in registration order (each guarded), then forgets them.
    // Handlers registered meanwhile wait for the next notice.
    void NotifyAssetLoaded();
    void Unload() {}

protected:
    virtual std::shared_ptr<Engine::Http::BufferHandler> GetDownloadHandler();
    virtual void OnAssetDownloaded(const Engine::Http::BufferHandler& downloadHandler) {}
    virtual void OnAssetLoadedFromCaching(const Bytes& bytes) {}

private:
    static Engine::Routine LoadRoutine(std::shared_ptr<WebAsset> self, LoadedHandle onLoaded);
    static Engine::Routine UpdateRoutine(std::shared_ptr<WebAsset> self, std::string newVersion,
                                         LoadedHandle onFinished);
    static Engine::Routine DownloadRoutine(std::shared_ptr<WebAsset> self,
                                           std::function<void(float)> onDownloading,
                                           LoadedHandle onAssetDownloaded);
    void OnCacheRead(Bytes bytes);
    // Starts a routine on the manager (WebAssetManager.cpp); false when it did not start.
    static bool StartOnManager(Engine::Routine routine);

    std::vector<LoadedHandle> m_AssetLoadedHandles;
};

class WebAssetText : public WebAsset {
public:
    std::optional<std::string> text;  // the bytes as UTF-8 text; nothing before a load

protected:
    void OnAssetDownloaded(const Engine::Http::BufferHandler& downloadHandler) override;
    void OnAssetLoadedFromCaching(const Bytes& bytes) override;
};

class WebAssetTexture : public WebAsset {
public:
    std::shared_ptr<Engine::Texture2D> texture;  // null before a load

    // The engine's image loading as the headless engine has it: pixels are not decoded. A
    // PNG or JPEG gives a texture of the image's width and height that keeps the encoded
    // bytes (format "PNG" or "JPG"); anything else gives an empty 2 x 2 texture (format "").
    static std::shared_ptr<Engine::Texture2D> LoadImage(std::span<const uint8_t> bytes);

protected:
    void OnAssetDownloaded(const Engine::Http::BufferHandler& downloadHandler) override;
    void OnAssetLoadedFromCaching(const Bytes& bytes) override;
};

}  // namespace Qvn
