#include "network/Helper/NetHelper.hpp"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "network/Helper/TransportLog.hpp"

namespace Helper {

uint32_t NetHelper::ToUInt32(const uint8_t* buffer, size_t offset) {
    const uint8_t* b = buffer + offset;
    uint32_t v = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    return GetTransferUInt(v);
}

std::array<uint8_t, 4> NetHelper::ToBytes(int32_t i) {
    uint32_t v = GetTransferUInt(static_cast<uint32_t>(i));
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

uint32_t NetHelper::GetTransferUInt(uint32_t value) {
    return NetBigEndian ? BytesReverser::ReverseBytes(value) : value;
}

uint32_t BytesReverser::ReverseBytes(uint32_t input) {
    return (input >> 24) | ((input >> 8) & 0xFF00u) | ((input << 8) & 0xFF0000u) | (input << 24);
}

namespace {
std::mutex g_resolverLock;
NetHelper::Resolver& CustomResolver() {
    static auto* r = new NetHelper::Resolver();
    return *r;
}

std::vector<IPEndPoint> DnsResolve(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &res);
    if (rc != 0) throw std::runtime_error("No such host is known: " + host + " (" + gai_strerror(rc) + ")");
    std::vector<IPEndPoint> out;
    for (addrinfo* a = res; a; a = a->ai_next) {
        if (a->ai_family != AF_INET && a->ai_family != AF_INET6) continue;
        IPEndPoint ep;
        std::memcpy(&ep.addr, a->ai_addr, a->ai_addrlen);
        ep.len = a->ai_addrlen;
        if (a->ai_family == AF_INET)
            reinterpret_cast<sockaddr_in*>(&ep.addr)->sin_port = htons(static_cast<uint16_t>(port));
        else
            reinterpret_cast<sockaddr_in6*>(&ep.addr)->sin6_port = htons(static_cast<uint16_t>(port));
        out.push_back(ep);
    }
    ::freeaddrinfo(res);
    return out;
}
}  // namespace

void NetHelper::SetResolverForTests(Resolver resolver) {
    std::lock_guard lock(g_resolverLock);
    CustomResolver() = std::move(resolver);
}

std::optional<IPEndPoint> NetHelper::ParseIpAddressV6(const std::string& address, int port) {
    IPEndPoint literal;
    if (IPEndPoint::Parse(address, port, literal)) return literal;
    Resolver custom;
    {
        std::lock_guard lock(g_resolverLock);
        custom = CustomResolver();
    }
    std::vector<IPEndPoint> found = custom ? custom(address, port) : DnsResolve(address, port);
    if (found.empty()) return std::nullopt;
    if (found.size() == 1) return found.front();
    for (int timeout : {500, 2000, 30000})
        for (const auto& ep : found)
            if (Reachable(ep, port, timeout)) return ep;
    return std::nullopt;
}

bool NetHelper::Reachable(const IPEndPoint& addr, int port, int timeoutMs) {
    auto start = std::chrono::steady_clock::now();
    bool result = false;
    IPEndPoint target = addr;
    if (target.Family() == AF_INET)
        reinterpret_cast<sockaddr_in*>(&target.addr)->sin_port = htons(static_cast<uint16_t>(port));
    else if (target.Family() == AF_INET6)
        reinterpret_cast<sockaddr_in6*>(&target.addr)->sin6_port = htons(static_cast<uint16_t>(port));
    try {
        auto sock = Socket::Create(target.Family(), false);
        if (!sock) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
        sock->SetNonBlocking(true);
        int rc = ::connect(sock->Fd(), reinterpret_cast<const sockaddr*>(&target.addr), target.len);
        if (rc == 0) {
            result = true;
        } else if (errno == EINPROGRESS) {
            pollfd p{sock->Fd(), POLLOUT, 0};
            if (::poll(&p, 1, timeoutMs) == 1) {
                int err = 0;
                socklen_t l = sizeof err;
                ::getsockopt(sock->Fd(), SOL_SOCKET, SO_ERROR, &err, &l);
                if (err != 0) throw std::runtime_error(std::string("connect: ") + std::strerror(err));
                result = true;
            }
        } else {
            throw std::runtime_error(std::string("connect: ") + std::strerror(errno));
        }
        sock->Shutdown();
    } catch (const std::exception& e) {
        TransportLog::Exception(e);
        result = false;
    }
    long long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    TransportLog::Info("Reachable : " + target.Address() + ":" + std::to_string(port) + " " +
                       (result ? "True" : "False") + " in " + std::to_string(ms) + "ms timeout " +
                       std::to_string(timeoutMs) + "ms");
    return result;
}

}  // namespace Helper
