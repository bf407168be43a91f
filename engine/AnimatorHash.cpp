#include "engine/AnimatorHash.hpp"

#include <zlib.h>

#include <cstring>

namespace Engine {

int32_t AnimatorNameHash(std::string_view name) {
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes lengths as uInt: feed long names in pieces.
    const auto* p = reinterpret_cast<const Bytef*>(name.data());
    size_t left = name.size();
    while (left > 0) {
        const uInt n = left > 0x40000000u ? 0x40000000u : static_cast<uInt>(left);
        crc = crc32(crc, p, n);
        p += n;
        left -= n;
    }
    const uint32_t u = static_cast<uint32_t>(crc);
    int32_t s;
    std::memcpy(&s, &u, sizeof s);
    return s;
}

}  // namespace Engine
