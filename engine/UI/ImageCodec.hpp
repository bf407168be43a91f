#pragma once
// Pixels and the one image decoder and PNG writer of the engine.
//
// PixelImage rows run bottom to top, as engine textures do (row 0 is the bottom); files
// store them top to bottom, and the codec flips. Sizes are capped (kMaxSide per side,
// kMaxPixels in all) and checked from the file's header before anything is allocated.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/Math.hpp"

namespace Engine {

struct PixelImage {
    static constexpr int kMaxSide = 16384;
    static constexpr std::int64_t kMaxPixels = std::int64_t{1} << 25;

    int width = 0;
    int height = 0;
    std::vector<Color32> pixels;  // width * height, bottom row first

    PixelImage() = default;
    // A blank image; an empty one (and false from Valid) for a size over the caps.
    PixelImage(int w, int h, Color32 fill = {0, 0, 0, 0});
    static bool SizeAllowed(std::int64_t w, std::int64_t h) {
        return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && w * h <= kMaxPixels;
    }
    bool Valid() const { return width > 0 && height > 0; }
    Color32 At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    Color32& At(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    // Bilinear sample at texture coordinates (0, 0) bottom-left to (1, 1) top-right, clamped
    // at the edges; in float channels 0..1.
    // Inline: the renderer calls it for every textured pixel.
    [[gnu::always_inline]] inline Color Sample(float u, float v) const {
        if (!Valid()) return Color::White();
        // Texel centres sit at (i + 0.5) / size.
        const float fx = Mathf::Clamp(u * width - 0.5f, 0.0f, static_cast<float>(width - 1));
        const float fy = Mathf::Clamp(v * height - 0.5f, 0.0f, static_cast<float>(height - 1));
        const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
        const int x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
        const float tx = fx - static_cast<float>(x0), ty = fy - static_cast<float>(y0);
        const Color c00 = At(x0, y0).ToColor(), c10 = At(x1, y0).ToColor();
        const Color c01 = At(x0, y1).ToColor(), c11 = At(x1, y1).ToColor();
        return Color::Lerp(Color::Lerp(c00, c10, tx), Color::Lerp(c01, c11, tx), ty);
    }
    friend bool operator==(const PixelImage&, const PixelImage&) = default;
};

namespace ImageCodec {
// PNG or JPEG, told apart by their signatures. Nothing (and *error set) for other bytes,
// damaged data or a size over the caps.
std::optional<PixelImage> Decode(std::span<const std::uint8_t> bytes, std::string* error = nullptr);
std::optional<PixelImage> DecodeFile(const std::filesystem::path& path, std::string* error = nullptr);
// 8-bit RGBA PNG.
std::vector<std::uint8_t> EncodePng(const PixelImage& image, std::string* error = nullptr);
// Baseline JPEG of the RGB channels (alpha dropped), at a quality of 1..100.
inline constexpr int kDefaultJpegQuality = 75;
std::vector<std::uint8_t> EncodeJpeg(const PixelImage& image, int quality = kDefaultJpegQuality,
                                     std::string* error = nullptr);
// Writes the PNG through a temporary file renamed into place. "" or the failure.
std::string WritePng(const std::filesystem::path& path, const PixelImage& image);
}  // namespace ImageCodec

}  // namespace Engine
