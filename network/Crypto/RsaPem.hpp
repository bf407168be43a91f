#pragma once
// Public RSA utilities for code on top of the framework: keys as raw numbers with PEM
// (PKCS #1, PKCS #8 / SubjectPublicKeyInfo) and XML forms, a private key rebuilt from
// n, e and d, and PKCS #1 v1.5 encryption and signatures. Failures are
// std::runtime_error with the texts callers match on.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "network/Crypto/Rsa.hpp"

namespace Qvn::Crypto {

using Bytes = std::vector<uint8_t>;

class RSA_PEM {
public:
    Bytes Key_Modulus, Key_Exponent, Key_D;  // Key_D empty: a public key
    Bytes Val_P, Val_Q, Val_DP, Val_DQ, Val_InverseQ;

    static const Bytes _SeqOID;  // AlgorithmIdentifier of rsaEncryption with NULL parameters
    static const Bytes _Ver;     // INTEGER 0

    RSA_PEM() = default;
    RSA_PEM(const ::Crypto::RsaKey& rsa, bool convertToPublic);
    RSA_PEM(const Bytes& modulus, const Bytes& exponent, const Bytes& d, const Bytes& p, const Bytes& q,
            const Bytes& dp, const Bytes& dq, const Bytes& inverseQ);
    // dOrNull empty: a public key; otherwise the whole private key is rebuilt (throws
    // "推算RSA.P超时" when no factor is found within 3 s).
    RSA_PEM(const Bytes& modulus, const Bytes& exponent, const Bytes& dOrNull);

    int KeySize() const { return static_cast<int>(Key_Modulus.size() * 8); }
    bool HasPrivate() const { return !Key_D.empty(); }

    ::Crypto::RsaKey GetRSA() const;

    // Longer key texts are refused as malformed (FromPEM, FromXML).
    static constexpr size_t kMaxKeyText = 64u << 10;

    static RSA_PEM FromPEM(std::string_view pem);
    std::string ToPEM(bool convertToPublic, bool privateUsePKCS8, bool publicUsePKCS8) const;
    std::string ToPEM_PKCS1(bool convertToPublic) const { return ToPEM(convertToPublic, false, false); }
    std::string ToPEM_PKCS8(bool convertToPublic) const { return ToPEM(convertToPublic, true, true); }

    static RSA_PEM FromXML(std::string_view xml);
    std::string ToXML(bool convertToPublic) const;

    // A number one byte shorter than keyLen gets one leading zero byte.
    static Bytes BigL(const Bytes& bytes, size_t keyLen);
};

class RSA {
public:
    explicit RSA(int keySize);
    explicit RSA(std::string_view xml);
    RSA(std::string_view pem, bool noop);
    explicit RSA(const RSA_PEM& pem);
    RSA(const Bytes& modulus, const Bytes& exponent, const Bytes& dOrNull);
    RSA(const Bytes& modulus, const Bytes& exponent, const Bytes& d, const Bytes& p, const Bytes& q,
        const Bytes& dp, const Bytes& dq, const Bytes& inverseQ);

    const ::Crypto::RsaKey& RSAObject() const { return rsa; }
    int KeySize() const;
    bool HasPrivate() const { return rsa.HasPrivate(); }

    std::string ToXML(bool convertToPublic) const;
    RSA_PEM ToPEM(bool convertToPublic) const { return RSA_PEM(rsa, convertToPublic); }

    Bytes Encode(std::span<const uint8_t> data) const;
    std::string Encode(std::string_view str) const;  // Base64
    std::optional<Bytes> DecodeOrNull(std::span<const uint8_t> data) const;
    std::optional<std::string> DecodeOrNull(std::string_view str) const;  // Base64 in, UTF-8 out

    // hash: the digest's name ("SHA1", "SHA256", ...).
    Bytes Sign(std::string_view hash, std::span<const uint8_t> data) const;
    std::string Sign(std::string_view hash, std::string_view str) const;  // Base64
    bool Verify(std::string_view hash, std::span<const uint8_t> sgin, std::span<const uint8_t> data) const;
    bool Verify(std::string_view hash, std::string_view sgin, std::string_view str) const;

private:
    ::Crypto::RsaKey rsa;
};

}  // namespace Qvn::Crypto
