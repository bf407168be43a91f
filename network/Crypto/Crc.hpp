#pragma once
// The standard CRC-32 (reflected polynomial 0xEDB88320, zlib's and IEEE 802.3's).

#include <cstdint>
#include <span>

namespace Crypto {

class Crc {
public:
    // len < 0 means the rest of bytes from offset. Returns the 32 bits as a signed value.
    static int32_t Crc32(std::span<const uint8_t> bytes, int offset = 0, int len = -1);
};

}  // namespace Crypto
