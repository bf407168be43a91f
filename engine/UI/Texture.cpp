// Pixels of textures and render targets.

#include <algorithm>

#include "engine/Bundle/AssetObjects.hpp"
#include "engine/Log.hpp"
#include "engine/Time.hpp"
#include "engine/UI/Camera.hpp"
#include "engine/UI/CanvasUpdateRegistry.hpp"
#include "engine/UI/Renderer.hpp"

namespace Engine {

// ---- Texture2D -----------------------------------------------------------------------------

Texture2D::Texture2D(std::string name, int32_t width, int32_t height)
    : AssetObject(AssetKind::Texture2D, std::move(name)),
      m_width(width),
      m_height(height),
      m_format("RGBA32") {
    // Pixels exist from construction on, so Pixels() returns this image and never reaches the
    // decoder for a texture made this way.
    m_pixels = std::make_shared<PixelImage>(width, height);
    if (!m_pixels->Valid()) {
        Log::Error("Texture2D '" + AssetObject::Name() + "': size " + std::to_string(width) + "x" +
                   std::to_string(height) + " over the limits");
        // The object survives a refused size. Zeroing both numbers keeps the refused size from
        // being used later, for instance when Writable() allocates.
        m_width = m_height = 0;
    }
}

namespace {

// Turns uncompressed bytes into pixels, or gives nullopt when the size, the byte count or the
// format name does not fit. The limit check comes first, before the two sizes are multiplied and
// the image is allocated.
std::optional<PixelImage> DecodeRaw(const std::string& format, std::span<const uint8_t> d, int w, int h) {
    if (!PixelImage::SizeAllowed(w, h)) return std::nullopt;
    const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    PixelImage img(w, h);
    if (format == "RGBA32") {
        // The length must match exactly, so trailing bytes are refused as well as missing ones: a
        // 2x2 image needs 16 bytes here and 8 in the two-byte formats.
        if (d.size() != n * 4) return std::nullopt;
        for (std::size_t i = 0; i < n; ++i)
            img.pixels[i] = {d[i * 4], d[i * 4 + 1], d[i * 4 + 2], d[i * 4 + 3]};
        return img;
    }
    if (format == "RGB565" || format == "ARGB4444") {
        if (d.size() != n * 2) return std::nullopt;
        for (std::size_t i = 0; i < n; ++i) {
            // The low byte comes first: the bytes 0x00, 0xF8 give 0xF800, which in RGB565 is full
            // red.
            const unsigned v = static_cast<unsigned>(d[i * 2]) | (static_cast<unsigned>(d[i * 2 + 1]) << 8);
            if (format == "RGB565") {
                // Multiplying before dividing stretches each channel to the full 0..255: a
                // five-bit 31 gives 255 and 16 gives 131, a six-bit 32 gives 129. The format has
                // no alpha, so it is set opaque.
                img.pixels[i] = {static_cast<uint8_t>(((v >> 11) & 31) * 255 / 31),
                                 static_cast<uint8_t>(((v >> 5) & 63) * 255 / 63),
                                 static_cast<uint8_t>((v & 31) * 255 / 31), 255};
            } else {
                // Four bits times 17 reach exactly 255 at 15. Alpha sits in the top four bits:
                // 0xF08A becomes red 0, green 136, blue 170, alpha 255.
                img.pixels[i] = {
                    static_cast<uint8_t>(((v >> 8) & 15) * 17), static_cast<uint8_t>(((v >> 4) & 15) * 17),
                    static_cast<uint8_t>((v & 15) * 17), static_cast<uint8_t>(((v >> 12) & 15) * 17)};
            }
        }
        return img;
    }
    return std::nullopt;
}

}  // namespace

// Decodes on first use and keeps the result, so later calls only return the pointer. Null means
// that decoding failed or that the texture was destroyed before it had pixels.
const PixelImage* Texture2D::Pixels() const {
    if (m_pixels) return m_pixels.get();
    if (m_decodeFailed || Destroyed()) return nullptr;
    std::optional<PixelImage> img;
    std::string error;
    // The first byte also selects the codec, since PNG files start with 0x89 and JPEG files with
    // 0xFF. RGBA32 is exempt because its raw data may begin with a red of 255.
    if (m_format == "PNG" || m_format == "JPG" || m_format == "JPEG" ||
        (!m_data.empty() && (m_data[0] == 0x89 || m_data[0] == 0xFF) && m_format != "RGBA32")) {
        img = ImageCodec::Decode(m_data, &error);
        // A decoded image of another size is dropped, so that m_width and m_height hold for the
        // pixels too.
        if (img && (img->width != m_width || img->height != m_height)) {
            error = "decoded size differs from the header";
            img.reset();
        }
    } else {
        img = DecodeRaw(m_format, m_data, m_width, m_height);
        if (!img)
            error = "raw data does not match " + m_format + " " + std::to_string(m_width) + "x" +
                    std::to_string(m_height);
    }
    if (!img) {
        // Remembering the failure stops later calls from decoding again and logging the same error
        // each time.
        m_decodeFailed = true;
        Log::Error("Texture2D '" + AssetObject::Name() + "': " + error);
        return nullptr;
    }
    m_pixels = std::make_shared<PixelImage>(std::move(*img));
    return m_pixels.get();
}

// Gives an image that can be changed. Existing or decodable content is kept; otherwise a new image
// of the texture's size takes its place, which is why the failure flag is cleared.
PixelImage& Texture2D::Writable() {
    if (!Pixels()) m_pixels = std::make_shared<PixelImage>(m_width, m_height);
    m_decodeFailed = false;
    return *m_pixels;
}

// Coordinates outside the image are neither clamped nor wrapped: they give the clear colour, as
// does a texture without pixels.
Color Texture2D::GetPixel(int x, int y) const {
    const PixelImage* p = Pixels();
    if (!p || x < 0 || y < 0 || x >= p->width || y >= p->height) return Color::Clear();
    return p->At(x, y).ToColor();
}

void Texture2D::SetPixel(int x, int y, Color c) {
    PixelImage& p = Writable();
    if (x < 0 || y < 0 || x >= p.width || y >= p.height) return;
    p.At(x, y) = Color32::From(c);
}

bool Texture2D::SetPixels32(std::vector<Color32> pixels) {
    PixelImage& p = Writable();
    // The count must equal width times height, 16 for a 4x4 image. On a mismatch the old pixels
    // stay.
    if (pixels.size() != p.pixels.size()) return false;
    p.pixels = std::move(pixels);
    return true;
}

void Texture2D::ReadPixels(Rect source, int destX, int destY) {
    const auto& active = RenderTexture::Active();
    // With no active render texture the screen image is the source.
    const PixelImage& from = active ? active->Pixels() : UIRenderer::ScreenImage();
    PixelImage& to = Writable();
    const int sx = static_cast<int>(source.x), sy = static_cast<int>(source.y);
    const int w = static_cast<int>(source.width), h = static_cast<int>(source.height);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int fx = sx + x, fy = sy + y, tx = destX + x, ty = destY + y;
            // Clipping is done per pixel, so a rectangle partly outside still copies the rest: 100
            // columns from x 10 of a 64 wide source copy columns 10 to 63. Skipped destination
            // pixels keep their old value.
            if (fx < 0 || fy < 0 || fx >= from.width || fy >= from.height) continue;
            if (tx < 0 || ty < 0 || tx >= to.width || ty >= to.height) continue;
            to.At(tx, ty) = from.At(fx, fy);
        }
}

