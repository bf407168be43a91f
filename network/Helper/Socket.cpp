#include "network/Helper/Socket.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/Text/StrictNumber.hpp"

namespace Helper {

bool IPEndPoint::Parse(const std::string& address, int port, IPEndPoint& out) {
    out = IPEndPoint{};
    if (port < 0 || port > 65535) return false;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&out.addr);
    if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(port));
        out.len = sizeof(sockaddr_in);
        return true;
    }
    std::string a = address;
    if (a.size() > 2 && a.front() == '[' && a.back() == ']') a = a.substr(1, a.size() - 2);
    // A zone ("%3") names the scope of a link-local address, numerically.
    uint32_t scope = 0;
    if (auto percent = a.find('%'); percent != std::string::npos) {
        auto zone = Engine::ParseStrictUInt32(std::string_view(a).substr(percent + 1));
        if (!zone) return false;
        scope = *zone;
        a.resize(percent);
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&out.addr);
    if (inet_pton(AF_INET6, a.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_scope_id = scope;
        v6->sin6_port = htons(static_cast<uint16_t>(port));
        out.len = sizeof(sockaddr_in6);
        return true;
    }
    out = IPEndPoint{};
    return false;
}

std::string IPEndPoint::Address() const {
    char buf[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&addr)->sin_addr, buf, sizeof buf);
    else if (addr.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&addr);
        inet_ntop(AF_INET6, &v6->sin6_addr, buf, sizeof buf);
        // The scope stays part of the text, as the runtime's address text keeps it.
        if (v6->sin6_scope_id != 0) return std::string(buf) + "%" + std::to_string(v6->sin6_scope_id);
    }
    return buf;
}

int IPEndPoint::Port() const {
    if (addr.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&addr)->sin_port);
    if (addr.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&addr)->sin6_port);
    return 0;
}

std::string IPEndPoint::ToString() const {
    if (addr.ss_family == AF_INET6) return "[" + Address() + "]:" + std::to_string(Port());
    return Address() + ":" + std::to_string(Port());
}

int SocketErrorFromErrno(int err) {
    switch (err) {
        case 0:
            return Success;
        case EINTR:
            return Interrupted;
        case EACCES:
        case EPERM:
            return AccessDenied;
        case EFAULT:
            return Fault;
        case EINVAL:
            return InvalidArgument;
        case EMFILE:
        case ENFILE:
            return TooManyOpenSockets;
#if EAGAIN != EWOULDBLOCK
        case EAGAIN:
#endif
        case EWOULDBLOCK:
            return WouldBlock;
        case EINPROGRESS:
            return InProgress;
        case EALREADY:
            return AlreadyInProgress;
        case ENOTSOCK:
        case EBADF:
            return NotSocket;
        case EMSGSIZE:
            return MessageSize;
        case EAFNOSUPPORT:
            return AddressFamilyNotSupported;
        case EADDRINUSE:
            return AddressAlreadyInUse;
        case EADDRNOTAVAIL:
            return AddressNotAvailable;
        case ENETDOWN:
            return NetworkDown;
        case ENETUNREACH:
            return NetworkUnreachable;
        case ENETRESET:
            return NetworkReset;
        case ECONNABORTED:
            return ConnectionAborted;
        case ECONNRESET:
        case EPIPE:
            return ConnectionReset;
        case ENOBUFS:
        case ENOMEM:
            return NoBufferSpaceAvailable;
        case EISCONN:
            return IsConnected;
        case ENOTCONN:
            return NotConnected;
        case ESHUTDOWN:
            return Shutdown;
        case ETIMEDOUT:
            return TimedOut;
        case ECONNREFUSED:
            return ConnectionRefused;
        case EHOSTDOWN:
            return HostDown;
        case EHOSTUNREACH:
            return HostUnreachable;
        default:
            return SocketErrorOther;
    }
}

const char* SocketErrorName(int code) {
    switch (code) {
        case Success:
            return "Success";
        case Interrupted:
            return "Interrupted";
        case AccessDenied:
            return "AccessDenied";
        case Fault:
            return "Fault";
        case InvalidArgument:
            return "InvalidArgument";
        case TooManyOpenSockets:
            return "TooManyOpenSockets";
        case WouldBlock:
            return "WouldBlock";
        case InProgress:
            return "InProgress";
        case AlreadyInProgress:
            return "AlreadyInProgress";
        case NotSocket:
            return "NotSocket";
        case MessageSize:
            return "MessageSize";
        case AddressFamilyNotSupported:
            return "AddressFamilyNotSupported";
        case AddressAlreadyInUse:
            return "AddressAlreadyInUse";
        case AddressNotAvailable:
            return "AddressNotAvailable";
        case NetworkDown:
            return "NetworkDown";
        case NetworkUnreachable:
            return "NetworkUnreachable";
        case NetworkReset:
            return "NetworkReset";
        case ConnectionAborted:
            return "ConnectionAborted";
        case ConnectionReset:
            return "ConnectionReset";
        case NoBufferSpaceAvailable:
            return "NoBufferSpaceAvailable";
        case IsConnected:
            return "IsConnected";
        case NotConnected:
            return "NotConnected";
        case Shutdown:
            return "Shutdown";
        case TimedOut:
            return "TimedOut";
        case ConnectionRefused:
            return "ConnectionRefused";
        case HostDown:
            return "HostDown";
        case HostUnreachable:
            return "HostUnreachable";
        case Disconnecting:
            return "Disconnecting";
        default:
            return "SocketError";
    }
}

Socket::~Socket() {
    if (m_fd >= 0) ::close(m_fd);
}

std::shared_ptr<Socket> Socket::Create(int family, bool noDelay) {
    int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) return nullptr;
    if (noDelay) {
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    return std::make_shared<Socket>(fd);
}

void Socket::Shutdown() {
    if (m_closed.exchange(true, std::memory_order_acq_rel)) return;
    ::shutdown(m_fd, SHUT_RDWR);
}

bool Socket::SetNonBlocking(bool on) {
    int flags = ::fcntl(m_fd, F_GETFL, 0);
    if (flags < 0) return false;
    flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return ::fcntl(m_fd, F_SETFL, flags) == 0;
}

bool Socket::SendAll(const uint8_t* data, size_t len, int& err, int flags) {
    err = Success;
    while (len > 0) {
        if (IsClosed()) {
            err = Helper::Shutdown;
            return false;
        }
        ssize_t n = ::send(m_fd, data, len, flags | MSG_NOSIGNAL);
        if (n > 0) {
            data += n;
            len -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The receive loop keeps the socket non-blocking; wait until it drains.
            pollfd p{m_fd, POLLOUT, 0};
            ::poll(&p, 1, 50);
            continue;
        }
        err = SocketErrorFromErrno(n < 0 ? errno : EPIPE);
        return false;
    }
    return true;
}

bool Socket::Connected() const {
    sockaddr_storage ss{};
    socklen_t l = sizeof ss;
    return !IsClosed() && ::getpeername(m_fd, reinterpret_cast<sockaddr*>(&ss), &l) == 0;
}

IPEndPoint Socket::RemoteEndPoint() const {
    IPEndPoint ep;
    ep.len = sizeof ep.addr;
    if (::getpeername(m_fd, reinterpret_cast<sockaddr*>(&ep.addr), &ep.len) != 0) ep = IPEndPoint{};
    return ep;
}

IPEndPoint Socket::LocalEndPoint() const {
    IPEndPoint ep;
    ep.len = sizeof ep.addr;
    if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&ep.addr), &ep.len) != 0) ep = IPEndPoint{};
    return ep;
}

}  // namespace Helper
