/*
 * Turns RSA keys in XML form into OpenSSL keys and uses them for OAEP encryption and decryption.
 * XML is parsed into raw numbers with presence flags; the key checks look at the flags, while the
 * cipher path builds an RsaKey from the numbers and runs one OAEP operation on it. The inner
 * helpers report failure by throwing, and Encrypt and Decrypt turn that into a log entry, an empty
 * result and false.
 */
#include "network/Crypto/Rsa.hpp"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <optional>
#include <pugixml.hpp>
#include <stdexcept>

#include "network/Helper/Base64.hpp"
#include "network/Helper/TransportLog.hpp"

namespace Crypto {

namespace {

// Reports the oldest entry of the thread's OpenSSL error queue and drops the rest, so that
// leftovers do not show up in the message of a later failure.
std::string OpensslError(const char* what) {
    unsigned long e = ERR_get_error();
    char buf[256] = {};
    if (e) ERR_error_string_n(e, buf, sizeof buf);
    ERR_clear_error();
    return std::string(what) + (e ? std::string(": ") + buf : std::string());
}

struct BnDeleter {
    // Wipes the number before freeing it, as it may be a private part of a key.
    void operator()(BIGNUM* b) const { BN_clear_free(b); }
};
using BnPtr = std::unique_ptr<BIGNUM, BnDeleter>;

// Reads the bytes as an unsigned big-endian number.
BnPtr Bn(std::span<const uint8_t> bytes) {
    BnPtr b(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
    if (!b) throw std::runtime_error(OpensslError("bad key number"));
    return b;
}

struct CtxDeleter {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
using CtxPtr = std::unique_ptr<EVP_PKEY_CTX, CtxDeleter>;

// SHA-1 serves as both the OAEP digest and the MGF1 digest, and the peer must use the same pair.
// The padding takes 2 * 20 + 2 = 42 bytes, so a 2048-bit key (256 bytes) encrypts at most 214
// bytes at once.
void SetOaep(EVP_PKEY_CTX* ctx) {
    if (EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) <= 0 ||
        EVP_PKEY_CTX_set_rsa_oaep_md(ctx, EVP_sha1()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, EVP_sha1()) <= 0)
        throw std::runtime_error(OpensslError("OAEP set-up failed"));
}

}  // namespace

RsaKey::~RsaKey() { EVP_PKEY_free(m_pkey); }

// Frees the key held so far and takes over the other's, whose pointer is nulled so that its
// destructor does not free the same key. Without the self check, the object would free the key it
// goes on holding.
RsaKey& RsaKey::operator=(RsaKey&& other) noexcept {
    if (this != &other) {
        EVP_PKEY_free(m_pkey);
        m_pkey = other.m_pkey;
        m_private = other.m_private;
        other.m_pkey = nullptr;
    }
    return *this;
}

// Takes ownership of pkey and frees the previous key.
void RsaKey::Reset(EVP_PKEY* pkey, bool hasPrivate) {
    EVP_PKEY_free(m_pkey);
    m_pkey = pkey;
    m_private = hasPrivate;
}

// Builds a public key from n and e, or a key pair when d is given too. An empty span means the
// number is absent.
RsaKey RsaKey::FromNumbers(std::span<const uint8_t> n, std::span<const uint8_t> e, std::span<const uint8_t> d,
                           std::span<const uint8_t> p, std::span<const uint8_t> q,
                           std::span<const uint8_t> dp, std::span<const uint8_t> dq,
                           std::span<const uint8_t> qinv) {
    if (n.empty() || e.empty()) throw std::runtime_error("RSA key needs a modulus and an exponent");
    std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> bld(OSSL_PARAM_BLD_new(),
                                                                        OSSL_PARAM_BLD_free);
    // The builder stores just pointers to the numbers, so they must live until
    // OSSL_PARAM_BLD_to_param has copied them.
    std::vector<BnPtr> keep;
    auto push = [&](const char* name, std::span<const uint8_t> v) {
        keep.push_back(Bn(v));
        if (!OSSL_PARAM_BLD_push_BN(bld.get(), name, keep.back().get()))
            throw std::runtime_error(OpensslError("RSA parameter refused"));
    };
    push(OSSL_PKEY_PARAM_RSA_N, n);
    push(OSSL_PKEY_PARAM_RSA_E, e);
    // d alone decides whether the key is private; factors passed without it are ignored.
    const bool priv = !d.empty();
    if (priv) {
        push(OSSL_PKEY_PARAM_RSA_D, d);
        // The five CRT numbers go in together or not at all. If one is missing, the key is built
        // from n, e and d.
        if (!p.empty() && !q.empty() && !dp.empty() && !dq.empty() && !qinv.empty()) {
            push(OSSL_PKEY_PARAM_RSA_FACTOR1, p);
            push(OSSL_PKEY_PARAM_RSA_FACTOR2, q);
            push(OSSL_PKEY_PARAM_RSA_EXPONENT1, dp);
            push(OSSL_PKEY_PARAM_RSA_EXPONENT2, dq);
            push(OSSL_PKEY_PARAM_RSA_COEFFICIENT1, qinv);
        }
    }
    std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(OSSL_PARAM_BLD_to_param(bld.get()),
                                                                   OSSL_PARAM_free);
    CtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* pkey = nullptr;
    // The selection must match what was pushed: asking for a key pair covers the private numbers,
    // the other choice just n and e.
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0 ||
        EVP_PKEY_fromdata(ctx.get(), &pkey, priv ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, params.get()) <= 0)
        throw std::runtime_error(OpensslError("RSA key refused"));
    RsaKey key;
    key.Reset(pkey, priv);
    return key;
}

// Collects the Base64 numbers under an RSAKeyValue root. Missing elements are no error here: they
// leave an empty vector and an unset flag, for the callers to judge.
RsaXmlNumbers RsaExtention::ParseXml(std::string_view xmlString) {
    pugi::xml_document doc;
    auto res = doc.load_buffer(xmlString.data(), xmlString.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!res) throw std::runtime_error(std::string("XML key is not well-formed: ") + res.description());
    pugi::xml_node root = doc.document_element();
    // ParseOrWrongRoot compares this message word for word, so the two texts must change together.
    if (std::string_view(root.name()) != "RSAKeyValue") throw std::runtime_error("Invalid XML RSA key.");
    RsaXmlNumbers out;
    // Ties an element name to the vector and flag it fills, through member pointers, so one loop
    // handles all the numbers.
    struct Field {
        const char* name;
        std::vector<uint8_t> RsaXmlNumbers::*value;
        bool RsaXmlNumbers::*has;
    } fields[] = {
        {"Modulus", &RsaXmlNumbers::Modulus, &RsaXmlNumbers::hasModulus},
        {"Exponent", &RsaXmlNumbers::Exponent, &RsaXmlNumbers::hasExponent},
        {"P", &RsaXmlNumbers::P, &RsaXmlNumbers::hasP},
        {"Q", &RsaXmlNumbers::Q, &RsaXmlNumbers::hasQ},
        {"DP", &RsaXmlNumbers::DP, &RsaXmlNumbers::hasDP},
        {"DQ", &RsaXmlNumbers::DQ, &RsaXmlNumbers::hasDQ},
        {"InverseQ", &RsaXmlNumbers::InverseQ, &RsaXmlNumbers::hasInverseQ},
        {"D", &RsaXmlNumbers::D, &RsaXmlNumbers::hasD},
    };
    for (pugi::xml_node child : root.children()) {
        if (child.type() != pugi::node_element) continue;
        for (auto& f : fields) {
            // Names match exactly, including case, and unknown elements are skipped. If an element
            // occurs twice, the later one replaces the earlier.
            if (std::string_view(child.name()) != f.name) continue;
            auto bytes = Helper::Base64::Decode(child.text().get());
            if (!bytes)
                throw std::runtime_error(std::string("The ") + f.name + " value is not valid Base64.");
            out.*(f.value) = std::move(*bytes);
            out.*(f.has) = true;
        }
    }
    return out;
}

// A missing modulus or exponent surfaces as the exception from FromNumbers. rsa is assigned after
// the new key is complete, so a throw leaves it unchanged.
void RsaExtention::fromXmlString(RsaKey& rsa, std::string_view xmlString) {
    RsaXmlNumbers x = ParseXml(xmlString);
    rsa = RsaKey::FromNumbers(x.Modulus, x.Exponent, x.D, x.P, x.Q, x.DP, x.DQ, x.InverseQ);
}

namespace {
// The numbers of an XML key, or nullopt for a root element of another name.
std::optional<RsaXmlNumbers> ParseOrWrongRoot(std::string_view xml) {
    try {
        return RsaExtention::ParseXml(xml);
    } catch (const std::runtime_error& e) {
        // Other errors, such as malformed XML or bad Base64, pass on to the caller, so CheckIsPub
        // and CheckIsKey can throw as well as return false.
        if (std::string_view(e.what()) == "Invalid XML RSA key.") return std::nullopt;
        throw;
    }
}

// One OAEP operation; throws on failure.
void OaepTransform(const RsaKey& key, bool encrypt, std::span<const uint8_t> in, std::vector<uint8_t>& out) {
    if (key.Empty() || (!encrypt && !key.HasPrivate()))
        throw std::runtime_error("RSA decryption needs a private key");
    CtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.Get(), nullptr));
    // Both pointers follow the same flag, since a context set up for one direction cannot run the
    // other.
    auto init = encrypt ? EVP_PKEY_encrypt_init : EVP_PKEY_decrypt_init;
    auto run = encrypt ? EVP_PKEY_encrypt : EVP_PKEY_decrypt;
    if (!ctx || init(ctx.get()) <= 0) throw std::runtime_error(OpensslError("RSA set-up"));
    SetOaep(ctx.get());
    size_t outLen = 0;
    // The call with a null output asks for the buffer size, which is an upper bound. Decrypting a
    // 5-byte message under a 2048-bit key may reserve 256 bytes; the second call then sets outLen
    // to 5 and the last resize cuts the buffer.
    if (run(ctx.get(), nullptr, &outLen, in.data(), in.size()) <= 0)
        throw std::runtime_error(OpensslError(encrypt ? "RSA encrypt" : "RSA decrypt"));
    out.resize(outLen);
    if (run(ctx.get(), out.data(), &outLen, in.data(), in.size()) <= 0)
        throw std::runtime_error(OpensslError(encrypt ? "RSA encrypt" : "RSA decrypt"));
    out.resize(outLen);
}
}  // namespace

