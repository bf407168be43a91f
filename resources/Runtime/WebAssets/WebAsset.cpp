/*
 * Loads an asset by url, from the cache when its version is held there and over HTTP otherwise,
 * and tells the waiting handlers. Load, UpdateAsset and DownloadAsset hand a shared pointer to
 * coroutines, so the asset lives as long as the routine does. Handlers queue in
 * m_AssetLoadedHandles; the cache path and the download path both fill data, let the asset's kind
 * build its own form of it, set state and then call NotifyAssetLoaded. Handlers are told of a
 * failed download as well, so they have to look at state.
 */
#include "resources/Runtime/WebAssets/WebAsset.hpp"

#include <optional>
#include <utility>

#include "common/Runtime/Debug/D.hpp"
#include "common/Runtime/Timer/SafeExecutor.hpp"
#include "engine/Bundle/AssetObjects.hpp"
#include "engine/Text/StrictNumber.hpp"
#include "resources/Runtime/WebAssets/WebAssetsCaching.hpp"

namespace Qvn {

namespace {

void WriteHandler(WebAsset& asset) { asset.WriteToCaching(); }

// Bytes downloaded so far over the announced length, when the server announced one.
float ProgressOf(const Engine::Http::Request& request) {
    auto length = request.GetResponseHeader("Content-Length");
    std::optional<uint64_t> total = length ? Engine::ParseStrictUInt64(*length) : std::nullopt;
    // No length, an unreadable one or 0 all give progress 0, which also avoids dividing by zero.
    if (!total || *total == 0) return 0;
    double progress = static_cast<double>(request.DownloadedBytes()) / static_cast<double>(*total);
    return static_cast<float>(progress > 1 ? 1 : progress);
}

uint32_t BigEndian(std::span<const uint8_t> b, size_t at, size_t size) {
    uint32_t v = 0;
    for (size_t i = 0; i < size; ++i) v = (v << 8) | b[at + i];
    return v;
}

struct ImageSize {
    int32_t width, height;
    const char* format;
};

std::optional<ImageSize> PngSize(std::span<const uint8_t> b) {
    static constexpr uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // 24 bytes reach to the end of the height: 8 of signature, 4 of chunk length, 4 of chunk type,
    // 4 of width and 4 of height.
    if (b.size() < 24 || !std::equal(std::begin(signature), std::end(signature), b.begin()))
        return std::nullopt;
    if (BigEndian(b, 8, 4) != 13 || b[12] != 'I' || b[13] != 'H' || b[14] != 'D' || b[15] != 'R')
        return std::nullopt;
    uint32_t w = BigEndian(b, 16, 4), h = BigEndian(b, 20, 4);
    // The upper limit keeps both casts to int32_t positive.
    if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF) return std::nullopt;
    return ImageSize{static_cast<int32_t>(w), static_cast<int32_t>(h), "PNG"};
}

// The frame header (SOFn) gives the size; the markers before it are skipped by their length.
std::optional<ImageSize> JpegSize(std::span<const uint8_t> b) {
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return std::nullopt;
    size_t at = 2;
    while (at + 1 < b.size()) {
        if (b[at] != 0xFF) return std::nullopt;
        uint8_t marker = b[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        at += 2;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt;           // end or scan: no frame
        if (at + 2 > b.size()) return std::nullopt;
        // The length counts its own two bytes but not the marker, so a value below 2 is malformed
        // and at += length lands on the next marker: a length field at offset 4 holding 16 leads
        // to offset 20.
        size_t length = BigEndian(b, at, 2);
        if (length < 2 || at + length > b.size()) return std::nullopt;
        // C4, C8 and CC lie inside the SOF range but mark Huffman tables, a reserved code and
        // arithmetic coding conditions, so they are skipped like other segments.
        bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // Two bytes of length, one of sample precision, two of height and two of width make 7;
            // the height comes first.
            if (length < 7) return std::nullopt;
            uint32_t h = BigEndian(b, at + 3, 2), w = BigEndian(b, at + 5, 2);
            if (w == 0 || h == 0) return std::nullopt;
            return ImageSize{static_cast<int32_t>(w), static_cast<int32_t>(h), "JPG"};
        }
        at += length;
    }
    return std::nullopt;
}

}  // namespace

