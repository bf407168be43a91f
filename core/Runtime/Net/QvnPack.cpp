/*
 * Frames outgoing data as a length prefix plus ciphertext, and decrypts incoming payloads. Encode
 * leaves room for the prefix, encrypts behind it and then goes back to fill it in, while Decode
 * expects a payload whose prefix is already gone.
 */
#include "core/Runtime/Net/QvnPack.hpp"

#include <algorithm>
#include <stdexcept>

#include "network/Crypto/AesEncryptor.hpp"

namespace Qvn {

void QvnPack::Encode(const uint8_t* arr, Net::Common::MemoryStream& output, int offset, int size,
                     Crypto::AesEncryptor& encryptor, int sidx, uint8_t cccflag) {
    if (offset < 0 || size < 0 || (size > 0 && !arr))
        throw std::invalid_argument("QvnPack.Encode: bad range");
    const size_t start = output.Position();
    output.SetLength(std::max(output.Length(), start + 4));
    output.SetPosition(start + 4);
    // The span starts at arr, not at arr + offset, because offset is passed separately.
    const int n = encryptor.Encrypt({arr, static_cast<size_t>(offset) + static_cast<size_t>(size)}, offset,
                                    size, output);
    const size_t end = output.Position();
    // Counts back over the n encrypted bytes to the prefix. A length of 300 is then written as 2C
    // 01 00 00.
    output.SetPosition(end - static_cast<size_t>(n) - 4);
    const uint32_t len = static_cast<uint32_t>(n);
    for (int i = 0; i < 4; ++i) output.WriteByte(static_cast<uint8_t>((len >> (8 * i)) & 0xFF));
    output.SetPosition(end);
}

void QvnPack::Decode(const uint8_t* buffer, Net::Common::MemoryStream& output, int offset, int size,
                     Crypto::AesDecryptor& decryptor, int ridx) {
    if (offset < 0 || size < 0 || (size > 0 && !buffer))
        throw std::invalid_argument("QvnPack.Decode: bad range");
    decryptor.Decrypt({buffer, static_cast<size_t>(offset) + static_cast<size_t>(size)}, output, offset,
                      size);
}

}  // namespace Qvn
