#pragma once
// Answers consoles that look for devices on the network: a UDP socket bound to a local
// address and port, member of a multicast group, broadcast enabled. Each received datagram is
// handed to MessageReceived on the detector's own thread; the detector pauses 200 ms after each
// datagram and each receive failure, so it handles at most about five a second.
//
// Rules: Start runs the receive loop on a thread of its own; Stop (also the destructor)
// requests cancellation, closes the socket and joins the thread, so no MessageReceived handler
// runs after Stop returns. Send may be called from any thread, handlers included.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "engine/Event.hpp"

namespace Qvn::Noxum {

class UdpDetector {
public:
    static constexpr const char* GroupCastAddress = "238.255.255.255";
    static constexpr int PauseMs = 200;

    // Binds localAddress:localPort (0: a free port), joins group on that interface and enables
    // broadcast. Returns nullptr with *error set when the socket cannot be bound; a group that
    // cannot be joined (an interface without multicast) is logged and unicast still works.
    static std::unique_ptr<UdpDetector> Create(const std::string& localAddress, int localPort, int remotePort,
                                               const std::string& group, std::string* error);
    ~UdpDetector();
    UdpDetector(const UdpDetector&) = delete;
    UdpDetector& operator=(const UdpDetector&) = delete;

    void Start();
    void Stop();
    // One datagram with the UTF-8 bytes of message to ip:port, then the log "Send: " + message.
    void Send(const std::string& message, const std::string& ip, int port);

    int LocalPort() const { return m_localPort; }
    int RemotePort() const { return m_remotePort; }

    // The first IPv4 address among the addresses of the host name, or none.
    static std::optional<std::string> GetLocalIP();

    // (text, source address) of each received datagram; raised on the detector's thread.
    Engine::Event<const std::string&, const std::string&> MessageReceived;

private:
    UdpDetector() = default;
    void ReceiveLoop();

    [[maybe_unused]] int m_fd = -1;  // unused in builds without debug services
    int m_localPort = 0;
    int m_remotePort = 0;
    std::string m_localText;
    std::atomic<bool> m_cancel{false};
    std::thread m_thread;
};

}  // namespace Qvn::Noxum
