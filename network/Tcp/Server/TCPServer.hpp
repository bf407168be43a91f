#pragma once
// The listening side of the transport: accepts, runs the server side of the key
// exchange for each socket and gives each connection its own handler object.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "network/Common/IConnection.hpp"
#include "network/Crypto/Rsa.hpp"
#include "network/Helper/Socket.hpp"

namespace Net::Tcp::Server {

// The table of live connections, and the factory of their handler objects.
class TCPServerHandler : public Net::Common::IHandlerServer,
                         public std::enable_shared_from_this<TCPServerHandler> {
public:
    using MakeConn = std::function<std::shared_ptr<Net::Common::IConnection>(
        std::shared_ptr<Net::Common::IHandlerMessage>)>;
    // Given a callback that makes the connection for a handler object, creates the
    // handler object and returns the new connection.
    using HandleConnFunc = std::function<std::shared_ptr<Net::Common::IConnection>(const MakeConn&)>;

    static std::shared_ptr<TCPServerHandler> Create() { return std::make_shared<TCPServerHandler>(); }

    // A handler that makes a new T (default-constructed) for every connection.
    template <class T>
    static std::shared_ptr<TCPServerHandler> H() {
        auto h = Create();
        h->m_HandleConnFunc = &HandleConnFunction<T>;
        return h;
    }
    template <class T>
    static std::shared_ptr<Net::Common::IConnection> HandleConnFunction(const MakeConn& newFunc) {
        return newFunc(std::make_shared<T>());
    }
    void SetHandleConnFunc(HandleConnFunc f) { m_HandleConnFunc = std::move(f); }

    void Close() override;
    void Add(const std::shared_ptr<Net::Common::IConnection>& conn) override;
    void Remove(const std::shared_ptr<Net::Common::IConnection>& conn) override;
    std::shared_ptr<Net::Common::IHandlerMessage> HandleAcceptConnected(
        const Net::Common::NewConnFunc& newConnFunc) override;

    size_t Count() const;

private:
    std::atomic<bool> m_Closed{false};
    mutable std::mutex m_Lock;
    std::map<std::shared_ptr<Net::Common::IConnection>, std::shared_ptr<Net::Common::IHandlerMessage>>
        m_Connections;
    HandleConnFunc m_HandleConnFunc;
};

class TCPServer : public Net::Common::IServer, public std::enable_shared_from_this<TCPServer> {
public:
    static constexpr int DefaultBacklog = 1024;
    static constexpr uint8_t DefaultCCCFlag = 0xE0;

    // rsaKey empty: the DefaultRsaKey setting. The forms without an address listen on
    // the ListenAddress setting (127.0.0.1 unless configured). Throw "RasKey error "
    // for a key that is not a complete pair, and std::runtime_error for a bad address.
    template <class T>
    static std::shared_ptr<TCPServer> Create(int listenPort, const std::string& rsaKey = {}) {
        return Create(TCPServerHandler::H<T>(), listenPort, rsaKey);
    }
    template <class T>
    static std::shared_ptr<TCPServer> Create(const std::string& localIPAddress, int listenPort,
                                             const std::string& rsaKey = {}) {
        return Create(TCPServerHandler::H<T>(), localIPAddress, listenPort, rsaKey);
    }
    static std::shared_ptr<TCPServer> Create(std::shared_ptr<Net::Common::IHandlerServer> handler,
                                             int listenPort, const std::string& rsaKey = {});
    static std::shared_ptr<TCPServer> Create(std::shared_ptr<Net::Common::IHandlerServer> handler,
                                             const std::string& localIPAddress, int listenPort,
                                             const std::string& rsaKey = {});
    static std::shared_ptr<TCPServer> Create(std::shared_ptr<Net::Common::IHandlerServer> handler,
                                             const Helper::IPEndPoint& localEP,
                                             const std::string& rsaKey = {});
    ~TCPServer() override;

    std::shared_ptr<Net::Common::IPack> Pack() const override;
    Helper::SocketPtr Socket() const { return m_Socket; }
    std::shared_ptr<Net::Common::IHandlerServer> Handler() const { return m_Handler; }
    bool Running() const { return m_Running.load(); }
    // The end point given; after Start with port 0, the port chosen by the system.
    Helper::IPEndPoint EndPoint() const;
    uint8_t CCCFlag() const { return m_CCCFlag.load(); }
    const std::string& RsaKey() const { return m_RsaKey; }

    // Refused (false, error logged) while running.
    bool SetPack(std::shared_ptr<Net::Common::IPack> pack);
    // Bind and listen failures throw std::runtime_error (Running stays true; Stop closes).
    void Start() { Start(DefaultBacklog, DefaultCCCFlag); }
    void Start(int backlog) { Start(backlog, DefaultCCCFlag); }
    void Start(int backlog, uint8_t cccFlag);
    void Stop();

private:
    TCPServer(std::shared_ptr<Net::Common::IHandlerServer> handler, const Helper::IPEndPoint& localEP,
              const std::string& rsaKey);
    void AcceptLoop(Helper::SocketPtr listener);
    void ProcessAccept(Helper::SocketPtr accepted);

    Helper::SocketPtr m_Socket;
    std::shared_ptr<Net::Common::IHandlerServer> m_Handler;
    std::atomic<uint8_t> m_CCCFlag{DefaultCCCFlag};
    std::atomic<bool> m_Running{false};
    mutable std::mutex m_Lock;  // m_Pack and m_EndPoint
    Helper::IPEndPoint m_EndPoint;
    std::shared_ptr<Net::Common::IPack> m_Pack;
    std::string m_RsaKey;
    std::shared_ptr<const Crypto::RsaKey> m_Key;
};

}  // namespace Net::Tcp::Server
