#include "network/Tcp/Client/TCPClient.hpp"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "network/Common/CPack.hpp"
#include "network/Common/TransportSettings.hpp"
#include "network/Crypto/Rsa.hpp"
#include "network/Helper/NetHelper.hpp"
#include "network/Helper/TransportLog.hpp"
#include "network/Tcp/Common/AesKeyIV.hpp"
#include "network/Tcp/Common/IOCPConn.hpp"
#include "network/Tcp/Common/TCPConnection.hpp"

namespace Net::Tcp::Common {
void CountThreadStart();  // IOCPConn.cpp
}

namespace Net::Tcp::Client {

using Helper::TransportLog::Error;
using Helper::TransportLog::Info;

void Semaphore::Release() {
    {
        std::lock_guard lock(m_lock);
        if (m_count < MaxCount) ++m_count;
    }
    m_cv.notify_all();
}

bool Semaphore::Wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_lock);
    if (!m_cv.wait_for(lock, timeout, [&] { return m_count > 0; })) return false;
    --m_count;
    return true;
}

int Semaphore::Count() const {
    std::lock_guard lock(m_lock);
    return m_count;
}

// One connect attempt.
struct TCPClient::SocketArgs {
    std::mutex lock;  // the fields below, and the watcher's wait
    std::condition_variable changed;
    Helper::SocketPtr socket;
    std::shared_ptr<Net::Common::IConnection> connection;
    std::shared_ptr<Semaphore> semaphore;
    bool isConnected = false;
    bool closed = false;
    // Fixed at creation.
    std::string rsaPub;
    uint8_t cccFlag = DefaultCCCFlag;
    Helper::IPEndPoint remote;

    Helper::SocketPtr Socket() {
        std::lock_guard l(lock);
        return socket;
    }
    bool Closed() {
        std::lock_guard l(lock);
        return closed;
    }

    void Close() {
        std::shared_ptr<Net::Common::IConnection> conn;
        std::shared_ptr<Semaphore> sem;
        Helper::SocketPtr sock;
        {
            std::lock_guard l(lock);
            isConnected = false;
            closed = true;
            conn = std::move(connection);
            connection.reset();
            sem = std::move(semaphore);
            semaphore.reset();
            sock = std::move(socket);
            socket.reset();
        }
        changed.notify_all();
        if (sem) sem->Release();
        if (conn) conn->Close();
        Net::Tcp::Common::IOCPConn::Close(sock);
    }
};

std::shared_ptr<TCPClient> TCPClient::Create(const std::shared_ptr<Net::Common::IHandlerMessage>& handler) {
    return std::shared_ptr<TCPClient>(new TCPClient(handler));
}

TCPClient::TCPClient(const std::shared_ptr<Net::Common::IHandlerMessage>& handler)
    : m_Handler(handler), m_Pack(std::make_shared<Net::Common::CPack>()) {}

TCPClient::~TCPClient() {
    std::shared_ptr<SocketArgs> args;
    {
        std::lock_guard lock(m_Lock);
        args = std::move(m_SocketArgs);
    }
    if (args) args->Close();
}

bool TCPClient::Running() const {
    std::lock_guard lock(m_Lock);
    return m_SocketArgs != nullptr;
}

Helper::IPEndPoint TCPClient::RemoteEndPoint() const {
    std::lock_guard lock(m_Lock);
    return m_RemoteEndPoint;
}

std::shared_ptr<Net::Common::IPack> TCPClient::Pack() const {
    std::lock_guard lock(m_Lock);
    return m_Pack;
}

std::string TCPClient::RsaPub() const {
    std::lock_guard lock(m_Lock);
    return m_RsaPub;
}

uint8_t TCPClient::CCCFlag() const {
    std::lock_guard lock(m_Lock);
    return m_CCCFlag;
}

bool TCPClient::HasConnection() const {
    std::lock_guard lock(m_Lock);
    if (!m_SocketArgs) return false;
    std::lock_guard l(m_SocketArgs->lock);
    return m_SocketArgs->connection != nullptr;
}

bool TCPClient::SetPack(std::shared_ptr<Net::Common::IPack> pack) {
    std::lock_guard lock(m_Lock);
    if (m_SocketArgs) {
        Error("Please set before connect.");
        return false;
    }
    if (pack) m_Pack = std::move(pack);
    return true;
}

bool TCPClient::IsCurrent(const std::shared_ptr<SocketArgs>& args) const {
    std::lock_guard lock(m_Lock);
    return args && m_SocketArgs == args;
}

