#pragma once
// The transport's default frame format: u32 L (body + 5), a flag byte (5-bit index,
// 0x20 checksum, 0x40 encrypted, 0x80 LZ4-packed), a u32 CRC-32, then the body.

#include "network/Common/IConnection.hpp"

namespace Net::Common {

class CPack final : public IPack {
public:
    static constexpr uint8_t IndexMask = 0x1F;
    static constexpr uint8_t FlagCrc = 0x20;
    static constexpr uint8_t FlagEncrypted = 0x40;
    static constexpr uint8_t FlagPacked = 0x80;

    void Encode(const uint8_t* arr, MemoryStream& output, int offset, int size,
                Crypto::AesEncryptor& encryptor, int sidx, uint8_t cccflag) override;
    void Decode(const uint8_t* buffer, MemoryStream& output, int offset, int size,
                Crypto::AesDecryptor& decryptor, int ridx) override;
};

}  // namespace Net::Common