// ---- WebAsset -------------------------------------------------------------------------------

std::shared_ptr<Engine::Http::BufferHandler> WebAsset::GetDownloadHandler() {
    return std::make_shared<Engine::Http::BufferHandler>();
}

Engine::Routine WebAsset::Load(LoadedHandle onLoaded) {
    return LoadRoutine(shared_from_this(), std::move(onLoaded));
}

Engine::Routine WebAsset::UpdateAsset(std::string newVersion, LoadedHandle onFinished) {
    return UpdateRoutine(shared_from_this(), std::move(newVersion), std::move(onFinished));
}

Engine::Routine WebAsset::DownloadAsset(std::function<void(float)> onDownloading,
                                        LoadedHandle onAssetDownloaded) {
    return DownloadRoutine(shared_from_this(), std::move(onDownloading), std::move(onAssetDownloaded));
}

Engine::Routine WebAsset::LoadRoutine(std::shared_ptr<WebAsset> self, LoadedHandle onLoaded) {
    if (WebAssetsCaching::IsVersionCached(self->url, self->version)) {
        self->LoadFromCaching(std::move(onLoaded));
        co_return;
    }
    // Named locals: g++ 12 mishandles temporaries inside a co_yield expression.
    LoadedHandle handler = [onLoaded = std::move(onLoaded)](WebAsset& asset) {
        if (onLoaded) onLoaded(asset);
        asset.WriteToCaching();
    };
    Engine::Routine download = self->DownloadAsset(nullptr, std::move(handler));
    co_yield std::move(download);
}

Engine::Routine WebAsset::UpdateRoutine(std::shared_ptr<WebAsset> self, std::string newVersion,
                                        LoadedHandle onFinished) {
    // A failed download still moves version to newVersion in the handler below, so state is tested
    // too; otherwise asking for the same version again would not retry.
    if (newVersion == self->version && self->state != WebAssetState::DownloadFailed) {
        if (self->state == WebAssetState::Loaded) {
            if (onFinished) onFinished(*self);
        } else {
            self->RegisterAssetLoadedHandle(std::move(onFinished));
        }
        co_return;
    }
    LoadedHandle handler = [onFinished = std::move(onFinished), newVersion](WebAsset& asset) {
        if (onFinished) onFinished(asset);
        // Set before the write, because WriteToCaching files the data under version; onFinished
        // above still sees the old one.
        asset.version = newVersion;
        asset.WriteToCaching();
    };
    Engine::Routine download = self->DownloadAsset(nullptr, std::move(handler));
    co_yield std::move(download);
}

Engine::Routine WebAsset::DownloadRoutine(std::shared_ptr<WebAsset> self,
                                          std::function<void(float)> onDownloading,
                                          LoadedHandle onAssetDownloaded) {
    self->RegisterAssetLoadedHandle(std::move(onAssetDownloaded));
    std::shared_ptr<Engine::Http::BufferHandler> handler = self->GetDownloadHandler();
    auto request = Engine::Http::Request::Get(self->url);
    request->SetDownloadHandler(handler);
    self->state = WebAssetState::Downloading;
    request->Send();
    // Looked at from the next frame on: the first step runs inside the caller's request, and
    // a fast transfer must not end the load (and run its handlers) before that call returns.
    do {
        if (onDownloading) onDownloading(ProgressOf(*request));
        co_yield Engine::WaitForEndOfFrame{};
    } while (!request->IsDone());
    if (!request->Succeeded()) {
        D::Error("[WebAsset] Failed to download asset " + Engine::Http::UrlForLog(self->url) + ": " +
                 request->Error());
        self->state = WebAssetState::DownloadFailed;
        self->NotifyAssetLoaded();
        co_return;
    }
    // The order matters: data and the form built from it have to be in place before state says
    // Loaded, and state before the handlers run, since WriteToCaching turns away an asset that is
    // not Loaded.
    self->data = std::make_shared<const std::vector<uint8_t>>(handler->Data());
    self->OnAssetDownloaded(*handler);
    self->state = WebAssetState::Loaded;
    self->NotifyAssetLoaded();
}

