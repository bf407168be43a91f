#pragma once
// The transport's seams: a connection, its message handler, its packer, and the
// server side's connection table.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "network/Common/MemoryStream.hpp"
#include "network/Helper/Socket.hpp"

namespace Crypto {
class AesEncryptor;
class AesDecryptor;
}  // namespace Crypto

namespace Net::Common {

class IHandlerMessage;
class IPack;

class IConnection {
public:
    virtual ~IConnection() = default;
    // Closes once; later and concurrent calls do nothing.
    virtual void Close() = 0;
    virtual void Initialize() = 0;
    // Encodes len bytes from buffer + offset as one frame and queues it; callable from
    // any thread; does nothing unless Running.
    virtual void Send(const uint8_t* buffer, int offset, int len) = 0;
    void Send(std::span<const uint8_t> data) { Send(data.data(), 0, static_cast<int>(data.size())); }
    virtual std::shared_ptr<IHandlerMessage> Handler() const = 0;
    virtual bool Running() const = 0;
    virtual Helper::IPEndPoint EndPoint() const = 0;
    virtual std::shared_ptr<IPack> Pack() const = 0;
};

// Calls arrive in this order: HandleInitialize and HandleConnected(true) on the thread
// that finished the key exchange; Handle on the connection's receive thread, once per
// frame in arrival order; HandleDisconnected then HandleClose once, on the thread that
// closes. HandleConnected(false) then HandleClose is a failed connect attempt.
class IHandlerMessage {
public:
    virtual ~IHandlerMessage() = default;
    virtual void HandleInitialize(std::shared_ptr<IConnection> conn) = 0;
    virtual void HandleConnected(bool v) = 0;
    // msg holds exactly the decoded message from position 0; the handler owns it and
    // gives it back to MemoryStreamPool when done.
    virtual void Handle(PooledStreamPtr msg) = 0;
    virtual void HandleDisconnected() = 0;
    virtual void HandleClose() = 0;
};

class IPack {
public:
    virtual ~IPack() = default;
    // Writes one whole frame, 4-byte length prefix included, into the empty stream
    // output. Called under the connection's send lock, in wire order.
    virtual void Encode(const uint8_t* arr, MemoryStream& output, int offset, int size,
                        Crypto::AesEncryptor& encryptor, int sidx, uint8_t cccflag) = 0;
    // Decodes the frame body of size bytes at buffer + offset (after the length prefix)
    // into the empty stream output; throws on a bad frame.
    virtual void Decode(const uint8_t* buffer, MemoryStream& output, int offset, int size,
                        Crypto::AesDecryptor& decryptor, int ridx) = 0;
};

class IServer {
public:
    virtual ~IServer() = default;
    virtual std::shared_ptr<IPack> Pack() const = 0;
};

using CloseNotice = std::function<void(const std::shared_ptr<IConnection>&)>;
// Given a handler object and a close notice, makes the connection of an accepted,
// key-exchanged socket.
using NewConnFunc =
    std::function<std::shared_ptr<IConnection>(std::shared_ptr<IHandlerMessage> handler, CloseNotice close)>;

class IHandlerServer {
public:
    virtual ~IHandlerServer() = default;
    virtual void Close() = 0;
    virtual void Add(const std::shared_ptr<IConnection>& conn) = 0;
    virtual void Remove(const std::shared_ptr<IConnection>& conn) = 0;
    // Returns the new connection's handler, or nullptr when none was made.
    virtual std::shared_ptr<IHandlerMessage> HandleAcceptConnected(const NewConnFunc& newConnFunc) = 0;
};

}  // namespace Net::Common
