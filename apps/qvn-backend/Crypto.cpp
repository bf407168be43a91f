#include "apps/qvn-backend/Crypto.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <stdexcept>

#include "engine/Text/Hex.hpp"

namespace QvnBackend {
namespace {

std::string Hex(const unsigned char* data, size_t size) { return Engine::Hex::Encode(data, size); }

std::string DigestHex(const EVP_MD* md, std::string_view data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(data.data(), data.size(), out, &size, md, nullptr) != 1)
        throw std::runtime_error("digest failed");
    return Hex(out, size);
}

}  // namespace

std::string Sha256Hex(std::string_view data) { return DigestHex(EVP_sha256(), data); }
std::string Md5Hex(std::string_view data) { return DigestHex(EVP_md5(), data); }

std::string HmacSha256Hex(std::string_view key, std::string_view data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(data.data()), data.size(), out, &size))
        throw std::runtime_error("hmac failed");
    return Hex(out, size);
}

bool ReceiptSignatureVerifies(std::string_view key, std::string_view iapData, std::string_view signature) {
    return !key.empty() && !iapData.empty() && ConstantTimeEquals(HmacSha256Hex(key, iapData), signature);
}

std::string RandomHex(size_t bytes) {
    std::string raw(bytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), int(bytes)) != 1)
        throw std::runtime_error("no random bytes");
    return Hex(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
}

std::string RandomDigits(size_t count) {
    std::string out;
    while (out.size() < count) {
        unsigned char byte = 0;
        if (RAND_bytes(&byte, 1) != 1) throw std::runtime_error("no random bytes");
        if (byte < 250) out += char('0' + byte % 10);  // 250 keeps the digits uniform
    }
    return out;
}

std::string RandomGuid() {
    std::string h = RandomHex(16);
    h[12] = '4';
    h[16] = "89ab"[h[16] % 4];
    return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" +
           h.substr(20);
}

bool ConstantTimeEquals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string SecretDigest(std::string_view secret) { return "sha256:" + Sha256Hex(secret); }

}  // namespace QvnBackend