void WebAsset::LoadFromCaching(LoadedHandle onLoaded) {
    state = WebAssetState::Loading;
    RegisterAssetLoadedHandle(std::move(onLoaded));
    std::shared_ptr<WebAsset> self = shared_from_this();
    // The callback holds self, so the asset outlives the read even if its other owners let go.
    WebAssetsCaching::LoadFromCache(url, [self](Bytes bytes) { self->OnCacheRead(std::move(bytes)); });
}

void WebAsset::OnCacheRead(Bytes bytes) {
    if (bytes) {
        data = bytes;
        OnAssetLoadedFromCaching(bytes);
        state = WebAssetState::Loaded;
        NotifyAssetLoaded();
        return;
    }
    // The index named a file that is gone or unreadable: fetch the url again, so the
    // waiting handlers are still told.
    D::Warning("[WebAsset] Cached asset " + Engine::Http::UrlForLog(url) +
               " is unreadable, downloading it again.");
    // The handlers registered by LoadFromCaching are still queued, and the download's own notify
    // reaches them. DownloadRoutine sets Downloading when it runs, so a state still at Loading
    // after a refused start means that they have to be told here.
    if (!StartOnManager(DownloadAsset(nullptr, WriteHandler)) && state == WebAssetState::Loading) {
        state = WebAssetState::DownloadFailed;
        NotifyAssetLoaded();
    }
}

void WebAsset::WriteToCaching() {
    // Reached from handlers after a failed download too; the check keeps such an asset out of the
    // cache.
    if (state != WebAssetState::Loaded) {
        D::Error("[WebAsset] Try to write a unloaded asset to caching.");
        return;
    }
    WebAssetsCaching::WriteCache(url, version, data);
}

void WebAsset::RegisterAssetLoadedHandle(LoadedHandle onAssetLoaded) {
    D::Assert(static_cast<bool>(onAssetLoaded), "[WebAsset] Null asset loaded handle.");
    m_AssetLoadedHandles.push_back(std::move(onAssetLoaded));
}

void WebAsset::NotifyAssetLoaded() {
    std::vector<LoadedHandle> handles;
    // The list is emptied before the calls, so a handler is told once per registration, and one
    // that registers another handler or starts a new load does not change the vector being walked.
    handles.swap(m_AssetLoadedHandles);
    // Keep this asset alive even when a handler drops the last other reference.
    std::shared_ptr<WebAsset> self = shared_from_this();
    for (auto& handle : handles)
        if (handle) SafeExecutor::SafeInvoke(handle, *self);
}

// ---- kinds ----------------------------------------------------------------------------------

void WebAssetText::OnAssetDownloaded(const Engine::Http::BufferHandler& downloadHandler) {
    text = downloadHandler.Text();
}

void WebAssetText::OnAssetLoadedFromCaching(const Bytes& bytes) {
    text = std::string(bytes->begin(), bytes->end());
}

void WebAssetTexture::OnAssetDownloaded(const Engine::Http::BufferHandler& downloadHandler) {
    texture = LoadImage(downloadHandler.Data());
}

void WebAssetTexture::OnAssetLoadedFromCaching(const Bytes& bytes) { texture = LoadImage(*bytes); }

// Reads only the size from the header and keeps the bytes encoded, with the format name beside
// them. PNG is tried first, then JPEG; other input becomes a 2 x 2 texture with no data, so the
// result is not null.
std::shared_ptr<Engine::Texture2D> WebAssetTexture::LoadImage(std::span<const uint8_t> bytes) {
    std::optional<ImageSize> size = PngSize(bytes);
    if (!size) size = JpegSize(bytes);
    if (!size) return std::make_shared<Engine::Texture2D>("", 2, 2, "", std::vector<uint8_t>());
    return std::make_shared<Engine::Texture2D>("", size->width, size->height, size->format,
                                               std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

}  // namespace Qvn
