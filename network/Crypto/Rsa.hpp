#pragma once
// RSA-OAEP (SHA-1, MGF1-SHA-1, empty label) of the key exchange, with keys in the XML
// form <RSAKeyValue><Modulus>..</Modulus><Exponent>..</Exponent>...</RSAKeyValue>
// (big-endian numbers in Base64).

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

typedef struct evp_pkey_st EVP_PKEY;

namespace Crypto {

// An RSA key object (public, or with its private part).
class RsaKey {
public:
    RsaKey() = default;
    ~RsaKey();
    RsaKey(const RsaKey&) = delete;
    RsaKey& operator=(const RsaKey&) = delete;
    RsaKey(RsaKey&& other) noexcept : m_pkey(other.m_pkey) { other.m_pkey = nullptr; }
    RsaKey& operator=(RsaKey&& other) noexcept;

    EVP_PKEY* Get() const { return m_pkey; }
    bool Empty() const { return m_pkey == nullptr; }
    bool HasPrivate() const { return m_private; }
    // Takes ownership.
    void Reset(EVP_PKEY* pkey, bool hasPrivate);

    // Builds the key from big-endian numbers; the private ones may be empty (n, e and d
    // alone make a usable private key). Throws std::runtime_error when refused.
    static RsaKey FromNumbers(std::span<const uint8_t> n, std::span<const uint8_t> e,
                              std::span<const uint8_t> d = {}, std::span<const uint8_t> p = {},
                              std::span<const uint8_t> q = {}, std::span<const uint8_t> dp = {},
                              std::span<const uint8_t> dq = {}, std::span<const uint8_t> qinv = {});

private:
    EVP_PKEY* m_pkey = nullptr;
    bool m_private = false;
};

// The numbers of an XML key; absent ones are empty.
struct RsaXmlNumbers {
    std::vector<uint8_t> Modulus, Exponent, P, Q, DP, DQ, InverseQ, D;
    bool hasModulus = false, hasExponent = false, hasP = false, hasQ = false, hasDP = false, hasDQ = false,
         hasInverseQ = false, hasD = false;
};

class RsaExtention {
public:
    // Throws std::runtime_error for malformed XML or Base64, "Invalid XML RSA key." for
    // another root element, and the key object's error for refused numbers.
    static void fromXmlString(RsaKey& rsa, std::string_view xmlString);
    static RsaXmlNumbers ParseXml(std::string_view xmlString);
};

class Rsa {
public:
    static bool Encrypt(std::string_view xmlPublicKey, std::span<const uint8_t> EncryptString,
                        std::vector<uint8_t>& result);
    static bool Decrypt(std::string_view xmlPrivateKey, std::span<const uint8_t> DecryptString,
                        std::vector<uint8_t>& result);
    // With a key object already loaded (the server decrypts many blocks with one key).
    static bool Decrypt(const RsaKey& key, std::span<const uint8_t> DecryptString,
                        std::vector<uint8_t>& result);
    // Modulus and Exponent present, no private number. XML failures propagate.
    static bool CheckIsPub(std::string_view xml);
    // All eight numbers present.
    static bool CheckIsKey(std::string_view xml);
};

}  // namespace Crypto
