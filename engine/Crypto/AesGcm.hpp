#pragma once
// AES-256-GCM sealing of small stored texts (protected storage, credentials, cache files).
//
// A sealed text is: the caller's prefix (a magic or version tag, possibly empty), a random
// 12-byte nonce, the ciphertext and the 16-byte tag. `aad`, when given, is authenticated
// but not stored (a cache file's place, so a file copied elsewhere does not open).
// Stateless; any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Engine::AesGcm {

inline constexpr size_t KeyBytes = 32, NonceBytes = 12, TagBytes = 16;

// Nothing when the key is not KeyBytes long, no random nonce can be had or the cipher fails.
std::optional<std::string> Seal(std::string_view key, std::string_view plain, std::string_view prefix = {},
                                std::string_view aad = {});
// The plaintext; nothing when `sealed` does not start with `prefix`, is too short, or does not
// authenticate under this key and aad (damaged, moved or sealed with another key).
std::optional<std::string> Open(std::string_view key, std::string_view sealed, std::string_view prefix = {},
                                std::string_view aad = {});
// Whether `sealed` has the shape of a sealed text with this prefix (says nothing of its key).
bool LooksSealed(std::string_view sealed, std::string_view prefix);
// KeyBytes of secure random bytes; nothing when the system has none to give.
std::optional<std::string> NewKey();

}  // namespace Engine::AesGcm
