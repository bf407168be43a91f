/*
 * Turns PNG and JPEG bytes into PixelImage and back through libpng and libjpeg. Decode looks at
 * the leading bytes and hands the whole buffer to one decoder; WritePng runs EncodePng and passes
 * its bytes to WriteFileAtomic. Both libraries report fatal errors through callbacks that
 * long-jump back into the function that called setjmp, which frees its handles and returns an
 * empty result. The flip between top-first files and bottom-first images is done by choosing row
 * addresses, so there is no second pass over the pixels.
 */
#include "engine/UI/ImageCodec.hpp"

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "engine/File/AtomicFile.hpp"

namespace Engine {

// A refused size leaves width and height at 0 and pixels empty, so callers test Valid. 16384 x
// 2048 is exactly 2^25 pixels and passes; 16384 x 2049 does not.
PixelImage::PixelImage(int w, int h, Color32 fill) {
    if (!SizeAllowed(w, h)) return;
    width = w;
    height = h;
    pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill);
}

namespace ImageCodec {
namespace {

void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// ---- PNG ----

struct PngRead {
    // Only a view: the caller's buffer has to outlive the decode.
    std::span<const std::uint8_t> bytes;
    // Never exceeds bytes.size(), which keeps the subtraction in PngReadBytes from wrapping.
    std::size_t pos = 0;
    char message[200] = {0};
};

// libpng expects exactly n bytes or no return at all. With 10 bytes and pos at 8, a request for 4
// exceeds the 2 left and png_error jumps out.
void PngReadBytes(png_structp png, png_bytep out, png_size_t n) {
    auto* r = static_cast<PngRead*>(png_get_io_ptr(png));
    if (n > r->bytes.size() - r->pos) png_error(png, "truncated PNG data");
    std::memcpy(out, r->bytes.data() + r->pos, n);
    r->pos += n;
}

// An error handler of libpng must not return. The text is copied into the PngRead first, because
// the setjmp branch builds its message from there.
void PngFail(png_structp png, png_const_charp msg) {
    auto* r = static_cast<PngRead*>(png_get_error_ptr(png));
    std::snprintf(r->message, sizeof r->message, "%s", msg);
    png_longjmp(png, 1);
}

void PngWarn(png_structp, png_const_charp) {}

std::optional<PixelImage> DecodePng(std::span<const std::uint8_t> bytes, std::string* error) {
    PngRead io{bytes};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &io, PngFail, PngWarn);
    if (!png) return std::nullopt;
    png_infop info = png_create_info_struct(png);
    // Everything that must be released after a longjmp lives outside the protected frame.
    PixelImage* volatile result = nullptr;
    // The pointers themselves are volatile: an ordinary local changed after setjmp has an
    // indeterminate value once longjmp returns there.
    std::vector<png_bytep>* volatile rows = nullptr;
    // Zero on the first pass, nonzero when PngFail jumps. Deleting a null pointer does nothing, so
    // this branch serves a failure at any later stage.
    if (setjmp(png_jmpbuf(png))) {
        SetError(error, std::string("PNG: ") + io.message);
        png_destroy_read_struct(&png, &info, nullptr);
        delete result;
        delete rows;
        return std::nullopt;
    }
    png_set_user_limits(png, PixelImage::kMaxSide, PixelImage::kMaxSide);
    // Caps the memory for a single chunk at 8 MiB.
    png_set_chunk_malloc_max(png, 8u << 20);
    png_set_read_fn(png, &io, PngReadBytes);
    // Stops before the pixel data, so the size can be judged while no image is allocated.
    png_read_info(png, info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, colorType = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &colorType, nullptr, nullptr, nullptr);
    // The side limits alone would admit 16384 x 16384, which is 2^28 pixels; SizeAllowed also
    // checks the area.
    if (!PixelImage::SizeAllowed(w, h)) png_error(png, "image too large");
    // From here to png_read_update_info the transformations are registered that bring each colour
    // type and depth to 8-bit RGBA.
    if (depth == 16) png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // Adds an opaque alpha byte only where the pixels have no alpha of their own.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Rows are written straight into Color32 storage, so a row must take four bytes per pixel: 400
    // for a width of 100. A longer one would run past its row.
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(w) * 4)
        png_error(png, "unexpected row layout");
    result = new PixelImage(static_cast<int>(w), static_cast<int>(h));
    // File row y points at stored row h - 1 - y: with h = 3, file row 0 lands in row 2.
    rows = new std::vector<png_bytep>(h);
    // Rows in the file run top to bottom.
    for (png_uint_32 y = 0; y < h; ++y)
        (*rows)[y] = reinterpret_cast<png_bytep>(&result->pixels[static_cast<std::size_t>(h - 1 - y) * w]);
    png_read_image(png, rows->data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    // Built after the last libpng call, so no jump can skip its destructor.
    PixelImage out = std::move(*result);
    delete result;
    delete rows;
    return out;
}

// ---- JPEG ----

struct JpegError {
    // Must stay the first member: JpegFail gets a pointer to it and casts that to the whole
    // JpegError.
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that error_exit does not return. The message is formatted before the jump,
// while cinfo still holds the error's details.
void JpegFail(j_common_ptr cinfo) {
    auto* e = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, e->message);
    std::longjmp(e->jump, 1);
}

// Drops warnings and trace text, so they neither reach stderr nor end the work; errors go through
// JpegFail.
void JpegQuiet(j_common_ptr, int) {}

std::optional<PixelImage> DecodeJpeg(std::span<const std::uint8_t> bytes, std::string* error) {
    // Zeroed so that jpeg_destroy_decompress finds no memory manager to release if creation itself
    // fails.
    jpeg_decompress_struct cinfo{};
    JpegError err{};
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = JpegFail;
    err.base.emit_message = JpegQuiet;
    PixelImage* volatile result = nullptr;
    if (setjmp(err.jump)) {
        SetError(error, std::string("JPEG: ") + err.message);
        jpeg_destroy_decompress(&cinfo);
        delete result;
        return std::nullopt;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    if (!PixelImage::SizeAllowed(cinfo.image_width, cinfo.image_height)) {
        std::snprintf(err.message, sizeof err.message, "image too large");
        // Takes the same exit as libjpeg's own errors, so the cleanup stands in one place.
        std::longjmp(err.jump, 1);
    }
    // A libjpeg-turbo extension: four bytes per pixel with an opaque alpha, matching the layout of
    // Color32.
    cinfo.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    const int w = static_cast<int>(cinfo.output_width), h = static_cast<int>(cinfo.output_height);
    result = new PixelImage(w, h);
    while (cinfo.output_scanline < cinfo.output_height) {
        // output_scanline counts from the top and advances with each read: for h = 4, scanline 0
        // goes to row 3.
        const int y = h - 1 - static_cast<int>(cinfo.output_scanline);
        JSAMPROW row = reinterpret_cast<JSAMPROW>(&result->pixels[static_cast<std::size_t>(y) * w]);
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    PixelImage out = std::move(*result);
    delete result;
    return out;
}

// libpng delivers its output in pieces, which are appended in order.
void PngWriteBytes(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

void PngFlush(png_structp) {}

// The message is dropped, as EncodeInto registers no error object; EncodePng reports a general
// failure instead.
void PngWriteFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

}  // namespace

// The length is tested before any byte is read, so short or empty input falls through to the
// error.
std::optional<PixelImage> Decode(std::span<const std::uint8_t> bytes, std::string* error) {
    static const std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), kPng, 8) == 0) return DecodePng(bytes, error);
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return DecodeJpeg(bytes, error);
    SetError(error, "not a PNG or JPEG image");
    return std::nullopt;
}

