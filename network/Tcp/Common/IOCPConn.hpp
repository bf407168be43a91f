#pragma once
// The receive loop shared by connections and the key-exchange readers, with its
// pooled receive slots and 4096-byte buffers.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "network/Helper/Socket.hpp"

namespace Net::Tcp::Common {

class IIOCP;

// One receive slot: a buffer and a window in it that always runs to the buffer's end.
struct ReceiveSlot {
    std::vector<uint8_t> buffer;
    size_t offset = 0;
    size_t count = 0;
    std::shared_ptr<IIOCP> userToken;
    int lastError = Helper::Success;

    void SetWindow(size_t off) {
        offset = off;
        count = buffer.size() - off;
    }
};

// A user of the receive loop.
class IIOCP {
public:
    virtual ~IIOCP() = default;
    virtual Helper::SocketPtr Socket() const = 0;
    virtual void IOCPInitialize(ReceiveSlot& e) = 0;
    // len new bytes sit at the window's start; true to go on reading.
    virtual bool IOCPReceived(size_t len, ReceiveSlot& e) = 0;
    // The loop ends because of an error or the peer's shutdown.
    virtual void IOCPClose() = 0;
};

class BufferManager {
public:
    static constexpr size_t BufferSize = 4096;
    static std::vector<uint8_t> Pop();
    // Keeps only buffers of exactly BufferSize bytes (others are left to the caller).
    static void Push(std::vector<uint8_t>&& buffer);
    static void Alloc(ReceiveSlot& e);
    // Gives the slot's buffer back: to the pool, or freed when it has another size.
    static void Free(ReceiveSlot& e);
    static size_t PooledCount();
};

class SocketAsyncEventArgsPool {
public:
    static std::unique_ptr<ReceiveSlot> Get();
    static void Release(std::unique_ptr<ReceiveSlot> e);
};

class IOCPConn {
public:
    static constexpr int PollMicroseconds = 50000;
    static constexpr size_t LargeReadBytes = 16 * 1024;

    // Takes a slot, lets iocp set its first window and starts the receive thread.
    static void Start(const std::shared_ptr<IIOCP>& iocp);
    // Returns the slot to the pool, then tells its owner.
    static void Close(std::unique_ptr<ReceiveSlot> e);
    // Shuts the socket down both ways and closes it; a missing socket is ignored.
    static void Close(const Helper::SocketPtr& sock);

    // Transport threads (receive, send, connect, accept) now running, and a bounded
    // wait for all of them to end (tests, orderly exit).
    static int LiveThreads();
    static bool WaitForThreads(std::chrono::milliseconds timeout);
    // True on a receive loop's thread (where handlers run).
    static bool OnReceiveThread();

private:
    static void ReceiveThread(std::shared_ptr<IIOCP> iocp, std::unique_ptr<ReceiveSlot> e);
};

// Counts a transport thread for IOCPConn::LiveThreads while it lives, and names it.
class TransportThread {
public:
    explicit TransportThread(const char* name);
    ~TransportThread();
    TransportThread(const TransportThread&) = delete;
    TransportThread& operator=(const TransportThread&) = delete;
};

}  // namespace Net::Tcp::Common
