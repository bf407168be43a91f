// Downloaded or cached web images: the PNG and JPEG headers that give a texture its size.
// Any bytes give a texture, never a crash; a size comes only with a PNG or JPEG start.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/Bundle/AssetObjects.hpp"
#include "resources/Runtime/WebAssets/WebAsset.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    auto texture = Qvn::WebAssetTexture::LoadImage(bytes);
    if (!texture || texture->Width() <= 0 || texture->Height() <= 0) __builtin_trap();
    const bool png = size >= 8 && data[0] == 0x89 && data[1] == 'P';
    const bool jpeg = size >= 2 && data[0] == 0xFF && data[1] == 0xD8;
    if (texture->Format() == "PNG" && !png) __builtin_trap();
    if (texture->Format() == "JPG" && !jpeg) __builtin_trap();
    if (!texture->Format().empty() && texture->Data().size() != size) __builtin_trap();
    return 0;
}
