#include "devtools/Noxum/Runtime/EvaluationSettings.hpp"

#include <arpa/inet.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "network/Helper/Socket.hpp"

namespace Qvn::Noxum {
namespace {

bool IsLoopback(const std::string& address) {
    in_addr v4{};
    if (::inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, address.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

bool IsIPv4(const std::string& address) {
    in_addr v4{};
    return ::inet_pton(AF_INET, address.c_str(), &v4) == 1;
}

bool IsPort(int port) { return port >= 0 && port <= 65535; }

}  // namespace

std::optional<std::string> EvaluationSettings::Check() const {
    Helper::IPEndPoint ep;
    if (!Helper::IPEndPoint::Parse(listenAddress, 0, ep))
        return "ListenAddress is not a literal address: \"" + listenAddress + "\"";
    if (!IsLoopback(listenAddress) && accessToken.empty())
        return "ListenAddress " + listenAddress + " is not loopback and no AccessToken is set";
    if (accessToken.find('\n') != std::string::npos) return "AccessToken holds a line break";
    if (!IsIPv4(discoveryGroup)) return "DiscoveryGroup is not an IPv4 address: \"" + discoveryGroup + "\"";
    if (!IsIPv4(discoveryInterface))
        return "DiscoveryInterface is not an IPv4 address: \"" + discoveryInterface + "\"";
    if (!IsPort(discoveryPort)) return "DiscoveryPort is outside 0..65535";
    if (!IsPort(discoveryReplyPort) || discoveryReplyPort == 0)
        return "DiscoveryReplyPort is outside 1..65535";
    return std::nullopt;
}

std::optional<std::string> EvaluationSettings::LoadFile(const std::string& path, EvaluationSettings& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot read \"" + path + "\"";
    nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return "\"" + path + "\" is not a JSON object";
    EvaluationSettings s;
    for (auto& item : j.items()) {
        // Named copies, not structured bindings: clang 14 cannot capture those in lambdas.
        const std::string& key = item.key();
        const nlohmann::json& value = item.value();
        auto text = [&](std::string& field) -> std::optional<std::string> {
            if (!value.is_string()) return key + " must be a string";
            field = value.get<std::string>();
            return std::nullopt;
        };
        auto number = [&](int& field) -> std::optional<std::string> {
            if (!value.is_number_integer()) return key + " must be an integer";
            auto n = value.get<int64_t>();
            if (n < 0 || n > 65535) return key + " is outside 0..65535";
            field = static_cast<int>(n);
            return std::nullopt;
        };
        std::optional<std::string> error;
        if (key == "ListenAddress") {
            error = text(s.listenAddress);
        } else if (key == "KeyPair") {
            error = text(s.keyPair);
        } else if (key == "AccessToken") {
            error = text(s.accessToken);
        } else if (key == "Discovery") {
            if (!value.is_boolean())
                error = key + " must be true or false";
            else
                s.discovery = value.get<bool>();
        } else if (key == "DiscoveryGroup") {
            error = text(s.discoveryGroup);
        } else if (key == "DiscoveryInterface") {
            error = text(s.discoveryInterface);
        } else if (key == "DiscoveryPort") {
            error = number(s.discoveryPort);
        } else if (key == "DiscoveryReplyPort") {
            error = number(s.discoveryReplyPort);
        } else {
            error = "unknown setting \"" + key + "\"";
        }
        if (error) return path + ": " + *error;
    }
    if (auto error = s.Check()) return path + ": " + *error;
    out = std::move(s);
    return std::nullopt;
}

}  // namespace Qvn::Noxum
