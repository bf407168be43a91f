/*
 * Makes an RSA key pair with OpenSSL, spells its numbers as base64 inside XML elements, and stores
 * the public form and the full pair in one JSON settings file. KeygenMain checks the options and
 * the target path before the key is generated, so those mistakes are reported at once. The file is
 * written atomically and then loaded back through TransportSettings before success is printed. A
 * bits value out of range gives exit code 2; an existing target or a failed key, write or load
 * gives 1.
 */
#include "apps/qvn-gameserver/KeyGen.hpp"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

#include "engine/CommandLine.hpp"
#include "engine/File/AtomicFile.hpp"
#include "engine/Text/Base64.hpp"
#include "network/Common/TransportSettings.hpp"

namespace QvnGameServer {

namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
// Wipes the number before freeing it, since private factors and exponents pass through Number too.
struct BnFree {
    void operator()(BIGNUM* b) const { BN_clear_free(b); }
};

// OpenSSL allocates the number because raw starts as null, and the unique_ptr then owns it. The
// bytes are big-endian without leading zeros: the exponent 65537 is 01 00 01, which encodes as
// AQAB. Throws when the key lacks the named number.
std::string Number(EVP_PKEY* key, const char* name) {
    BIGNUM* raw = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &raw) != 1)
        throw std::runtime_error(std::string("no RSA number ") + name);
    std::unique_ptr<BIGNUM, BnFree> bn(raw);
    std::vector<uint8_t> bytes(static_cast<size_t>(BN_num_bytes(bn.get())));
    BN_bn2bin(bn.get(), bytes.data());
    return Engine::Base64::Encode(bytes);
}

// Inserts the value without escaping, which suits base64: none of its characters is special in XML
// text.
std::string Element(const char* tag, const std::string& value) {
    return std::string("<") + tag + ">" + value + "</" + tag + ">";
}

}  // namespace

// Does not check bits itself; KeygenMain limits it to 1024 to 8192 before the cast to unsigned.
// Both results share the modulus and exponent, and the second adds the private numbers, so it must
// stay with the server.
XmlKeyPair MakeXmlKeyPair(int bits) {
    std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_RSA_gen(static_cast<unsigned>(bits)));
    if (!key) throw std::runtime_error("OpenSSL could not make an RSA key");
    const std::string modulus = Element("Modulus", Number(key.get(), OSSL_PKEY_PARAM_RSA_N));
    const std::string exponent = Element("Exponent", Number(key.get(), OSSL_PKEY_PARAM_RSA_E));
    XmlKeyPair out;
    out.publicKey = "<RSAKeyValue>" + modulus + exponent + "</RSAKeyValue>";
    out.pair = "<RSAKeyValue>" + modulus + exponent +
               Element("P", Number(key.get(), OSSL_PKEY_PARAM_RSA_FACTOR1)) +
               Element("Q", Number(key.get(), OSSL_PKEY_PARAM_RSA_FACTOR2)) +
               Element("DP", Number(key.get(), OSSL_PKEY_PARAM_RSA_EXPONENT1)) +
               Element("DQ", Number(key.get(), OSSL_PKEY_PARAM_RSA_EXPONENT2)) +
               Element("InverseQ", Number(key.get(), OSSL_PKEY_PARAM_RSA_COEFFICIENT1)) +
               Element("D", Number(key.get(), OSSL_PKEY_PARAM_RSA_D)) + "</RSAKeyValue>";
    return out;
}

int KeygenMain(int argc, char** argv) {
    Engine::CommandLine commandLine(
        "qvn-gameserver keygen",
        "Makes a fresh RSA key pair for the game server's key exchange and writes it as a transport\n"
        "settings file: DefaultRsaPub (the client's), DefaultRsaKey (the server's, readable by the\n"
        "owner only). An existing file is not replaced.");
    commandLine.Positional("settings file", "the transport settings file to write")
        .Option("bits", "N", "key size, 1024 to 8192 (default 2048)")
        .Option("listen", "ADDRESS", "ListenAddress of the file (default 127.0.0.1)");
    int exitCode = 0;
    // Shifting by one puts "keygen" where the program name normally stands, so the verb is not
    // taken for the settings file.
    auto args = commandLine.ParseMain(argc - 1, argv + 1, exitCode);
    if (!args) return exitCode;
    std::string error;
    int64_t bits = 2048;
    if (!args->Integer("bits", 1024, 8192, bits, error)) {
        std::fprintf(stderr, "qvn-gameserver keygen: %s\n%s\n", error.c_str(), commandLine.Usage().c_str());
        return 2;
    }
    const std::filesystem::path target = args->Positional(0);
    std::error_code ec;
    // symlink_status looks at the link itself, so a symbolic link whose target is missing also
    // counts as existing and is left alone.
    if (std::filesystem::exists(std::filesystem::symlink_status(target, ec))) {
        std::fprintf(stderr, "qvn-gameserver keygen: error: %s exists; not replaced\n", target.c_str());
        return 1;
    }
    XmlKeyPair pair;
    try {
        pair = MakeXmlKeyPair(static_cast<int>(bits));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qvn-gameserver keygen: error: %s\n", e.what());
        return 1;
    }
    // ordered_json keeps the keys in the order written here; the plain json type would sort them.
    const nlohmann::ordered_json settings = {{"DefaultRsaPub", pair.publicKey},
                                             {"DefaultRsaKey", pair.pair},
                                             {"ListenAddress", args->ValueOr("listen", "127.0.0.1")}};
    Engine::AtomicWriteOptions options;
    // Owner read and write only, because the file holds the private key.
    options.mode = 0600;
    if (auto writeError = Engine::WriteFileAtomic(target, settings.dump(2) + "\n", options);
        !writeError.empty()) {
        std::fprintf(stderr, "qvn-gameserver keygen: error: %s\n", writeError.c_str());
        return 1;
    }
    // What the server will load: refuse to report success for a file it cannot read.
    if (auto loadError = Net::Common::TransportSettings::LoadFile(target.string())) {
        // The file stays in place after this failure, so another run with the same path stops at
        // the check for an existing target.
        std::fprintf(stderr, "qvn-gameserver keygen: error: the written file does not load: %s\n",
                     loadError->c_str());
        return 1;
    }
    std::printf("qvn-gameserver keygen: wrote a %d-bit key pair to %s\n", static_cast<int>(bits),
                target.c_str());
    return 0;
}

}  // namespace QvnGameServer
