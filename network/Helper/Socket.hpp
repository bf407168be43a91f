#pragma once
// A TCP socket shared by the threads that use it. Shutdown() ends every use at once;
// the descriptor itself is closed only when the last holder lets go, so no thread
// ever reads or writes a descriptor number that was reused.

#include <sys/socket.h>

#include <atomic>
#include <memory>
#include <string>

namespace Helper {

// A socket address of either family.
struct IPEndPoint {
    sockaddr_storage addr{};
    socklen_t len = 0;

    static bool Parse(const std::string& address, int port, IPEndPoint& out);  // literal addresses only
    int Family() const { return addr.ss_family; }
    std::string Address() const;
    int Port() const;
    std::string ToString() const;  // "1.2.3.4:5" or "[::1]:5"
    bool Valid() const { return len != 0; }
};

// Socket error codes in the numbering the transport reports.
enum SocketError : int {
    Success = 0,
    Interrupted = 10004,
    AccessDenied = 10013,
    Fault = 10014,
    InvalidArgument = 10022,
    TooManyOpenSockets = 10024,
    WouldBlock = 10035,
    InProgress = 10036,
    AlreadyInProgress = 10037,
    NotSocket = 10038,
    MessageSize = 10040,
    AddressFamilyNotSupported = 10047,
    AddressAlreadyInUse = 10048,
    AddressNotAvailable = 10049,
    NetworkDown = 10050,
    NetworkUnreachable = 10051,
    NetworkReset = 10052,
    ConnectionAborted = 10053,
    ConnectionReset = 10054,
    NoBufferSpaceAvailable = 10055,
    IsConnected = 10056,
    NotConnected = 10057,
    Shutdown = 10058,
    TimedOut = 10060,
    ConnectionRefused = 10061,
    HostDown = 10064,
    HostUnreachable = 10065,
    Disconnecting = 10101,
    SocketErrorOther = -1,
};

int SocketErrorFromErrno(int err);
const char* SocketErrorName(int code);

class Socket {
public:
    explicit Socket(int fd) : m_fd(fd) {}
    ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // A new TCP stream socket of the family, or nullptr (errno set).
    static std::shared_ptr<Socket> Create(int family, bool noDelay);

    int Fd() const { return m_fd; }
    bool IsClosed() const { return m_closed.load(std::memory_order_acquire); }
    // Shuts both directions down and marks the socket closed; errors are ignored.
    void Shutdown();
    bool SetNonBlocking(bool on);
    // Writes all bytes (waiting while the socket is full); returns false with the
    // socket error code in err on failure. flags go to send(2).
    bool SendAll(const uint8_t* data, size_t len, int& err, int flags = 0);
    // Connected to a peer right now (getpeername succeeds).
    bool Connected() const;
    IPEndPoint RemoteEndPoint() const;
    IPEndPoint LocalEndPoint() const;

private:
    int m_fd;
    std::atomic<bool> m_closed{false};
};

using SocketPtr = std::shared_ptr<Socket>;

}  // namespace Helper