void TCPClient::Close() {
    std::shared_ptr<SocketArgs> args;
    {
        std::lock_guard lock(m_Lock);
        args = std::move(m_SocketArgs);
        m_SocketArgs.reset();
    }
    // The connection's close tells the handler; never under m_Lock, so a handler may use
    // the client from any thread while it hears of the close.
    if (args) args->Close();
}

std::shared_ptr<Semaphore> TCPClient::Connect(const std::string& ip, int port, const std::string& pub,
                                              int timeout) {
    return Connect(ip, port, pub, true, DefaultCCCFlag, timeout);
}

std::shared_ptr<Semaphore> TCPClient::Connect(const std::string& ip, int port, const std::string& pub,
                                              bool async, uint8_t cccFlag, int timeout) {
    auto address = Helper::NetHelper::ParseIpAddressV6(ip, port);
    if (!address) throw std::runtime_error("Unknown address: " + ip);
    Close();
    std::string key = pub.empty() ? Net::Common::TransportSettings::DefaultRsaPub() : pub;
    if (key.empty() || !Crypto::Rsa::CheckIsPub(key)) throw std::runtime_error("RsaPub error ");

    auto sem = std::make_shared<Semaphore>();
    auto args = std::make_shared<SocketArgs>();
    args->rsaPub = key;
    args->cccFlag = cccFlag;
    args->remote = *address;
    args->semaphore = sem;
    {
        std::lock_guard lock(m_Lock);
        m_RsaPub = key;
        m_CCCFlag = cccFlag;
        m_RemoteEndPoint = *address;
        args->socket = Helper::Socket::Create(address->Family(), true);
        if (!args->socket) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
        m_SocketArgs = args;
    }
    Info("TCP client connecting " + address->Address() + ":" + std::to_string(address->Port()));

    Helper::SocketPtr sock = args->Socket();
    if (!async) {
        if (::connect(sock->Fd(), reinterpret_cast<const sockaddr*>(&address->addr), address->len) != 0) {
            int err = errno;
            Close();
            throw std::runtime_error(std::string("Connect failed: ") +
                                     Helper::SocketErrorName(Helper::SocketErrorFromErrno(err)));
        }
        Info("NetClient Connected");
        OnConnected(args);
        if (timeout > 0) {
            // Only the key exchange is left to watch.
            Net::Tcp::Common::CountThreadStart();
            std::thread(&TCPClient::ConnectWatch, shared_from_this(), args, timeout, -1).detach();
        }
        return sem;
    }
    sock->SetNonBlocking(true);
    int immediate = 0;
    if (::connect(sock->Fd(), reinterpret_cast<const sockaddr*>(&address->addr), address->len) != 0 &&
        errno != EINPROGRESS)
        immediate = errno;
    Net::Tcp::Common::CountThreadStart();
    std::thread(&TCPClient::ConnectWatch, shared_from_this(), args, timeout, immediate).detach();
    return sem;
}

// The connect's completion and the time-out watcher in one thread: waits for the TCP
// connect (immediateError < 0: already done), then for the end of the key exchange,
// both within the time-out.
void TCPClient::ConnectWatch(std::shared_ptr<SocketArgs> args, int timeout, int immediateError) {
    Net::Tcp::Common::TransportThread counted("TCPClientConnect");
    using Clock = std::chrono::steady_clock;
    const bool limited = timeout > 0;
    const auto deadline = Clock::now() + std::chrono::seconds(limited ? timeout : 0);

    if (immediateError >= 0) {
        int err = immediateError;
        bool done = err != 0;
        Helper::SocketPtr sock = args->Socket();
        while (!done) {
            if (!sock || args->Closed()) break;  // superseded or closed: its completion only closes it
            int wait = 50;
            if (limited) {
                auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
                if (left <= 0) break;
                wait = static_cast<int>(std::min<long long>(left, 50));
            }
            pollfd p{sock->Fd(), POLLOUT, 0};
            if (::poll(&p, 1, wait) == 1) {
                socklen_t l = sizeof err;
                ::getsockopt(sock->Fd(), SOL_SOCKET, SO_ERROR, &err, &l);
                done = true;
            }
        }
        if (!done && !args->Closed() && IsCurrent(args)) {
            Info("BeginConnect TimeOut");
            err = ETIMEDOUT;
        }
        ConnectCallback(args, Helper::SocketErrorFromErrno(err));
    }
    if (!limited) return;
    {
        std::unique_lock l(args->lock);
        args->changed.wait_until(l, deadline, [&] { return args->isConnected || args->closed; });
        if (args->isConnected || args->closed) return;
    }
    if (!IsCurrent(args)) return;
    Info("BeginConnect TimeOut");
    FailAttempt(args);
}

