// The transport's settings file and the key texts it and the RSA utilities read (XML and
// PEM forms): a refusal with a reason or a key, never a crash. The first byte picks the
// reader; the rest is its text.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.hpp"
#include "network/Common/TransportSettings.hpp"
#include "network/Crypto/Rsa.hpp"
#include "network/Crypto/RsaPem.hpp"

namespace {

std::string g_settingsPath;

void SettingsFile(std::string_view text) {
    {
        std::ofstream out(g_settingsPath, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    auto error = Net::Common::TransportSettings::LoadFile(g_settingsPath);
    // Accepted values are the ones the setters accept.
    if (!error) {
        using Net::Common::TransportSettings;
        if (!TransportSettings::SetDefaultRsaPub(TransportSettings::DefaultRsaPub()) ||
            !TransportSettings::SetDefaultRsaKey(TransportSettings::DefaultRsaKey()) ||
            !TransportSettings::SetListenAddress(TransportSettings::ListenAddress()))
            __builtin_trap();
    }
    Net::Common::TransportSettings::ResetForTests();
}

void XmlKey(std::string_view text) {
    try {
        const bool pub = Crypto::Rsa::CheckIsPub(text);
        const bool pair = Crypto::Rsa::CheckIsKey(text);
        if (pub && pair) __builtin_trap();
        Crypto::RsaKey key;
        Crypto::RsaExtention::fromXmlString(key, text);
    } catch (const std::runtime_error&) {
    }
}

void PemKey(std::string_view text) {
    try {
        Qvn::Crypto::RSA_PEM pem = Qvn::Crypto::RSA_PEM::FromPEM(text);
        (void)pem.ToPEM_PKCS1(true);
        (void)pem.ToXML(false);
    } catch (const std::runtime_error&) {
    }
}

void UtilityXmlKey(std::string_view text) {
    // A private exponent without its factors starts a factor search bounded only by a
    // 3 s clock: it would measure the clock, not the reader.
    if (text.find("<D") != std::string_view::npos) return;
    try {
        Qvn::Crypto::RSA_PEM pem = Qvn::Crypto::RSA_PEM::FromXML(text);
        (void)pem.ToPEM_PKCS8(true);
    } catch (const std::runtime_error&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::QuietLog();
    g_settingsPath = FuzzSupport::ScratchFolder("transport") + "/transport.json";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 4) {
        case 0:
            SettingsFile(text);
            break;
        case 1:
            XmlKey(text);
            break;
        case 2:
            PemKey(text);
            break;
        default:
            UtilityXmlKey(text);
            break;
    }
    return 0;
}
