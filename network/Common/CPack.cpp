/*
 * Builds and reads the transport's frames. Encode writes the length, flags and checksum field and
 * then the body, plain or encrypted; Decode checks size, index and checksum, in that order, before
 * it decrypts and unpacks. Encode sets neither the checksum nor the packed flag, while Decode
 * accepts both. The index ties the two sides together: sender and receiver must count frames in
 * step.
 */
#include "network/Common/CPack.hpp"

#include <random>
#include <stdexcept>
#include <string>

#include "network/Crypto/AesEncryptor.hpp"
#include "network/Crypto/Crc.hpp"
#include "network/Crypto/ZLib.hpp"
#include "network/Helper/NetHelper.hpp"

namespace Net::Common {

namespace {
// About 3 frames in 10 go out encrypted; the draw needs no cryptographic quality.
bool DrawEncrypt() {
    // One generator per thread, so concurrent senders need no lock for the draw.
    thread_local std::minstd_rand rng{std::random_device{}()};
    return (rng() % 10) < 3;
}

void WriteU32(MemoryStream& out, uint32_t v) {
    auto b = Helper::NetHelper::ToBytes(static_cast<int32_t>(v));
    out.Write(b.data(), b.size());
}
}  // namespace

void CPack::Encode(const uint8_t* arr, MemoryStream& output, int offset, int size,
                   Crypto::AesEncryptor& encryptor, int sidx, uint8_t /*cccflag*/) {
    if (offset < 0 || size < 0) throw std::out_of_range("CPack encode range");
    // Only the low five bits travel: index 33 goes out as 1.
    uint8_t flags = static_cast<uint8_t>(sidx & IndexMask);
    bool encrypt = DrawEncrypt();
    if (encrypt) flags |= FlagEncrypted;
    // The length counts the flag byte and checksum but not itself: a 10-byte body gives 15, and 19
    // bytes in all.
    WriteU32(output, static_cast<uint32_t>(size) + 5);
    output.WriteByte(flags);
    // Without FlagCrc, Decode requires this field to be 0.
    WriteU32(output, 0);
    if (encrypt)
        encryptor.Encrypt({arr, static_cast<size_t>(offset) + static_cast<size_t>(size)}, offset, size,
                          output);
    else
        output.Write(arr + offset, static_cast<size_t>(size));
}

void CPack::Decode(const uint8_t* buffer, MemoryStream& output, int offset, int size,
                   Crypto::AesDecryptor& decryptor, int ridx) {
    // Five bytes are the flag and checksum, so size 5 is a valid frame with an empty body.
    if (size < 5) throw std::runtime_error("Recv error size " + std::to_string(size));
    const uint8_t flags = buffer[offset];
    const int index = flags & IndexMask;
    // ridx is compared unmasked, so the caller must keep it within 0 to 31.
    if (index != ridx)
        throw std::runtime_error("Recv error idx " + std::to_string(index) + "   lidx" +
                                 std::to_string(ridx));
    std::span<const uint8_t> body{buffer + offset + 5, static_cast<size_t>(size - 5)};
    int32_t stored = Helper::NetHelper::ToInt32(buffer, static_cast<size_t>(offset) + 1);
    // Computed over the body as received, before decryption and unpacking.
    int32_t computed = (flags & FlagCrc) ? Crypto::Crc::Crc32(body) : 0;
    if (stored != computed)
        throw std::runtime_error("Recv error crc32 " + std::to_string(stored) + "   ncrc32" +
                                 std::to_string(computed));
    const bool encrypted = flags & FlagEncrypted;
    const bool packed = flags & FlagPacked;
    if (encrypted && packed) {
        // Decryption comes first, as the packed data lies inside the encrypted body; the pooled
        // stream holds the step between.
        PooledStreamPtr scratch = MemoryStreamPool::Get();
        decryptor.Decrypt(body, *scratch, 0, static_cast<int>(body.size()));
        std::vector<uint8_t> unpacked;
        try {
            unpacked = Crypto::ZLib::UnZip(scratch->Bytes());
        } catch (...) {
            MemoryStreamPool::Release(scratch);
            throw;
        }
        MemoryStreamPool::Release(scratch);
        output.Write(unpacked);
    } else if (encrypted) {
        decryptor.Decrypt(body, output, 0, static_cast<int>(body.size()));
    } else if (packed) {
        output.Write(Crypto::ZLib::UnZip(body));
    } else {
        output.Write(body);
    }
}

}  // namespace Net::Common