// Any private element disqualifies the key, so a full key pair is not taken for a public key.
// Presence is tested, not whether the numbers form a working key.
bool Rsa::CheckIsPub(std::string_view xml) {
    auto x = ParseOrWrongRoot(xml);
    return x && x->hasModulus && x->hasExponent && !x->hasD && !x->hasP && !x->hasQ && !x->hasDP &&
           !x->hasDQ && !x->hasInverseQ;
}

// Stricter than FromNumbers, which can do without the CRT numbers: a key with D but no DP passes
// neither this check nor CheckIsPub.
bool Rsa::CheckIsKey(std::string_view xml) {
    auto x = ParseOrWrongRoot(xml);
    return x && x->hasModulus && x->hasExponent && x->hasD && x->hasP && x->hasQ && x->hasDP && x->hasDQ &&
           x->hasInverseQ;
}

// Needs just the modulus and exponent, so the XML of a key pair works as well. On success the
// previous content of result is replaced.
bool Rsa::Encrypt(std::string_view xmlPublicKey, std::span<const uint8_t> EncryptString,
                  std::vector<uint8_t>& result) {
    try {
        RsaKey key;
        RsaExtention::fromXmlString(key, xmlPublicKey);
        OaepTransform(key, true, EncryptString, result);
        return true;
    } catch (const std::exception& e) {
        Helper::TransportLog::Exception(e);
        result.clear();
        return false;
    }
}

// For callers that keep a parsed key, which saves reading the XML for each message.
bool Rsa::Decrypt(const RsaKey& key, std::span<const uint8_t> DecryptString, std::vector<uint8_t>& result) {
    try {
        OaepTransform(key, false, DecryptString, result);
        return true;
    } catch (const std::exception& e) {
        Helper::TransportLog::Exception(e);
        result.clear();
        return false;
    }
}

bool Rsa::Decrypt(std::string_view xmlPrivateKey, std::span<const uint8_t> DecryptString,
                  std::vector<uint8_t>& result) {
    RsaKey key;
    // This try covers just the parsing; the overload called below catches and logs its own
    // failures, so each failure is logged once.
    try {
        RsaExtention::fromXmlString(key, xmlPrivateKey);
    } catch (const std::exception& e) {
        Helper::TransportLog::Exception(e);
        result.clear();
        return false;
    }
    return Decrypt(key, DecryptString, result);
}

}  // namespace Crypto
