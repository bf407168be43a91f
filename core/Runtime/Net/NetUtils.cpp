/*
 * Resolves host names, picks device addresses and converts between bytes and text, all without
 * shared state. ParseIpAddressV6 and GetIPAddress both go through Resolve and leave the choice
 * among its results to a separate function that needs no network. Errors surface in different
 * ways: ParseIpAddressV6 logs and returns nullopt, GetIPAddress lets the exception out, and the
 * byte converters log a wrong base and return an empty result. The resolver calls can block the
 * calling thread.
 */
#include "core/Runtime/Net/NetUtils.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Application.hpp"
#include "engine/Text/Format.hpp"
#include "engine/Text/Hex.hpp"

namespace Qvn {

namespace {

// Every address of host in resolver order; throws with the resolver's text.
std::vector<Helper::IPEndPoint> Resolve(const std::string& host, int family) {
    addrinfo hints{};
    hints.ai_family = family;
    // Asking for one socket type makes getaddrinfo list an address once rather than once per type.
    // The null service in the call leaves the port at 0.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &res);
    if (rc != 0)
        throw std::runtime_error(std::string("No such host is known: ") + host + " (" + gai_strerror(rc) +
                                 ")");
    std::vector<Helper::IPEndPoint> out;
    for (addrinfo* p = res; p; p = p->ai_next) {
        if (p->ai_family != AF_INET && p->ai_family != AF_INET6) continue;
        Helper::IPEndPoint ep;
        std::memcpy(&ep.addr, p->ai_addr, p->ai_addrlen);
        ep.len = static_cast<socklen_t>(p->ai_addrlen);
        out.push_back(ep);
    }
    ::freeaddrinfo(res);
    return out;
}

void BaseWarning(int base) {
    if (auto* d = D::I())
        d->Warning(Engine::Format("NetUtils.ByteArray2LogString() error, n = {0}", base), __func__);
}

}  // namespace

// The result is overwritten on each pass until an IPv6 address stops the loop. For IPv4, IPv6,
// IPv6 that is the second entry; for two IPv4 entries it is the second as well, being the last. An
// empty list gives nullopt.
std::optional<Helper::IPEndPoint> NetUtils::PreferIpV6(const std::vector<Helper::IPEndPoint>& addresses) {
    std::optional<Helper::IPEndPoint> result;
    for (const auto& a : addresses) {
        result = a;
        if (a.Family() == AF_INET6) break;
    }
    return result;
}

std::optional<Helper::IPEndPoint> NetUtils::ParseIpAddressV6(const std::string& address) {
    Helper::IPEndPoint literal;
    // Tried first, so a literal address needs no resolver query.
    if (Helper::IPEndPoint::Parse(address, 0, literal)) return literal;
    try {
        return PreferIpV6(Resolve(address, AF_UNSPEC));
    } catch (const std::exception& e) {
        QVN_D_WARNING(e.what());
        return std::nullopt;
    }
}

// Compares only the beginning of the text, not real network ranges; a device whose addresses begin
// with "10." gives an empty result. Among several matches the first in the list wins.
std::string NetUtils::PickPrivateLooking(const std::vector<std::string>& ipv4Texts) {
    for (const auto& t : ipv4Texts)
        if (t.rfind("172.", 0) == 0 || t.rfind("192.", 0) == 0) return t;
    return {};
}

std::string NetUtils::GetIPAddress() {
    char host[256] = {};
    // One byte less than the zeroed buffer is offered, so the name stays terminated even if it is
    // cut to fit.
    if (::gethostname(host, sizeof host - 1) != 0) throw std::runtime_error("gethostname failed");
    std::vector<std::string> texts;
    for (const auto& ep : Resolve(host, AF_INET)) texts.push_back(ep.Address());
    return PickPrivateLooking(texts);
}

std::string NetUtils::GetMacAddress() {
    const std::string platform = Engine::Application::Platform();
    if (platform == "windows" || platform == "osx" || platform == "linux") return "GooglePC";
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return {};
    std::string result;
    for (ifaddrs* p = list; p && result.empty(); p = p->ifa_next) {
        // AF_PACKET entries carry the hardware address, while the other entries of the same
        // interface carry IP addresses. ifa_addr may be null for an interface without an address.
        if (!p->ifa_addr || p->ifa_addr->sa_family != AF_PACKET) continue;
        const auto* ll = reinterpret_cast<const sockaddr_ll*>(p->ifa_addr);
        // sll_addr has room for 8 bytes, so the reported length is capped to that; the usual 6
        // bytes give 12 digits. A length of 0 is skipped as well, because all_of is true for an
        // empty range.
        const int n = std::min<int>(ll->sll_halen, 8);
        // An all-zero address (the loopback's) names no hardware.
        if (std::all_of(ll->sll_addr, ll->sll_addr + n, [](unsigned char b) { return b == 0; })) continue;
        for (int i = 0; i < n; ++i) {
            Engine::Hex::AppendByte(result, ll->sll_addr[i], Engine::Hex::Case::Upper);
        }
        if (p->ifa_name && std::strcmp(p->ifa_name, "en0") == 0) break;
    }
    ::freeifaddrs(list);
    return result;
}

std::string NetUtils::GetMd5(const std::string& str) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // Sets len to 16 for MD5, which Encode turns into 32 digits.
    EVP_Digest(str.data(), str.size(), digest, &len, EVP_md5(), nullptr);
    return Engine::Hex::Encode(digest, len, Engine::Hex::Case::Upper);
}

