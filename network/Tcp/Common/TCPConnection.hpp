#pragma once
// One established connection: a receive thread that splits the stream into
// length-prefixed frames and has the packer decode them, and a send thread that
// writes the frames the packer encoded under the send lock.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "network/Common/IConnection.hpp"
#include "network/Crypto/AesEncryptor.hpp"
#include "network/Tcp/Common/IOCPConn.hpp"

namespace Net::Tcp::Common {

class TCPConnection : public Net::Common::IConnection,
                      public IIOCP,
                      public std::enable_shared_from_this<TCPConnection> {
public:
    static constexpr int IndexModulus = 31;
    static constexpr size_t MaxBufferSize = size_t(1) << 30;
    static constexpr int SendWaitMs = 10000;
    // A receive buffer grown up to this size stays with its connection between frames.
    static constexpr size_t KeptBufferSize = 64 * 1024;
    // The send thread takes up to this many queued frames (and bytes) for one gathered write.
    static constexpr size_t MaxFramesPerWrite = 64;
    static constexpr size_t MaxBytesPerWrite = 1024 * 1024;
    // A frame up to this size, with nothing queued, is written from the sender's thread:
    // for a small frame waking the send thread costs more than the write. A larger one
    // goes to the send thread, which writes it while the sender encodes the next, and
    // frames that queue meanwhile go out in one gathered write.
    static constexpr size_t DirectWriteBytes = 4096;
    // Encoded frames not yet written beyond this many bytes hold a sender back until the
    // send thread has written them down to half as many: a sender faster than the socket
    // would queue without bound, and a frame encoded far ahead is cold in memory by the
    // time it is written.
    static constexpr size_t SendAheadBytes = 256 * 1024;
    // A sender waits at most this long. When that was not enough (a slow link), senders
    // wait no more until the queue is down to half, unless more than SendAheadLimit is
    // queued; and none waits once no byte went out for SendStallMs (a peer that stopped
    // reading). So neither holds a sender back on every call.
    static constexpr int SendAheadWaitMs = 5;
    static constexpr size_t SendAheadLimit = 16 * SendAheadBytes;
    static constexpr int SendStallMs = 50;

    // kiv: the 16-byte session key, used as key and as initial counter for each
    // direction's own keystream.
    static std::shared_ptr<TCPConnection> Create(Helper::SocketPtr sock,
                                                 std::shared_ptr<Net::Common::IHandlerMessage> handler,
                                                 std::shared_ptr<Net::Common::IPack> pack,
                                                 Net::Common::CloseNotice close, std::span<const uint8_t> kiv,
                                                 uint8_t cccFlag);
    ~TCPConnection() override;

    // IConnection
    void Close() override;
    void Initialize() override;
    using Net::Common::IConnection::Send;
    void Send(const uint8_t* buffer, int offset, int len) override;
    std::shared_ptr<Net::Common::IHandlerMessage> Handler() const override;
    bool Running() const override { return m_Running.load(std::memory_order_acquire); }
    Helper::IPEndPoint EndPoint() const override { return m_EndPoint; }
    std::shared_ptr<Net::Common::IPack> Pack() const override { return m_Pack; }

    // IIOCP
    Helper::SocketPtr Socket() const override;
    void IOCPInitialize(ReceiveSlot& e) override;
    bool IOCPReceived(size_t len, ReceiveSlot& e) override;
    void IOCPClose() override { Close(); }

    uint8_t CCCFlag() const { return m_CCCFlag; }

protected:
    TCPConnection(Helper::SocketPtr sock, std::shared_ptr<Net::Common::IHandlerMessage> handler,
                  std::shared_ptr<Net::Common::IPack> pack, Net::Common::CloseNotice close,
                  std::span<const uint8_t> kiv, uint8_t cccFlag);

private:
    void AddToPool(const uint8_t* buffer, int offset, int len);
    void SplitPack(size_t len, ReceiveSlot& e);
    void PushPack(const uint8_t* buffer, size_t offset, size_t size);
    void WriteDirect(Net::Common::PooledStreamPtr ms);
    void SendThread();
    // Writes the frames in order, as many as the socket takes per call; false (after
    // logging and closing) on a failure.
    bool SendImpl(const std::vector<Net::Common::PooledStreamPtr>& frames);
    // Queued frames' bytes went to the socket: wakes waiting senders once half is left.
    void Written(size_t bytes);
    void WaitForRoom();
    bool MustWait() const;  // under m_QueueLock

    std::shared_ptr<Net::Common::IPack> m_Pack;
    Helper::IPEndPoint m_EndPoint;
    const uint8_t m_CCCFlag;

    mutable std::mutex m_StateLock;  // guards the fields below that Close clears
    std::shared_ptr<Net::Common::IHandlerMessage> m_Handler;
    Helper::SocketPtr m_Socket;
    Net::Common::CloseNotice m_Close;

    std::atomic<bool> m_Running{false};
    bool m_Initialized = false;  // guarded by m_StateLock
    bool m_Closed = false;       // guarded by m_StateLock

    Crypto::AesDecryptor m_AesDecryptor;  // receive thread only
    int m_RecvIdx = 0;                    // receive thread only

    std::mutex m_SendLock;  // encoding, the send index and queueing
    Crypto::AesEncryptor m_AesEncryptor;
    int m_SendIdx = 0;
    std::mutex m_QueueLock;
    std::condition_variable m_QueueSignal;
    std::deque<Net::Common::PooledStreamPtr> m_SendDataPool;
    bool m_Writing = false;  // a frame is on its way to the socket; guarded by m_QueueLock
    // Guarded by m_QueueLock: bytes queued and not yet written, when bytes last went out
    // (or the queue filled from empty), senders waiting for room, and set after a wait
    // that ran out, until the queue is down to half.
    size_t m_QueuedBytes = 0;
    std::chrono::steady_clock::time_point m_LastProgress;
    int m_RoomWaiters = 0;
    bool m_BackedOff = false;
    std::condition_variable m_RoomSignal;
};

}  // namespace Net::Tcp::Common
