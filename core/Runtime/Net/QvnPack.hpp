#pragma once
// The game-server frame: u32 L (little-endian), then L bytes of AES-CTR ciphertext.
// The packer has no state: the keystreams live in the connection and run on across
// frames, so frames must be encoded in wire order and decoded in arrival order.

#include "network/Common/IConnection.hpp"

namespace Qvn {

class QvnPack final : public Net::Common::IPack {
public:
    // Writes length + ciphertext of arr[offset, offset + size) at the stream's position
    // and leaves the position at the frame's end. sidx and cccflag are not used.
    void Encode(const uint8_t* arr, Net::Common::MemoryStream& output, int offset, int size,
                Crypto::AesEncryptor& encryptor, int sidx, uint8_t cccflag) override;
    // Decrypts the size bytes at buffer + offset into output; the flag byte is left for
    // the connector. ridx is not used.
    void Decode(const uint8_t* buffer, Net::Common::MemoryStream& output, int offset, int size,
                Crypto::AesDecryptor& decryptor, int ridx) override;
};

}  // namespace Qvn
