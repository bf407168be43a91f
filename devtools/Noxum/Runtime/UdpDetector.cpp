#include "devtools/Noxum/Runtime/UdpDetector.hpp"

#include "core/Runtime/Debug/DebugServices.hpp"

#if QVN_DEBUG_SERVICES
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "engine/Log.hpp"
#include "engine/Text/Format.hpp"
#endif

namespace Qvn::Noxum {

#if QVN_DEBUG_SERVICES

namespace {

constexpr size_t kMaxDatagram = 2048;

std::string ErrnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

std::unique_ptr<UdpDetector> UdpDetector::Create(const std::string& localAddress, int localPort,
                                                 int remotePort, const std::string& group,
                                                 std::string* error) {
    auto fail = [&](std::string text) -> std::unique_ptr<UdpDetector> {
        if (error) *error = std::move(text);
        return nullptr;
    };
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(localPort));
    if (::inet_pton(AF_INET, localAddress.c_str(), &local.sin_addr) != 1)
        return fail("not an IPv4 address: " + localAddress);
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(ErrnoText("socket"));
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        auto text = ErrnoText("bind");
        ::close(fd);
        return fail(text);
    }
    std::unique_ptr<UdpDetector> detector(new UdpDetector());
    detector->m_fd = fd;
    detector->m_remotePort = remotePort;
    sockaddr_in bound{};
    socklen_t len = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
    detector->m_localPort = ntohs(bound.sin_port);
    detector->m_localText = localAddress + ":" + std::to_string(detector->m_localPort);

    ip_mreq membership{};
    ::inet_pton(AF_INET, group.c_str(), &membership.imr_multiaddr);
    membership.imr_interface = local.sin_addr;
    if (::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) == 0) {
        Engine::Log::Info(Engine::Format("Udp detector joined multicast group: {0}", group));
    } else {
        Engine::Log::Warning("Udp detector cannot join multicast group " + group + " on " + localAddress +
                             ": " + std::strerror(errno));
    }
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    return detector;
}

UdpDetector::~UdpDetector() { Stop(); }

void UdpDetector::Start() {
    if (m_thread.joinable() || m_fd < 0) return;
    Engine::Log::Info(Engine::Format("Udp detector start: {0}", m_localText));
    m_thread = std::thread([this] { ReceiveLoop(); });
}

void UdpDetector::Stop() {
    m_cancel = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void UdpDetector::ReceiveLoop() {
    auto pause = [this] {
        // Sliced so that Stop does not wait the whole pause.
        for (int waited = 0; waited < PauseMs && !m_cancel; waited += 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    char buffer[kMaxDatagram];
    while (!m_cancel) {
        pollfd p{m_fd, POLLIN, 0};
        int ready = ::poll(&p, 1, 50);
        if (ready == 0) continue;
        if (ready < 0) {
            if (errno == EINTR) continue;
            Engine::Log::Error(ErrnoText("Udp detector receive failed"));
            pause();
            continue;
        }
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n = ::recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) {
            if (errno != EINTR && errno != EAGAIN)
                Engine::Log::Error(ErrnoText("Udp detector receive failed"));
            pause();
            continue;
        }
        char address[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &from.sin_addr, address, sizeof address);
        MessageReceived.RaiseGuarded(std::string(buffer, static_cast<size_t>(n)), std::string(address));
        pause();
    }
}

void UdpDetector::Send(const std::string& message, const std::string& ip, int port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    if (m_fd < 0 || ::inet_pton(AF_INET, ip.c_str(), &to.sin_addr) != 1) return;
    if (::sendto(m_fd, message.data(), message.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) {
        Engine::Log::Error(ErrnoText("Udp detector send failed"));
        return;
    }
    Engine::Log::Info("Send: " + message);
}

std::optional<std::string> UdpDetector::GetLocalIP() {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* list = nullptr;
    if (::getaddrinfo(host, nullptr, &hints, &list) != 0 || !list) return std::nullopt;
    std::optional<std::string> result;
    char address[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(list->ai_addr)->sin_addr, address,
                    sizeof address))
        result = address;
    ::freeaddrinfo(list);
    return result;
}

#else  // no debug services in this build: nothing listens

std::unique_ptr<UdpDetector> UdpDetector::Create(const std::string&, int, int, const std::string&,
                                                 std::string* error) {
    if (error) *error = "debug services are not built into this build";
    return nullptr;
}
UdpDetector::~UdpDetector() = default;
void UdpDetector::Start() {}
void UdpDetector::Stop() {}
void UdpDetector::Send(const std::string&, const std::string&, int) {}
std::optional<std::string> UdpDetector::GetLocalIP() { return std::nullopt; }
void UdpDetector::ReceiveLoop() {}

#endif

}  // namespace Qvn::Noxum
