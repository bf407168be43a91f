#pragma once
// Settings of the remote evaluation service. Checked when set; each default is beside it.
//
// The service evaluates whatever a console sends, so it is closed by default: it listens on
// loopback, needs a key pair of its own (never the game's, never built in), and a setting that
// opens it to another address is accepted only together with an access token, which every
// console must then send as its first line. Discovery answers nobody unless switched on.
//
// A JSON file may hold them ("ListenAddress", "KeyPair", "AccessToken", "Discovery",
// "DiscoveryGroup", "DiscoveryInterface", "DiscoveryPort", "DiscoveryReplyPort"); unknown
// members are refused so that a misspelt setting is not silently ignored.

#include <optional>
#include <string>

namespace Qvn::Noxum {

struct EvaluationSettings {
    std::string listenAddress = "127.0.0.1";  // literal address the TCP server binds
    std::string keyPair;                      // RSA key pair, the transport's XML text form; required
    std::string accessToken;                  // required when listenAddress is not loopback
    bool discovery = false;                   // answer discovery datagrams at all
    std::string discoveryGroup = "238.255.255.255";
    std::string discoveryInterface = "127.0.0.1";  // address the UDP socket binds
    int discoveryPort = 11112;                     // 0: chosen by the system
    int discoveryReplyPort = 11111;

    // nullopt when every value is acceptable, otherwise the reason.
    std::optional<std::string> Check() const;
    // Reads and checks a file; the reason on failure (out is then unchanged).
    static std::optional<std::string> LoadFile(const std::string& path, EvaluationSettings& out);
};

}  // namespace Qvn::Noxum
