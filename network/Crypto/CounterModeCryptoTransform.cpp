#include "network/Crypto/CounterModeCryptoTransform.hpp"

#include <openssl/evp.h>

#include <limits>
#include <stdexcept>
#include <string>

namespace Crypto {

CounterModeCryptoTransform::CounterModeCryptoTransform(std::span<const uint8_t> key,
                                                       std::span<const uint8_t> counter) {
    if (key.empty()) throw std::invalid_argument("Value cannot be null. (Parameter 'key')");
    if (counter.empty()) throw std::invalid_argument("Value cannot be null. (Parameter 'counter')");
    if (counter.size() != BlockSize)
        throw std::invalid_argument(
            "Counter size must be same as block size (actual: " + std::to_string(counter.size()) +
            ", expected: " + std::to_string(BlockSize) + ")");
    const EVP_CIPHER* cipher = nullptr;
    switch (key.size()) {
        case 16:
            cipher = EVP_aes_128_ctr();
            break;
        case 24:
            cipher = EVP_aes_192_ctr();
            break;
        case 32:
            cipher = EVP_aes_256_ctr();
            break;
        default:
            throw std::invalid_argument("Specified key is not a valid size for this algorithm.");
    }
    m_ctx = EVP_CIPHER_CTX_new();
    if (!m_ctx || EVP_EncryptInit_ex(m_ctx, cipher, nullptr, key.data(), counter.data()) != 1) {
        EVP_CIPHER_CTX_free(m_ctx);
        throw std::runtime_error("AES counter mode set-up failed");
    }
}

CounterModeCryptoTransform::~CounterModeCryptoTransform() { EVP_CIPHER_CTX_free(m_ctx); }

int CounterModeCryptoTransform::TransformBlock(const uint8_t* inputBuffer, int inputOffset, int inputCount,
                                               uint8_t* outputBuffer, int outputOffset) {
    if (inputCount < 0 || inputOffset < 0 || outputOffset < 0) throw std::out_of_range("negative range");
    if (inputCount == 0) return 0;
    int outLen = 0;
    if (EVP_EncryptUpdate(m_ctx, outputBuffer + outputOffset, &outLen, inputBuffer + inputOffset,
                          inputCount) != 1 ||
        outLen != inputCount)
        throw std::runtime_error("AES counter mode transform failed");
    m_position += static_cast<uint64_t>(inputCount);
    return inputCount;
}

std::vector<uint8_t> CounterModeCryptoTransform::TransformFinalBlock(const uint8_t* inputBuffer,
                                                                     int inputOffset, int inputCount) {
    std::vector<uint8_t> out(static_cast<size_t>(std::max(inputCount, 0)));
    if (inputCount > 0) TransformBlock(inputBuffer, inputOffset, inputCount, out.data(), 0);
    return out;
}

}  // namespace Crypto
