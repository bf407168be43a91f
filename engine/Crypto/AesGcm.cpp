/*
 * Encrypts and authenticates strings through OpenSSL's EVP interface, with failures returned as
 * nullopt. Seal sizes one output buffer and has OpenSSL write nonce, ciphertext and tag straight
 * into it. Open finds the same parts by offset, once LooksSealed has confirmed that the length
 * allows it.
 */
#include "engine/Crypto/AesGcm.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace Engine::AesGcm {
namespace {

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const unsigned char* Bytes(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}
unsigned char* Bytes(std::string& text) { return reinterpret_cast<unsigned char*>(text.data()); }

}  // namespace

bool LooksSealed(std::string_view sealed, std::string_view prefix) {
    // The shortest match has an empty ciphertext, 28 bytes with an empty prefix. Open relies on
    // this bound: without it, its size subtraction could wrap.
    return sealed.size() >= prefix.size() + NonceBytes + TagBytes && sealed.starts_with(prefix);
}

std::optional<std::string> Seal(std::string_view key, std::string_view plain, std::string_view prefix,
                                std::string_view aad) {
    if (key.size() != KeyBytes) return std::nullopt;
    std::string out(prefix);
    // The pointers below point into this buffer, so it gets its final size first. A 4-byte prefix
    // and 10 bytes of plaintext give 42 bytes: nonce at 4, body at 16, tag at 26.
    out.resize(prefix.size() + NonceBytes + plain.size() + TagBytes);
    auto* nonce = Bytes(out) + prefix.size();
    auto* body = nonce + NonceBytes;
    if (RAND_bytes(nonce, static_cast<int>(NonceBytes)) != 1) return std::nullopt;
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int length = 0, tail = 0;
    // Order matters: the nonce length is set before the nonce, the aad goes in (with a null
    // output) before the text, and the tag can be read only after the final step.
    const bool ok =
        ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, NonceBytes, nullptr) == 1 &&
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, Bytes(key), nonce) == 1 &&
        (aad.empty() ||
         EVP_EncryptUpdate(ctx.get(), nullptr, &length, Bytes(aad), static_cast<int>(aad.size())) == 1) &&
        EVP_EncryptUpdate(ctx.get(), body, &length, Bytes(plain), static_cast<int>(plain.size())) == 1 &&
        EVP_EncryptFinal_ex(ctx.get(), body + length, &tail) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TagBytes, body + plain.size()) == 1;
    if (!ok) return std::nullopt;
    return out;
}

std::optional<std::string> Open(std::string_view key, std::string_view sealed, std::string_view prefix,
                                std::string_view aad) {
    if (key.size() != KeyBytes || !LooksSealed(sealed, prefix)) return std::nullopt;
    const auto* nonce = Bytes(sealed) + prefix.size();
    const auto* body = nonce + NonceBytes;
    const size_t size = sealed.size() - prefix.size() - NonceBytes - TagBytes;
    // Copied because the control call takes a non-const pointer.
    std::string tag(sealed.substr(sealed.size() - TagBytes));
    std::string plain(size, '\0');
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int length = 0, tail = 0;
    // The update step fills `plain` before anything is authenticated. Only the final step checks
    // the tag, so the tag must be set before it and `plain` must not leave here unless `ok` holds.
    const bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, NonceBytes, nullptr) == 1 &&
                    EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, Bytes(key), nonce) == 1 &&
                    (aad.empty() || EVP_DecryptUpdate(ctx.get(), nullptr, &length, Bytes(aad),
                                                      static_cast<int>(aad.size())) == 1) &&
                    EVP_DecryptUpdate(ctx.get(), Bytes(plain), &length, body, static_cast<int>(size)) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TagBytes, tag.data()) == 1 &&
                    EVP_DecryptFinal_ex(ctx.get(), Bytes(plain) + length, &tail) == 1;
    if (!ok) return std::nullopt;
    return plain;
}

std::optional<std::string> NewKey() {
    std::string key(KeyBytes, '\0');
    if (RAND_bytes(Bytes(key), static_cast<int>(KeyBytes)) != 1) return std::nullopt;
    return key;
}

}  // namespace Engine::AesGcm
