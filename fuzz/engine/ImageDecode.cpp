// Image bytes come from downloaded bundles: any bytes must decode to pixels within the
// size caps or be refused, never crash, hang or allocate past the caps.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/UI/ImageCodec.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto img = Engine::ImageCodec::Decode(std::span<const uint8_t>(data, size), &error);
    if (img && !(img->Valid() && img->pixels.size() == static_cast<size_t>(img->width) * img->height))
        __builtin_trap();
    return 0;
}