std::optional<PixelImage> DecodeFile(const std::filesystem::path& path, std::string* error) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        SetError(error, "cannot open " + path.string());
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return Decode(bytes, error);
}

namespace {
// False when libpng failed; kept apart from the caller so nothing of its is live across the jump.
bool EncodeInto(const PixelImage& image, std::vector<std::uint8_t>& out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngWriteFail, PngWarn);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // Built before setjmp, so it is intact after a jump and freed by the normal return.
    std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
    for (int y = 0; y < image.height; ++y)
        rows[static_cast<std::size_t>(y)] = reinterpret_cast<png_bytep>(const_cast<Color32*>(
            &image.pixels[static_cast<std::size_t>(image.height - 1 - y) * image.width]));
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, PngWriteBytes, PngFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}
}  // namespace

std::vector<std::uint8_t> EncodePng(const PixelImage& image, std::string* error) {
    std::vector<std::uint8_t> out;
    if (!image.Valid()) {
        SetError(error, "empty image");
        return out;
    }
    if (!EncodeInto(image, out)) {
        SetError(error, "PNG encoding failed");
        // Returns a fresh vector, because out may already hold part of a file.
        return {};
    }
    return out;
}

std::vector<std::uint8_t> EncodeJpeg(const PixelImage& image, int quality, std::string* error) {
    if (!image.Valid()) {
        SetError(error, "empty image");
        return {};
    }
    jpeg_compress_struct cinfo{};
    JpegError err{};
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = JpegFail;
    err.base.emit_message = JpegQuiet;
    unsigned char* volatile buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(err.jump)) {
        SetError(error, std::string("JPEG: ") + err.message);
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        return {};
    }
    jpeg_create_compress(&cinfo);
    unsigned char* target = nullptr;
    // Given a null target, libjpeg allocates the buffer with malloc and leaves the freeing to the
    // caller.
    jpeg_mem_dest(&cinfo, &target, &size);
    cinfo.image_width = static_cast<JDIMENSION>(image.width);
    cinfo.image_height = static_cast<JDIMENSION>(image.height);
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_RGBA;
    // Derives its defaults from in_color_space, so that must be set first.
    jpeg_set_defaults(&cinfo);
    // A quality of 0 becomes 1 and 250 becomes 100. TRUE keeps the quantisation values within
    // baseline range.
    jpeg_set_quality(&cinfo, std::clamp(quality, 1, 100), TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // Rows are stored bottom first; JPEG writes the top row first.
        const int y = image.height - 1 - static_cast<int>(cinfo.next_scanline);
        auto* row = const_cast<JSAMPROW>(
            reinterpret_cast<const JSAMPLE*>(&image.pixels[static_cast<std::size_t>(y) * image.width]));
        jpeg_write_scanlines(&cinfo, &row, 1);
        buffer = target;
    }
    jpeg_finish_compress(&cinfo);
    buffer = target;
    // target and size are final only after jpeg_finish_compress has flushed the last bytes.
    std::vector<std::uint8_t> out(target, target + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

std::string WritePng(const std::filesystem::path& path, const PixelImage& image) {
    std::string error;
    const auto bytes = EncodePng(image, &error);
    // No bytes means failure, since an empty return string would read as success.
    if (bytes.empty()) return error.empty() ? "PNG encoding failed" : error;
    return WriteFileAtomic(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace ImageCodec
}  // namespace Engine
