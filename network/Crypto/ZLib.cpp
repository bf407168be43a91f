/*
 * Packs bytes as a raw LZ4 block behind a four-byte big-endian length of the unpacked data, and
 * unpacks them again. The block itself does not record that length, so UnZip relies on the prefix
 * to size its buffer and checks it before and after decoding. Both directions first cut their
 * input with Slice.
 */
#include "network/Crypto/ZLib.hpp"

#include <lz4.h>

#include <limits>
#include <stdexcept>
#include <string>

namespace Crypto {

namespace {
// A negative len means everything from offset on. The count is compared with what remains, not
// added to offset, so the check cannot overflow.
std::span<const uint8_t> Slice(std::span<const uint8_t> data, int offset, int len) {
    if (offset < 0 || static_cast<size_t>(offset) > data.size()) throw std::out_of_range("offset");
    size_t avail = data.size() - static_cast<size_t>(offset);
    size_t count = len < 0 ? avail : static_cast<size_t>(len);
    if (count > avail) throw std::out_of_range("len");
    return data.subspan(static_cast<size_t>(offset), count);
}
}  // namespace

std::vector<uint8_t> ZLib::Zip(std::span<const uint8_t> unzip, int offset, int len) {
    auto in = Slice(unzip, offset, len);
    if (in.size() > static_cast<size_t>(LZ4_MAX_INPUT_SIZE)) throw std::length_error("LZ4 input too large");
    int n = static_cast<int>(in.size());
    // Sized for the worst case, incompressible data, and cut to the real length afterwards.
    std::vector<uint8_t> out(4 + static_cast<size_t>(LZ4_compressBound(n)));
    // 300 bytes of input are stated as 00 00 01 2C (hex).
    out[0] = static_cast<uint8_t>(n >> 24);
    out[1] = static_cast<uint8_t>(n >> 16);
    out[2] = static_cast<uint8_t>(n >> 8);
    out[3] = static_cast<uint8_t>(n);
    int written = LZ4_compress_default(reinterpret_cast<const char*>(in.data()),
                                       reinterpret_cast<char*>(out.data() + 4), n, LZ4_compressBound(n));
    if (written <= 0) throw std::runtime_error("LZ4 compression failed");
    out.resize(4 + static_cast<size_t>(written));
    return out;
}

std::vector<uint8_t> ZLib::UnZip(std::span<const uint8_t> zip, int offset, int len) {
    auto in = Slice(zip, offset, len);
    if (in.size() < 4) throw std::runtime_error("LZ4 block too short");
    uint32_t size =
        (uint32_t(in[0]) << 24) | (uint32_t(in[1]) << 16) | (uint32_t(in[2]) << 8) | uint32_t(in[3]);
    size_t blockLen = in.size() - 4;
    // An LZ4 block expands at most about 255 times; a larger stated length is a lie, and
    // is refused before anything is allocated.
    uint64_t maxOut = uint64_t(blockLen) * 255 + 16;
    if (size > static_cast<uint32_t>(std::numeric_limits<int>::max()) || size > maxOut ||
        blockLen > INT32_MAX)
        throw std::runtime_error("LZ4 block states an impossible length " + std::to_string(size));
    std::vector<uint8_t> out(size);
    int got =
        LZ4_decompress_safe(reinterpret_cast<const char*>(in.data() + 4), reinterpret_cast<char*>(out.data()),
                            static_cast<int>(blockLen), static_cast<int>(size));
    // A block that decodes without error but yields fewer bytes than stated is refused too, so a
    // result always has exactly the stated length.
    if (got < 0 || static_cast<uint32_t>(got) != size)
        throw std::runtime_error("LZ4 block is corrupt or does not match its length");
    return out;
}

}  // namespace Crypto