// For the bytes 5 and 255, base 10 gives "[5, 255]" and base 2 gives "[00000101, 11111111]". A
// null pointer gives an empty string before the base is looked at, while a zero or negative len
// with valid data gives "[]".
std::string NetUtils::ByteArray2String(const uint8_t* data, int len, int toBase) {
    if (!data) return {};
    if (toBase != 2 && toBase != 10 && toBase != 16) {
        BaseWarning(toBase);
        return {};
    }
    std::string out = "[";
    for (int i = 0; i < std::max(len, 0); ++i) {
        if (i) out += ", ";
        const uint8_t b = data[i];
        if (toBase == 16) {
            Engine::Hex::AppendByte(out, b, Engine::Hex::Case::Upper);
        } else if (toBase == 10) {
            out += std::to_string(b);
        } else {
            for (int bit = 7; bit >= 0; --bit) out += ((b >> bit) & 1) ? '1' : '0';
        }
    }
    out += "]";
    return out;
}

// One value comes out for each part between commas, so "1,,2" gives 1, 0, 2, a trailing comma adds
// a 0, and an empty string gives a single 0.
std::vector<uint8_t> NetUtils::String2ByteArray(const std::string& str, int fromBase) {
    if (fromBase != 2 && fromBase != 10 && fromBase != 16) {
        BaseWarning(fromBase);
        return {};
    }
    std::vector<uint8_t> out;
    size_t start = 0;
    for (;;) {
        const size_t comma = str.find(',', start);
        std::string part = str.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const auto first = part.find_first_not_of(" \t\r\n\f\v");
        const auto last = part.find_last_not_of(" \t\r\n\f\v");
        // Trims white space at both ends; a part of white space alone becomes empty and so counts
        // as 0.
        part = first == std::string::npos ? std::string() : part.substr(first, last - first + 1);
        uint8_t value = 0;
        if (!part.empty()) {
            size_t used = 0;
            unsigned long v = 0;
            // stoul would accept a sign and turn "-1" into a huge unsigned value, so signed parts
            // are refused before it is called.
            bool ok = part[0] != '-' && part[0] != '+';
            if (ok) {
                try {
                    v = std::stoul(part, &used, fromBase);
                } catch (const std::exception&) {
                    ok = false;
                }
            }
            // Base 16 and 10 name one byte; base 2 is a 32-bit number whose low byte counts.
            const unsigned long limit = fromBase == 2 ? 0xFFFFFFFFul : 0xFFul;
            // stoul stops quietly at the first character it cannot use, so comparing used with the
            // length is what rejects "12x". In base 10, 256 throws, whereas in base 2 "100000001"
            // is 257 and passes, giving 1 from its low byte.
            if (!ok || used != part.size() || v > limit)
                throw std::invalid_argument("Could not parse '" + part + "' in base " +
                                            std::to_string(fromBase));
            value = static_cast<uint8_t>(v & 0xFF);
        }
        out.push_back(value);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

}  // namespace Qvn
