#pragma once
// AES in counter mode with the whole 16-byte block as a big-endian counter. The
// keystream runs on across calls, so a stream cut into pieces of any sizes gives the
// same bytes as one call over the whole.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace Crypto {

class CounterModeCryptoTransform {
public:
    static constexpr int BlockSize = 16;

    // key: 16, 24 or 32 bytes; counter: the first counter block (16 bytes). Both are
    // copied. Throws std::invalid_argument for an empty key or counter and for a
    // counter of another size than the block.
    CounterModeCryptoTransform(std::span<const uint8_t> key, std::span<const uint8_t> counter);
    ~CounterModeCryptoTransform();
    CounterModeCryptoTransform(const CounterModeCryptoTransform&) = delete;
    CounterModeCryptoTransform& operator=(const CounterModeCryptoTransform&) = delete;

    int InputBlockSize() const { return BlockSize; }
    int OutputBlockSize() const { return BlockSize; }
    bool CanTransformMultipleBlocks() const { return true; }
    bool CanReuseTransform() const { return false; }

    // XORs inputCount bytes with the keystream; input and output may be the same bytes.
    int TransformBlock(const uint8_t* inputBuffer, int inputOffset, int inputCount, uint8_t* outputBuffer,
                       int outputOffset);
    std::vector<uint8_t> TransformFinalBlock(const uint8_t* inputBuffer, int inputOffset, int inputCount);
    void Dispose() {}

    // Keystream bytes used so far.
    uint64_t Position() const { return m_position; }

    // With vector AES in the processor the keystream is made by this transform's own
    // code, several blocks per instruction (OpenSSL's counter mode does one); otherwise
    // OpenSSL makes it. Defined where it is used.
    struct VectorAes;

private:
    EVP_CIPHER_CTX* m_ctx = nullptr;
    std::unique_ptr<VectorAes> m_vector;
    uint64_t m_position = 0;
};

}  // namespace Crypto