// ---- sprites -------------------------------------------------------------------------------

Vector4 Sprite::OuterUV() const {
    // Without a usable texture size the whole 0..1 range is returned, which also avoids a division
    // by zero. A rect at (32, 0) of 64x64 in a 128x64 texture gives (0.25, 0, 0.75, 1).
    if (!m_texture || m_texture->Width() <= 0 || m_texture->Height() <= 0) return {0, 0, 1, 1};
    const float w = static_cast<float>(m_texture->Width()), h = static_cast<float>(m_texture->Height());
    return {m_rect.x / w, m_rect.y / h, (m_rect.x + m_rect.width) / w, (m_rect.y + m_rect.height) / h};
}

Vector4 Sprite::InnerUV() const {
    if (!m_texture || m_texture->Width() <= 0 || m_texture->Height() <= 0) return {0, 0, 1, 1};
    const float w = static_cast<float>(m_texture->Width()), h = static_cast<float>(m_texture->Height());
    // Border x and y move the near edges inwards, z and w the far ones. With a border of 8 on each
    // side, the rect from the OuterUV example gives (0.3125, 0.125, 0.6875, 0.875).
    return {(m_rect.x + m_border.x) / w, (m_rect.y + m_border.y) / h,
            (m_rect.x + m_rect.width - m_border.z) / w, (m_rect.y + m_rect.height - m_border.w) / h};
}

