#pragma once
// The platform's protected storage for secrets: values encrypted at rest (AES-256-GCM)
// with a key kept in a 0600 file of the app's private folder (or given by the host).
//
// File "<persistent data>/protected.dat": "QVNPS1" + 12-byte nonce + ciphertext + 16-byte
// tag; the plaintext is a JSON object of texts. It is replaced through a temporary file
// and a rename. A damaged file, or one made with another key, reads as empty. Any thread.

#include <optional>
#include <string>
#include <string_view>

namespace Engine {

class ProtectedStorage {
public:
    static std::optional<std::string> Get(std::string_view key);
    // False (and an error logged) when the value could not be stored.
    static bool Set(std::string_view key, std::string_view value);
    static bool Delete(std::string_view key);
    // A 32-byte key from the host instead of the key file ("" = back to the file).
    static void SetHostKey(std::string key);
    static std::string FilePath();
    static std::string KeyPath();
};

}  // namespace Engine
