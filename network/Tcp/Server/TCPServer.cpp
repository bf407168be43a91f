/*
 * Listens on a TCP end point from a detached thread and keeps the table of connections made from
 * the accepted sockets. Start binds and launches AcceptLoop, which passes each socket through
 * ProcessAccept to the key exchange along with the server's handler, packer, key and flag.
 * TCPServerHandler then builds the connection, puts it in its table and only then initializes it;
 * the connection's close callback takes it out again. An atomic flag on each class tells the
 * threads about a stop, while a mutex guards the table, the packer and the end point.
 */
#include "network/Tcp/Server/TCPServer.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#include "network/Common/CPack.hpp"
#include "network/Common/TransportSettings.hpp"
#include "network/Helper/TransportLog.hpp"
#include "network/Tcp/Common/AesKeyIV.hpp"
#include "network/Tcp/Common/IOCPConn.hpp"

namespace Net::Tcp::Common {
void CountThreadStart();  // IOCPConn.cpp
}

namespace Net::Tcp::Server {

using Net::Common::IConnection;

void TCPServerHandler::Close() {
    // Set before the lock is taken, so an Add that gets the lock after the table was emptied sees
    // it and closes its connection. The flag is never cleared: a closed table stays closed.
    m_Closed = true;
    std::vector<std::shared_ptr<IConnection>> list;
    {
        std::lock_guard lock(m_Lock);
        for (auto& [conn, handler] : m_Connections) list.push_back(conn);
        m_Connections.clear();
    }
    // Outside the lock: each close calls Remove.
    for (auto& conn : list) conn->Close();
}

void TCPServerHandler::Add(const std::shared_ptr<IConnection>& conn) {
    if (m_Closed) {
        conn->Close();
        return;
    }
    {
        // The flag is read again under the lock. If it is still false here, Close has yet to take
        // the lock and will find this entry in the table.
        std::lock_guard lock(m_Lock);
        if (!m_Closed) {
            m_Connections.emplace(conn, conn->Handler());
            return;
        }
    }
    conn->Close();  // Close ran between the check and the lock
}

void TCPServerHandler::Remove(const std::shared_ptr<IConnection>& conn) {
    std::lock_guard lock(m_Lock);
    m_Connections.erase(conn);
}

size_t TCPServerHandler::Count() const {
    std::lock_guard lock(m_Lock);
    return m_Connections.size();
}

// Runs the factory with a callback that makes the connection, then registers and starts the
// result. Returns the handler object, or null when the table is closed, no factory is set or the
// factory gave no connection.
std::shared_ptr<Net::Common::IHandlerMessage> TCPServerHandler::HandleAcceptConnected(
    const Net::Common::NewConnFunc& newConnFunc) {
    if (m_Closed || !m_HandleConnFunc) {
        // No handler object: the accepted socket is closed with the unused connection.
        if (auto conn = newConnFunc(nullptr, nullptr)) conn->Close();
        return nullptr;
    }
    // Weak, because the table holds the connections: a strong pointer in a connection's close
    // callback would make the two keep each other alive.
    std::weak_ptr<TCPServerHandler> weak = weak_from_this();
    // This lambda holds newConnFunc by reference, so the factory must call it before returning and
    // must not store it.
    auto conn = m_HandleConnFunc([&](std::shared_ptr<Net::Common::IHandlerMessage> h) {
        return newConnFunc(std::move(h), [weak](const std::shared_ptr<IConnection>& c) {
            if (auto self = weak.lock()) self->Remove(c);
        });
    });
    if (!conn) return nullptr;
    // Added before Initialize, so that a connection which closes as soon as it runs already has an
    // entry for Remove to erase.
    Add(conn);
    conn->Initialize();
    return conn->Handler();
}

std::shared_ptr<TCPServer> TCPServer::Create(std::shared_ptr<Net::Common::IHandlerServer> handler,
                                             int listenPort, const std::string& rsaKey) {
    return Create(std::move(handler), Net::Common::TransportSettings::ListenAddress(), listenPort, rsaKey);
}

std::shared_ptr<TCPServer> TCPServer::Create(std::shared_ptr<Net::Common::IHandlerServer> handler,
                                             const std::string& localIPAddress, int listenPort,
                                             const std::string& rsaKey) {
    Helper::IPEndPoint ep;
    if (!Helper::IPEndPoint::Parse(localIPAddress, listenPort, ep))
        throw std::runtime_error("Invalid listen address: " + localIPAddress);
    return Create(std::move(handler), ep, rsaKey);
}

std::shared_ptr<TCPServer> TCPServer::Create(std::shared_ptr<Net::Common::IHandlerServer> handler,
                                             const Helper::IPEndPoint& localEP, const std::string& rsaKey) {
    // The constructor is private, which rules out make_shared. The shared_ptr is required, as
    // Start calls shared_from_this.
    return std::shared_ptr<TCPServer>(new TCPServer(std::move(handler), localEP, rsaKey));
}

TCPServer::TCPServer(std::shared_ptr<Net::Common::IHandlerServer> handler, const Helper::IPEndPoint& localEP,
                     const std::string& rsaKey)
    : m_Handler(std::move(handler)), m_EndPoint(localEP), m_Pack(std::make_shared<Net::Common::CPack>()) {
    m_RsaKey = rsaKey.empty() ? Net::Common::TransportSettings::DefaultRsaKey() : rsaKey;
    // The key is checked and parsed before the socket is created, so a bad key throws without
    // opening one.
    if (m_RsaKey.empty() || !Crypto::Rsa::CheckIsKey(m_RsaKey)) throw std::runtime_error("RasKey error ");
    auto key = std::make_shared<Crypto::RsaKey>();
    Crypto::RsaExtention::fromXmlString(*key, m_RsaKey);
    m_Key = std::move(key);
    m_Socket = Helper::Socket::Create(m_EndPoint.Family(), false);
    if (!m_Socket) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
}

// The accept thread holds a shared_ptr to the server, so this does not run while AcceptLoop is
// still going.
TCPServer::~TCPServer() {
    if (m_Socket) m_Socket->Shutdown();
}

std::shared_ptr<Net::Common::IPack> TCPServer::Pack() const {
    std::lock_guard lock(m_Lock);
    return m_Pack;
}

Helper::IPEndPoint TCPServer::EndPoint() const {
    std::lock_guard lock(m_Lock);
    return m_EndPoint;
}

bool TCPServer::SetPack(std::shared_ptr<Net::Common::IPack> pack) {
    if (Running()) {
        Helper::TransportLog::Error("Please set before start.");
        return false;
    }
    std::lock_guard lock(m_Lock);
    // A null pack leaves the current one in place and still returns true.
    if (pack) m_Pack = std::move(pack);
    return true;
}

void TCPServer::Start(int backlog, uint8_t cccFlag) {
    // The exchange lets one caller through; a Start on a running server does nothing.
    if (m_Running.exchange(true)) return;
    m_CCCFlag = cccFlag;
    Helper::IPEndPoint ep = EndPoint();
    int one = 1;
    ::setsockopt(m_Socket->Fd(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(m_Socket->Fd(), reinterpret_cast<const sockaddr*>(&ep.addr), ep.len) != 0 ||
        ::listen(m_Socket->Fd(), backlog) != 0)
        throw std::runtime_error(std::string("TCP server cannot listen on ") + ep.ToString() + ": " +
                                 std::strerror(errno));
    // With port 0 the system picks the port at bind time. It is read back here so that EndPoint
    // and the log line below show the real one.
    if (ep.Port() == 0) {
        std::lock_guard lock(m_Lock);
        m_EndPoint = m_Socket->LocalEndPoint();
        ep = m_EndPoint;
    }
    Net::Tcp::Common::CountThreadStart();
    // The detached thread gets its own references to the server and the listening socket, so both
    // outlive a caller that drops the server.
    std::thread(&TCPServer::AcceptLoop, shared_from_this(), m_Socket).detach();
    Helper::TransportLog::Info("TCP server start " + ep.Address() + ":" + std::to_string(ep.Port()) +
                               ", backlog: " + std::to_string(backlog));
}

void TCPServer::AcceptLoop(Helper::SocketPtr listener) {
    Net::Tcp::Common::TransportThread counted("TCPServer");
    while (Running() && !listener->IsClosed()) {
        pollfd p{listener->Fd(), POLLIN, 0};
        // Waits at most 50 ms, so the loop looks at Running about twenty times a second even when
        // nobody connects.
        if (::poll(&p, 1, 50) != 1) continue;
        int fd = ::accept4(listener->Fd(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;  // a failed accept: go on accepting
        ProcessAccept(std::make_shared<Helper::Socket>(fd));
    }
}

void TCPServer::ProcessAccept(Helper::SocketPtr accepted) {
    // Stop may have run between the accept and this call; such a socket is shut down before any
    // key exchange.
    if (!Running()) {
        accepted->Shutdown();
        return;
    }
    // Turns off Nagle's algorithm, so small frames are not held back until earlier data is
    // acknowledged.
    int one = 1;
    ::setsockopt(accepted->Fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto peer = accepted->RemoteEndPoint();
    Helper::TransportLog::Info("NetServer ProcessAccept " + peer.Address() + ":" +
                               std::to_string(peer.Port()));
    Net::Tcp::Common::AesKeyIVRsa::Start(std::move(accepted), m_Handler, Pack(), m_Key, m_CCCFlag);
}

// Clears Running first so the accept loop ends, then closes the handler, then the listening
// socket. A second call, or one before Start, does nothing.
void TCPServer::Stop() {
    if (!m_Running.exchange(false)) return;
    if (m_Handler) m_Handler->Close();
    m_Socket->Shutdown();
}

}  // namespace Net::Tcp::Server