void TCPClient::ConnectCallback(const std::shared_ptr<SocketArgs>& args, int socketError) {
    if (IsCurrent(args)) {
        try {
            Helper::SocketPtr sock = args->Socket();
            if (socketError != Helper::Success || !sock || !sock->Connected()) {
                int code = socketError != Helper::Success ? socketError : Helper::TimedOut;
                throw std::runtime_error("SocketException (" + std::to_string(code) +
                                         "): " + Helper::SocketErrorName(code));
            }
            OnConnected(args);
        } catch (const std::exception& e) {
            Error(std::string("ConnectCallback exception:  ") + e.what());
            Helper::TransportLog::Exception(e);
            FailAttempt(args);
        }
        return;
    }
    try {
        args->Close();
        Info("Close Last Connect");
    } catch (const std::exception& e) {
        Error(std::string("ConnectCallback timeout! exception: ") + e.what());
        Helper::TransportLog::Exception(e);
    }
}

void TCPClient::OnConnected(const std::shared_ptr<SocketArgs>& args) {
    std::shared_ptr<Semaphore> sem;
    {
        std::lock_guard l(args->lock);
        sem = args->semaphore;
    }
    if (sem) sem->Release();
    if (!IsCurrent(args)) return;
    std::vector<uint8_t> kc = Net::Tcp::Common::AesKeyIV::GenKeyIV();
    Helper::SocketPtr sock = args->Socket();
    Net::Tcp::Common::AesKeyIV::SendAesKeyIVRsa(sock, args->rsaPub, kc);
    if (!sock) return;
    std::weak_ptr<TCPClient> weak = weak_from_this();
    Net::Tcp::Common::AesKeyIVAes::Start(
        sock,
        [weak, args](std::vector<uint8_t> ks) {
            if (auto self = weak.lock()) self->KIVHandleConnected(args, std::move(ks));
        },
        [weak, args] {
            if (auto self = weak.lock())
                self->KIVHandleClose(args);
            else
                args->Close();
        },
        std::move(kc));
}

void TCPClient::KIVHandleConnected(const std::shared_ptr<SocketArgs>& args, std::vector<uint8_t> kiv) {
    std::shared_ptr<Net::Common::IConnection> conn;
    {
        std::lock_guard lock(m_Lock);
        if (m_SocketArgs != args) return;
        std::lock_guard l(args->lock);
        if (args->closed || !args->socket) return;
        std::weak_ptr<TCPClient> weak = weak_from_this();
        conn = Net::Tcp::Common::TCPConnection::Create(
            args->socket, m_Handler.lock(), m_Pack,
            [weak](const std::shared_ptr<Net::Common::IConnection>& c) {
                if (auto self = weak.lock()) self->ConnectionClose(c);
            },
            kiv, args->cccFlag);
        args->connection = conn;
        args->isConnected = true;
    }
    args->changed.notify_all();
    conn->Initialize();
}

void TCPClient::KIVHandleClose(const std::shared_ptr<SocketArgs>& args) {
    // The key exchange ended without a session key (a bad answer, or the server shut
    // the socket): a failed connect for the handler, not a silent stall.
    FailAttempt(args);
}

void TCPClient::FailAttempt(const std::shared_ptr<SocketArgs>& args) {
    bool current;
    {
        std::lock_guard lock(m_Lock);
        current = m_SocketArgs == args;
        if (current) m_SocketArgs.reset();
    }
    args->Close();
    if (!current) return;
    if (auto handler = m_Handler.lock()) {
        handler->HandleConnected(false);
        handler->HandleClose();
    }
}

void TCPClient::ConnectionClose(const std::shared_ptr<Net::Common::IConnection>& conn) {
    std::shared_ptr<SocketArgs> args;
    {
        std::lock_guard lock(m_Lock);
        if (!m_SocketArgs) return;
        std::lock_guard l(m_SocketArgs->lock);
        if (m_SocketArgs->connection == conn) args = std::move(m_SocketArgs);
    }
    if (args) args->Close();
}

}  // namespace Net::Tcp::Client