// ---- render textures -----------------------------------------------------------------------

RenderTexture::RenderTexture(int width, int height, std::string name)
    : m_pixels(width, height), m_name(std::move(name)) {
    if (!m_pixels.Valid())
        Log::Error("RenderTexture '" + m_name + "': size " + std::to_string(width) + "x" +
                   std::to_string(height) + " over the limits");
}

namespace {
// The used and usedSince lists run in parallel: entry i of both belongs to the same texture, so
// they must grow and shrink together. The reported pointers do not own their textures.
struct Pool {
    std::vector<std::shared_ptr<RenderTexture>> free, used;
    std::vector<long long> usedSince;  // UI stage count when each used texture was handed out
    std::vector<const RenderTexture*> reported;
    std::shared_ptr<RenderTexture> active;
};
Pool& ThePool() {
    static Pool p;
    return p;
}
}  // namespace

std::shared_ptr<RenderTexture> RenderTexture::GetTemporary(int width, int height) {
    auto& p = ThePool();
    for (auto it = p.free.begin(); it != p.free.end(); ++it) {
        if ((*it)->Width() == width && (*it)->Height() == height) {
            // The pointer is copied before the erase, which invalidates the iterator.
            auto t = *it;
            p.free.erase(it);
            // A reused texture still holds what its last user drew, so it is wiped to transparent
            // black.
            std::fill(t->m_pixels.pixels.begin(), t->m_pixels.pixels.end(), Color32{0, 0, 0, 0});
            p.used.push_back(t);
            p.usedSince.push_back(CanvasUpdateRegistry::StageCount());
            return t;
        }
    }
    auto t = std::make_shared<RenderTexture>(width, height, "TempBuffer");
    p.used.push_back(t);
    p.usedSince.push_back(CanvasUpdateRegistry::StageCount());
    return t;
}

void RenderTexture::ReleaseTemporary(const std::shared_ptr<RenderTexture>& texture) {
    auto& p = ThePool();
    auto it = std::find(p.used.begin(), p.used.end(), texture);
    // A texture that is not handed out is ignored, so a second release cannot put it on the free
    // list twice.
    if (it == p.used.end()) return;
    // The index is taken from the iterator, so this must happen before the texture itself is
    // erased from the used list.
    p.usedSince.erase(p.usedSince.begin() + (it - p.used.begin()));
    p.used.erase(it);
    // Forgetting the report lets the same texture be reported again if it is reused and held too
    // long.
    std::erase(p.reported, texture.get());
    // At most 16 free textures are kept; beyond that the pool just lets go of its reference.
    if (p.free.size() < 16) p.free.push_back(texture);
}

void RenderTexture::ReportHeldTemporaries() {
#ifndef NDEBUG
    auto& p = ThePool();
    const long long now = CanvasUpdateRegistry::StageCount();
    for (std::size_t i = 0; i < p.used.size(); ++i) {
        const RenderTexture* t = p.used[i].get();
        // A texture handed out at stage count 7 is passed over while the count is 7 and reported
        // once it reaches 8, one time per hold.
        if (p.usedSince[i] >= now || std::find(p.reported.begin(), p.reported.end(), t) != p.reported.end())
            continue;
        p.reported.push_back(t);
        Log::Warning("A temporary render texture of " + std::to_string(t->Width()) + "x" +
                     std::to_string(t->Height()) +
                     " is still held at the end of a frame; release it with ReleaseTemporary");
    }
#endif
}

int RenderTexture::TemporaryInUse() { return static_cast<int>(ThePool().used.size()); }

const std::shared_ptr<RenderTexture>& RenderTexture::Active() { return ThePool().active; }

// The pool shares ownership, so the active texture stays alive until another one or null replaces
// it.
void RenderTexture::SetActive(std::shared_ptr<RenderTexture> texture) {
    ThePool().active = std::move(texture);
}

}  // namespace Engine
