// The shared sealing: the stored layout (prefix, nonce, ciphertext, tag) that files written
// by earlier versions use, checked against a published AES-256-GCM vector and against
// OpenSSL driven directly.

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>

#include "engine/Crypto/AesGcm.hpp"

namespace {

namespace Gcm = Engine::AesGcm;

// Consumes two digits per step, so "cea7" becomes the bytes 0xCE and 0xA7. An odd digit at the end
// is dropped, and an empty text gives an empty string.
std::string Unhex(std::string_view text) {
    std::string out;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
    return out;
}

// Opens prefix + nonce + ciphertext + tag with OpenSSL alone: what older versions read.
std::optional<std::string> ReferenceOpen(const std::string& key, const std::string& sealed, size_t prefix,
                                         const std::string& aad) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(sealed.data());
    // The subtraction is unsigned, so sealed must hold at least prefix, nonce and tag. The calling
    // test asserts the exact size first.
    const size_t size = sealed.size() - prefix - Gcm::NonceBytes - Gcm::TagBytes;
    // The tag is copied into a string of its own because the control call below takes a non-const
    // pointer.
    std::string plain(size, '\0'), tag = sealed.substr(sealed.size() - Gcm::TagBytes);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int length = 0;
    // The order matters: key and nonce first, then the associated data (null output), then the
    // ciphertext, and the tag before the final call, which does the comparison. No nonce length is
    // set, so OpenSSL's GCM default of 12 bytes applies.
    bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr,
                                 reinterpret_cast<const unsigned char*>(key.data()), bytes + prefix) == 1 &&
              EVP_DecryptUpdate(ctx, nullptr, &length, reinterpret_cast<const unsigned char*>(aad.data()),
                                static_cast<int>(aad.size())) == 1 &&
              EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.data()), &length,
                                bytes + prefix + Gcm::NonceBytes, static_cast<int>(size)) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, Gcm::TagBytes, tag.data()) == 1 &&
              EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(plain.data()) + length, &length) == 1;
    // Freed before the result is looked at, so both returns below release the context.
    EVP_CIPHER_CTX_free(ctx);
    // GCM writes plaintext before the tag has been checked, so on failure plain may be filled and
    // must not be returned.
    if (!ok) return std::nullopt;
    return plain;
}

TEST(AesGcm, OpensThePublishedVectorInTheStoredLayout) {
    // AES-256-GCM, zero key and nonce, one zero block (the GCM specification's test case 14).
    const std::string key(32, '\0');
    // 6 bytes of prefix, 12 of nonce, 16 of ciphertext and 16 of tag make 50. The nonce needs the
    // counted constructor because a literal would end at its first zero byte.
    const std::string sealed = "QVNPS1" + std::string(12, '\0') + Unhex("cea7403d4d606b6e074ec5d3baf39d18") +
                               Unhex("d0d1c8a799996bf0265b98b5d48ab919");
    EXPECT_EQ(Gcm::Open(key, sealed, "QVNPS1"), std::string(16, '\0'));
    EXPECT_EQ(Gcm::Open(key, sealed, "ZUT1"), std::nullopt) << "another format's magic";
    // Test case 13: nothing sealed, only the tag.
    EXPECT_EQ(Gcm::Open(key, std::string(12, '\0') + Unhex("530f8afbc74536b9a963b4f1c4cb738b")), "");
}

TEST(AesGcm, SealsInTheLayoutOlderVersionsRead) {
    const std::string key = Gcm::NewKey().value();
    struct Case {
        std::string prefix, aad, plain;
    };
    // The protected storage, the user table's credentials and the mail cache's files.
    for (const Case& c : {Case{"QVNPS1", "", "{\"a\":\"b\"}"}, Case{"ZUT1", "", "channel-token"},
                          Case{"\x01", "/box_1/mail_10", std::string("mail\0bytes", 10)}, Case{"", "", ""}}) {
        SCOPED_TRACE(c.prefix);
        const std::string sealed = Gcm::Seal(key, c.plain, c.prefix, c.aad).value();
        // Stops the test on a wrong size, because ReferenceOpen computes its lengths from it. The
        // mail case gives 1 + 12 + 10 + 16 = 39.
        ASSERT_EQ(sealed.size(), c.prefix.size() + 12 + c.plain.size() + 16);
        EXPECT_EQ(sealed.substr(0, c.prefix.size()), c.prefix);
        // ReferenceOpen receives the prefix as a length and not as associated data, so this holds
        // only while the tag does not cover the prefix.
        EXPECT_EQ(ReferenceOpen(key, sealed, c.prefix.size(), c.aad), c.plain);
        EXPECT_EQ(Gcm::Open(key, sealed, c.prefix, c.aad), c.plain);
        EXPECT_NE(Gcm::Seal(key, c.plain, c.prefix, c.aad), sealed) << "a fresh nonce each time";
    }
}

TEST(AesGcm, RefusesWhatDoesNotAuthenticate) {
    const std::string key = Gcm::NewKey().value(), other = Gcm::NewKey().value();
    const std::string sealed = Gcm::Seal(key, "secret", "\x01", "/box_1/mail_1").value();
    EXPECT_EQ(Gcm::Open(other, sealed, "\x01", "/box_1/mail_1"), std::nullopt) << "another key";
    EXPECT_EQ(Gcm::Open(key, sealed, "\x01", "/box_1/mail_2"), std::nullopt) << "moved to another place";
    std::string flipped = sealed;
    // The sealed text is 1 + 12 + 6 + 16 = 35 bytes, so index 17 falls in the ciphertext, which
    // occupies 13 to 18.
    flipped[flipped.size() / 2] ^= 1;
    EXPECT_EQ(Gcm::Open(key, flipped, "\x01", "/box_1/mail_1"), std::nullopt);
    // One byte below the minimum for a one-byte prefix, 1 + 12 + 16 = 29.
    EXPECT_EQ(Gcm::Open(key, sealed.substr(0, 28), "\x01", "/box_1/mail_1"), std::nullopt) << "too short";
    EXPECT_EQ(Gcm::Open(key.substr(1), sealed, "\x01", "/box_1/mail_1"), std::nullopt) << "a short key";
    EXPECT_EQ(Gcm::Seal(key.substr(1), "secret"), std::nullopt);
    // LooksSealed gets no key, so it can judge the shape but not whether the text authenticates.
    EXPECT_FALSE(Gcm::LooksSealed(sealed.substr(0, 28), "\x01"));
    EXPECT_TRUE(Gcm::LooksSealed(sealed, "\x01"));
}

}  // namespace
