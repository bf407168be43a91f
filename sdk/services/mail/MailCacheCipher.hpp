#pragma once
// The mail cache's file sealing: AES-256-GCM (Engine::AesGcm) under a per-install key kept
// in Engine::ProtectedStorage; a version byte leads the sealed bytes and the file's path
// below the cache root is authenticated with them. Any thread.

#include <optional>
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

// A file of the earlier format (AES-128-CBC, PKCS#7 padding, a zero IV, the 16-byte key of
// the SDK setting "mail_cache_aes_key"): its plain bytes, nothing without that setting or
// when the file does not decrypt with it.
std::optional<std::string> OpenEarlierFormat(std::string_view file);

}  // namespace Zel::MailCacheCipher
