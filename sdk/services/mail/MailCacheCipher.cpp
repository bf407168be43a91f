#include "sdk/services/mail/MailCacheCipher.hpp"

#include <mutex>
#include <optional>

#include "engine/Crypto/AesGcm.hpp"
#include "engine/ProtectedStorage.hpp"
#include "engine/Text/Hex.hpp"
#include "sdk/services/mail/MailCacheManager.hpp"

namespace Zel::MailCacheCipher {
namespace {

constexpr char kFileVersion = 1;
constexpr std::string_view kPrefix{&kFileVersion, 1};

// The per-install key, made on first need and kept in the protected storage (as hex).
std::optional<std::string> CacheKey() {
    static std::mutex keyMutex;
    std::lock_guard lock(keyMutex);
    if (auto stored = Engine::ProtectedStorage::Get(MailCacheManager::MailCacheKeyName)) {
        if (auto key = Engine::Hex::Decode(*stored); key && key->size() == Engine::AesGcm::KeyBytes)
            return key;
    }
    auto key = Engine::AesGcm::NewKey();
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
    if (!Engine::AesGcm::LooksSealed(file, kPrefix)) throw CryptoError("not a cache file");
    auto key = CacheKey();
    if (!key) throw CryptoError("no cache key");
    auto plain = Engine::AesGcm::Open(*key, file, kPrefix, aad);
    if (!plain) throw CryptoError("the file does not decrypt with the cache key");
    return *plain;
}

}  // namespace Zel::MailCacheCipher
