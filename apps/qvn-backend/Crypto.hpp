#pragma once
// Digests and random values of the back end (OpenSSL).

#include <string>
#include <string_view>

namespace QvnBackend {

std::string Sha256Hex(std::string_view data);
std::string Md5Hex(std::string_view data);
// HMAC-SHA256 of `data` with `key`, lower-case hex: the signature a device's store puts on a
// receipt's purchase data.
std::string HmacSha256Hex(std::string_view key, std::string_view data);
// Whether `signature` is the store's signature of a receipt's purchase data `iapData` under the
// game's store key; an empty key or purchase data never verifies.
bool ReceiptSignatureVerifies(std::string_view key, std::string_view iapData, std::string_view signature);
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
