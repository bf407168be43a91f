#pragma once
// Length-prefixed LZ4 block packing (named ZLib for its callers although it packs
// with LZ4): a big-endian u32 of the unpacked length, then one LZ4 block.

#include <cstdint>
#include <span>
#include <vector>

namespace Crypto {

class ZLib {
public:
    // len < 0 means the rest of the input from offset.
    static std::vector<uint8_t> Zip(std::span<const uint8_t> unzip, int offset = 0, int len = -1);
    // Throws std::runtime_error for a block that is corrupt, does not decode to the
    // stated length, or states a length no block of this size can produce.
    static std::vector<uint8_t> UnZip(std::span<const uint8_t> zip, int offset = 0, int len = -1);
};

}  // namespace Crypto
