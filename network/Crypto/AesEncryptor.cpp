/*
 * Checks the requested range and runs the counter-mode transform straight into the output stream's
 * storage, for encryptor and decryptor alike. Each object's keystream continues from call to call,
 * so pieces must be passed in stream order.
 */
#include "network/Crypto/AesEncryptor.hpp"

#include <stdexcept>

namespace Crypto {

// data must not lie in output's own storage, since growing the stream may reallocate it.
int TransformIntoStream(CounterModeCryptoTransform& transform, std::span<const uint8_t> data, int offset,
                        int len, Net::Common::MemoryStream& output) {
    if (offset < 0 || static_cast<size_t>(offset) > data.size()) throw std::out_of_range("offset");
    size_t avail = data.size() - static_cast<size_t>(offset);
    size_t count = len < 0 ? avail : static_cast<size_t>(len);
    if (count > avail) throw std::out_of_range("len");
    // Both are read before WriteSpace, which changes them. With position 4, length 100 and 10
    // bytes to write, the stream ends up 14 long.
    const size_t p = output.Position(), oldLength = output.Length();
    if (count == 0) {
        output.SetLength(p);
        return 0;
    }
    int n =
        transform.TransformBlock(data.data(), offset, static_cast<int>(count), output.WriteSpace(count), 0);
    // The stream ends after the transformed bytes, even where it ran on beyond them.
    if (p + count < oldLength) output.SetLength(p + count);
    return n;
}

int AesEncryptor::Encrypt(std::span<const uint8_t> data, int offset, int len,
                          Net::Common::MemoryStream& output) {
    return TransformIntoStream(m_AesEncryptor, data, offset, len, output);
}

int AesDecryptor::Decrypt(std::span<const uint8_t> data, Net::Common::MemoryStream& output, int offset,
                          int len) {
    return TransformIntoStream(m_AesDecryptor, data, offset, len, output);
}

}  // namespace Crypto
