/*
 * Checks the range, then runs zlib's CRC-32 over it in one call.
 */
#include "network/Crypto/Crc.hpp"

#include <zlib.h>

#include <stdexcept>

namespace Crypto {

int32_t Crc::Crc32(std::span<const uint8_t> bytes, int offset, int len) {
    if (offset < 0 || static_cast<size_t>(offset) > bytes.size()) throw std::out_of_range("offset");
    size_t avail = bytes.size() - static_cast<size_t>(offset);
    size_t count = len < 0 ? avail : static_cast<size_t>(len);
    if (count > avail) throw std::out_of_range("len");
    uLong crc = crc32_z(0L, Z_NULL, 0);
    crc = crc32_z(crc, bytes.data() + offset, count);
    // Narrowed to 32 bits first, as uLong may be wider; 0xCBF43926, the CRC of "123456789",
    // returns as -873187034.
    return static_cast<int32_t>(static_cast<uint32_t>(crc));
}

}  // namespace Crypto
