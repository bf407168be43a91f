#pragma once
// Digests and random values of the back end (OpenSSL).

#include <string>
#include <string_view>

namespace QvnBackend {

std::string Sha256Hex(std::string_view data);
std::string Md5Hex(std::string_view data);
// `bytes` random bytes from the CSPRNG as lower-case hex.
std::string RandomHex(size_t bytes);
// `count` random decimal digits.
std::string RandomDigits(size_t count);
// A random 36-character lower-case GUID text.
std::string RandomGuid();
// Compares two texts in time that depends only on their lengths.
bool ConstantTimeEquals(std::string_view a, std::string_view b);
// What the request log and the tables keep of a secret: "sha256:" + hex digest.
std::string SecretDigest(std::string_view secret);

}  // namespace QvnBackend
