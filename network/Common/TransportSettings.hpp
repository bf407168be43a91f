#pragma once
// Deployment settings of the transport, read at run time from a JSON file (see
// network/settings/transport.json); no key is built into the code.
//   "DefaultRsaPub": the client's default server public key (XML form), default ""
//   "DefaultRsaKey": the server's default key pair (XML form), default ""
//   "ListenAddress": the server's default local address, default "127.0.0.1"
// The file named by the environment variable QVN_TRANSPORT_SETTINGS is loaded on
// first use, if set.

#include <optional>
#include <string>

namespace Net::Common {

class TransportSettings {
public:
    static constexpr const char* DefaultListenAddress = "127.0.0.1";

    // Loads and checks a settings file; returns an error text, or nullopt when every
    // value was accepted (nothing changes on an error).
    static std::optional<std::string> LoadFile(const std::string& path);

    static std::string DefaultRsaPub();
    static std::string DefaultRsaKey();
    static std::string ListenAddress();

    // Each setter checks its value: false (setting unchanged) for a value of the wrong
    // kind; an empty key is accepted and means "none".
    static bool SetDefaultRsaPub(const std::string& xmlPublicKey);
    static bool SetDefaultRsaKey(const std::string& xmlKeyPair);
    static bool SetListenAddress(const std::string& literalAddress);
    // Back to the built-in defaults (tests).
    static void ResetForTests();
};

}  // namespace Net::Common
