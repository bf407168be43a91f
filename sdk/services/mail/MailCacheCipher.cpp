/*
 * Encrypts and decrypts the bytes of mail cache files, and reads files of the earlier format. Seal
 * and Open share one stored key from CacheKey and the same version prefix, and the caller must
 * pass Open the same `aad` it gave Seal. OpenEarlierFormat stands apart: it uses the key from the
 * settings and reports failure by an empty result, not by CryptoError.
 */
#include "sdk/services/mail/MailCacheCipher.hpp"

#include <openssl/evp.h>

#include <memory>
#include <mutex>
#include <optional>

#include "engine/Crypto/AesGcm.hpp"
#include "engine/ProtectedStorage.hpp"
#include "engine/Text/Hex.hpp"
#include "sdk/core/SdkSettings.hpp"
#include "sdk/services/mail/MailCacheManager.hpp"

namespace Zel::MailCacheCipher {
namespace {

constexpr char kFileVersion = 1;
// The length is given because a single char has no terminating zero.
constexpr std::string_view kPrefix{&kFileVersion, 1};

// The per-install key, made on first need and kept in the protected storage (as hex).
std::optional<std::string> CacheKey() {
    // Without the lock two threads could each make a first key, and files sealed under the
    // overwritten one would no longer open.
    static std::mutex keyMutex;
    std::lock_guard lock(keyMutex);
    if (auto stored = Engine::ProtectedStorage::Get(MailCacheManager::MailCacheKeyName)) {
        // A stored text that is not hex or has the wrong length is replaced below by a new key.
        if (auto key = Engine::Hex::Decode(*stored); key && key->size() == Engine::AesGcm::KeyBytes)
            return key;
    }
    auto key = Engine::AesGcm::NewKey();
    // A key that could not be stored is not handed out: files sealed with it would be unreadable
    // after a restart.
    if (!key ||
        !Engine::ProtectedStorage::Set(MailCacheManager::MailCacheKeyName, Engine::Hex::Encode(*key))) {
        return std::nullopt;
    }
    return key;
}

}  // namespace

std::string Seal(std::string_view plain, std::string_view aad) {
    auto key = CacheKey();
    if (!key) throw CryptoError("no cache key");
    auto sealed = Engine::AesGcm::Seal(*key, plain, kPrefix, aad);
    if (!sealed) throw CryptoError("encryption failed");
    return *sealed;
}

std::string Open(std::string_view file, std::string_view aad) {
    // Checked before CacheKey, so a foreign file does not cause a key to be made.
    if (!Engine::AesGcm::LooksSealed(file, kPrefix)) throw CryptoError("not a cache file");
    auto key = CacheKey();
    if (!key) throw CryptoError("no cache key");
    auto plain = Engine::AesGcm::Open(*key, file, kPrefix, aad);
    if (!plain) throw CryptoError("the file does not decrypt with the cache key");
    return *plain;
}

std::optional<std::string> OpenEarlierFormat(std::string_view file) {
    const std::string key = SdkSettings::Current().mailCacheAesKey;
    // CBC output is whole 16-byte blocks, so any other size cannot be such a file.
    if (key.size() != 16 || file.empty() || file.size() % 16 != 0) return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        &EVP_CIPHER_CTX_free);
    const unsigned char iv[16] = {};
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr,
                                   reinterpret_cast<const unsigned char*>(key.data()), iv) != 1)
        return std::nullopt;
    // OpenSSL may write up to one block more than the input length, hence the spare 16 bytes.
    std::string plain(file.size() + 16, '\0');
    int written = 0, last = 0;
    if (EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &written,
                          reinterpret_cast<const unsigned char*>(file.data()),
                          static_cast<int>(file.size())) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + written, &last) != 1)
        return std::nullopt;  // wrong key or bad padding
    // Drops the padding and the spare room: 20 plain bytes come from a 32-byte file as 16 written
    // plus 4 last.
    plain.resize(static_cast<size_t>(written + last));
    return plain;
}

}  // namespace Zel::MailCacheCipher
