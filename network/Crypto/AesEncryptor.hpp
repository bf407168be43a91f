#pragma once
// AES-CTR encryptor and decryptor over one keystream each (counter mode encrypts and
// decrypts alike; the two differ only in their argument order).

#include <cstdint>
#include <span>

#include "network/Common/MemoryStream.hpp"
#include "network/Crypto/CounterModeCryptoTransform.hpp"

namespace Crypto {

class AesEncryptor {
public:
    AesEncryptor(std::span<const uint8_t> key, std::span<const uint8_t> iv) : m_AesEncryptor(key, iv) {}
    // Transforms len bytes of data from offset into output at its position; returns
    // the bytes written. len < 0 takes the rest of data from offset.
    int Encrypt(std::span<const uint8_t> data, int offset, int len, Net::Common::MemoryStream& output);
    CounterModeCryptoTransform& Transform() { return m_AesEncryptor; }

private:
    CounterModeCryptoTransform m_AesEncryptor;
};

class AesDecryptor {
public:
    AesDecryptor(std::span<const uint8_t> key, std::span<const uint8_t> iv) : m_AesDecryptor(key, iv) {}
    int Decrypt(std::span<const uint8_t> data, Net::Common::MemoryStream& output, int offset, int len = -1);
    CounterModeCryptoTransform& Transform() { return m_AesDecryptor; }

private:
    CounterModeCryptoTransform m_AesDecryptor;
};

// Shared by both: transform into the stream's storage at its position.
int TransformIntoStream(CounterModeCryptoTransform& transform, std::span<const uint8_t> data, int offset,
                        int len, Net::Common::MemoryStream& output);

}  // namespace Crypto
