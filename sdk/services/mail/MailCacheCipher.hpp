#pragma once
// The mail cache's file sealing: AES-256-GCM (Engine::AesGcm) under a per-install key kept
// in Engine::ProtectedStorage; a version byte leads the sealed bytes and the file's path
// below the cache root is authenticated with them. Any thread.

#include <stdexcept>
#include <string>
#include <string_view>

namespace Zel::MailCacheCipher {

struct CryptoError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Both throw CryptoError (no key, not a cache file, does not decrypt).
std::string Seal(std::string_view plain, std::string_view aad);
std::string Open(std::string_view file, std::string_view aad);

}  // namespace Zel::MailCacheCipher
