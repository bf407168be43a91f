#include "network/Tcp/Common/TCPConnection.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "network/Helper/NetHelper.hpp"
#include "network/Helper/TransportLog.hpp"

namespace Net::Tcp::Common {

using Net::Common::MemoryStreamPool;
using Net::Common::PooledStreamPtr;

void CountThreadStart();  // IOCPConn.cpp

std::shared_ptr<TCPConnection> TCPConnection::Create(Helper::SocketPtr sock,
                                                     std::shared_ptr<Net::Common::IHandlerMessage> handler,
                                                     std::shared_ptr<Net::Common::IPack> pack,
                                                     Net::Common::CloseNotice close,
                                                     std::span<const uint8_t> kiv, uint8_t cccFlag) {
    return std::shared_ptr<TCPConnection>(new TCPConnection(std::move(sock), std::move(handler),
                                                            std::move(pack), std::move(close), kiv, cccFlag));
}

TCPConnection::TCPConnection(Helper::SocketPtr sock, std::shared_ptr<Net::Common::IHandlerMessage> handler,
                             std::shared_ptr<Net::Common::IPack> pack, Net::Common::CloseNotice close,
                             std::span<const uint8_t> kiv, uint8_t cccFlag)
    : m_Pack(std::move(pack)),
      m_CCCFlag(cccFlag),
      m_Handler(std::move(handler)),
      m_Socket(std::move(sock)),
      m_Close(std::move(close)),
      m_AesDecryptor(kiv, kiv),
      m_AesEncryptor(kiv, kiv) {
    if (m_Socket) m_EndPoint = m_Socket->RemoteEndPoint();
}

TCPConnection::~TCPConnection() = default;

std::shared_ptr<Net::Common::IHandlerMessage> TCPConnection::Handler() const {
    std::lock_guard lock(m_StateLock);
    return m_Handler;
}

Helper::SocketPtr TCPConnection::Socket() const {
    std::lock_guard lock(m_StateLock);
    return m_Socket;
}

void TCPConnection::Initialize() {
    std::shared_ptr<Net::Common::IHandlerMessage> handler;
    {
        std::lock_guard lock(m_StateLock);
        // Runs once; a connection closed before it started is never started.
        if (m_Initialized || m_Closed) return;
        m_Initialized = true;
        m_Running.store(true, std::memory_order_release);
        handler = m_Handler;
    }
    auto self = shared_from_this();
    if (handler) {
        handler->HandleInitialize(self);
        handler->HandleConnected(true);
    }
    IOCPConn::Start(self);
    CountThreadStart();
    std::thread([self] { self->SendThread(); }).detach();
}

void TCPConnection::Send(const uint8_t* buffer, int offset, int len) { AddToPool(buffer, offset, len); }

void TCPConnection::AddToPool(const uint8_t* buffer, int offset, int len) {
    try {
        PooledStreamPtr direct;
        bool full = false;
        {
            std::lock_guard lock(m_SendLock);
            if (!Running()) return;
            if (offset < 0 || len < 0 || (len > 0 && !buffer))
                throw std::invalid_argument("Send: bad buffer range");
            PooledStreamPtr ms = MemoryStreamPool::Get();
            m_Pack->Encode(buffer, *ms, offset, len, m_AesEncryptor, m_SendIdx, m_CCCFlag);
            m_SendIdx = (m_SendIdx + 1) % IndexModulus;
            std::lock_guard q(m_QueueLock);
            if (m_SendDataPool.empty() && !m_Writing && ms->Length() <= DirectWriteBytes) {
                // Nothing is queued or being written: this small frame goes out from the
                // caller's thread, without waking the send thread for it.
                m_Writing = true;
                direct = std::move(ms);
            } else {
                if (m_QueuedBytes == 0) m_LastProgress = std::chrono::steady_clock::now();
                m_QueuedBytes += ms->Length();
                m_SendDataPool.push_back(std::move(ms));
                full = MustWait();
            }
        }
        if (direct) {
            WriteDirect(std::move(direct));
            return;
        }
        // Outside the send lock: other senders need not wait for the wake-up call.
        m_QueueSignal.notify_one();
        // A receive thread never waits: a handler answering there while its peer does the
        // same would wait for reads that neither side makes.
        if (full && !IOCPConn::OnReceiveThread()) WaitForRoom();
    } catch (const std::exception& e) {
        Helper::TransportLog::Error(e.what());
        Close();
    }
}

void TCPConnection::WriteDirect(PooledStreamPtr ms) {
    // One write that never blocks: a full socket leaves the rest to the send thread, so
    // a handler that answers from the receive thread cannot stall its own reads.
    Helper::SocketPtr sock = Socket();
    const uint8_t* data = ms->GetBuffer();
    const size_t total = ms->Length();
    size_t done = 0;
    int err = Helper::Success;
    while (sock && done < total && !sock->IsClosed()) {
        ssize_t n = ::send(sock->Fd(), data + done, total - done, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        err = Helper::SocketErrorFromErrno(n < 0 ? errno : EPIPE);
        break;
    }
    if (!sock || sock->IsClosed()) err = Helper::NotConnected;
    if (err != Helper::Success) {
        MemoryStreamPool::Release(ms);
        {
            std::lock_guard q(m_QueueLock);
            m_Writing = false;
        }
        if (Running())
            Helper::TransportLog::Error(std::string("Send failed: ") + Helper::SocketErrorName(err));
        Close();
        return;
    }
    PooledStreamPtr rest;
    if (done < total) {
        rest = MemoryStreamPool::Get();
        rest->Write(data + done, total - done);
    }
    MemoryStreamPool::Release(ms);
    bool wake;
    {
        std::lock_guard q(m_QueueLock);
        // The unsent tail goes first: frames queued meanwhile follow it.
        if (rest) {
            if (m_QueuedBytes == 0) m_LastProgress = std::chrono::steady_clock::now();
            m_QueuedBytes += rest->Length();
            m_SendDataPool.push_front(std::move(rest));
        }
        m_Writing = false;
        wake = !m_SendDataPool.empty();
    }
    if (wake) m_QueueSignal.notify_one();
}

void TCPConnection::SendThread() {
    TransportThread counted("TCPConnection");
    auto self = shared_from_this();  // stays alive until this thread ends
    std::vector<PooledStreamPtr> frames;
    while (Running()) {
        {
            std::unique_lock q(m_QueueLock);
            // The wait ends at once when Close signals; the time-out is only a safety net.
            m_QueueSignal.wait_for(q, std::chrono::milliseconds(SendWaitMs),
                                   [&] { return (!m_SendDataPool.empty() && !m_Writing) || !Running(); });
            if (!Running() || m_SendDataPool.empty() || m_Writing) continue;
            // Everything queued meanwhile goes in one gathered write: a stream of frames
            // costs a call per socket buffer, not one per frame.
            size_t bytes = 0;
            while (!m_SendDataPool.empty() && frames.size() < MaxFramesPerWrite && bytes < MaxBytesPerWrite) {
                bytes += m_SendDataPool.front()->Length();
                frames.push_back(std::move(m_SendDataPool.front()));
                m_SendDataPool.pop_front();
            }
            m_Writing = true;
        }
        SendImpl(frames);
        for (auto& ms : frames) MemoryStreamPool::Release(ms);
        frames.clear();
        std::lock_guard q(m_QueueLock);
        m_Writing = false;
    }
    std::deque<PooledStreamPtr> rest;
    {
        std::lock_guard q(m_QueueLock);
        rest.swap(m_SendDataPool);
    }
    for (auto& ms : rest) MemoryStreamPool::Release(ms);
}

bool TCPConnection::SendImpl(const std::vector<PooledStreamPtr>& frames) {
    Helper::SocketPtr sock = Socket();
    int err = sock ? Helper::Success : Helper::NotConnected;
    // Whole frames, several per call: the bytes on the wire are the same as with small
    // slices, and slicing into 200-byte writes capped a connection far below the link's speed.
    iovec parts[MaxFramesPerWrite];
    size_t first = 0, skip = 0;  // the next byte to write: frame `first`, `skip` bytes in
    while (err == Helper::Success && first < frames.size()) {
        if (sock->IsClosed()) {
            err = Helper::Shutdown;
            break;
        }
        size_t count = 0;
        for (size_t i = first; i < frames.size() && count < MaxFramesPerWrite; ++i, ++count) {
            const size_t from = i == first ? skip : 0;
            parts[count].iov_base = frames[i]->GetBuffer() + from;
            parts[count].iov_len = frames[i]->Length() - from;
        }
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = count;
        ssize_t n = ::sendmsg(sock->Fd(), &message, MSG_NOSIGNAL);
        if (n > 0) {
            Written(static_cast<size_t>(n));
            size_t left = static_cast<size_t>(n);
            while (first < frames.size() && left >= frames[first]->Length() - skip) {
                left -= frames[first]->Length() - skip;
                ++first;
                skip = 0;
            }
            skip += left;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The receive loop keeps the socket non-blocking; wait until it drains.
            pollfd p{sock->Fd(), POLLOUT, 0};
            ::poll(&p, 1, 50);
            continue;
        }
        err = Helper::SocketErrorFromErrno(n < 0 ? errno : EPIPE);
    }
    if (err != Helper::Success) {
        if (Running())
            Helper::TransportLog::Error(std::string("Send failed: ") + Helper::SocketErrorName(err));
        Close();
        return false;
    }
    return true;
}

void TCPConnection::Written(size_t bytes) {
    {
        std::lock_guard q(m_QueueLock);
        m_QueuedBytes -= std::min(bytes, m_QueuedBytes);
        m_LastProgress = std::chrono::steady_clock::now();
        if (m_QueuedBytes > SendAheadBytes / 2) return;
        m_BackedOff = false;
        if (m_RoomWaiters == 0) return;
    }
    m_RoomSignal.notify_all();
}

void TCPConnection::WaitForRoom() {
    std::unique_lock q(m_QueueLock);
    if (!MustWait()) return;
    ++m_RoomWaiters;
    const bool room = m_RoomSignal.wait_for(q, std::chrono::milliseconds(SendAheadWaitMs), [&] {
        return m_QueuedBytes <= SendAheadBytes / 2 || !Running();
    });
    --m_RoomWaiters;
    if (!room) m_BackedOff = true;
}

bool TCPConnection::MustWait() const {
    if (m_QueuedBytes <= SendAheadBytes) return false;
    if (!m_BackedOff) return true;
    return m_QueuedBytes > SendAheadLimit &&
           std::chrono::steady_clock::now() - m_LastProgress < std::chrono::milliseconds(SendStallMs);
}

void TCPConnection::IOCPInitialize(ReceiveSlot& e) { e.SetWindow(0); }

bool TCPConnection::IOCPReceived(size_t len, ReceiveSlot& e) {
    if (e.userToken.get() != static_cast<IIOCP*>(this)) return false;
    SplitPack(len, e);
    return true;
}

void TCPConnection::SplitPack(size_t len, ReceiveSlot& e) {
    const bool filled = len == e.count;  // the read took the whole window: more may be waiting
    size_t b = e.offset + len;
    size_t p = 0;
    size_t need = 0;  // bytes of the incomplete frame at p, once its length field is in
    while (b - p >= 5) {
        uint32_t L = Helper::NetHelper::ToUInt32(e.buffer.data(), p);
        if (static_cast<int32_t>(L) < 0 || size_t(L) + 4 >= MaxBufferSize)
            throw std::runtime_error("Frame length " + std::to_string(L) + " is beyond the limit");
        if (b - p - 4 < L) {
            need = size_t(L) + 4;
            break;
        }
        PushPack(e.buffer.data(), p + 4, L);
        p += 4 + size_t(L);
    }
    const size_t have = b - p;
    if (p > 0 && have > 0) std::memmove(e.buffer.data(), e.buffer.data() + p, have);
    const size_t size = e.buffer.size();
    if (need > size) {
        // Grow with the bytes that arrived (at most twice what is held), never to what a
        // length field merely announces: a peer must send the bytes it wants kept.
        const size_t target = std::min(need, std::max(BufferManager::BufferSize, 2 * have));
        if (target > size) e.buffer.resize(target);
    } else if (filled && size < KeptBufferSize) {
        // A stream of frames fills each read: a larger window saves reads. The bytes that
        // filled this one arrived, so the growth stays within twice what came.
        e.buffer.resize(std::min(KeptBufferSize, 2 * size));
    } else if (size > KeptBufferSize && have <= BufferManager::BufferSize &&
               need <= BufferManager::BufferSize) {
        // A frame beyond what a stream keeps is done: back to a pooled buffer, the large
        // one is freed. Buffers up to KeptBufferSize stay, so a steady stream of mid-sized
        // frames does not grow and give back a buffer for every frame.
        std::vector<uint8_t> small = BufferManager::Pop();
        std::memcpy(small.data(), e.buffer.data(), have);
        e.buffer.swap(small);
    }
    e.SetWindow(have);
}

void TCPConnection::PushPack(const uint8_t* buffer, size_t offset, size_t size) {
    if (!Running()) return;
    PooledStreamPtr ms = MemoryStreamPool::Get();
    try {
        m_Pack->Decode(buffer, *ms, static_cast<int>(offset), static_cast<int>(size), m_AesDecryptor,
                       m_RecvIdx);
    } catch (...) {
        MemoryStreamPool::Release(ms);
        throw;
    }
    m_RecvIdx = (m_RecvIdx + 1) % IndexModulus;
    if (auto handler = Handler()) handler->Handle(std::move(ms));
}

void TCPConnection::Close() {
    Helper::SocketPtr sock;
    Net::Common::CloseNotice close;
    std::shared_ptr<Net::Common::IHandlerMessage> handler;
    bool wasInitialized;
    {
        std::lock_guard lock(m_StateLock);
        if (m_Closed) return;
        m_Closed = true;
        wasInitialized = m_Initialized;
        m_Running.store(false, std::memory_order_release);
        sock = std::move(m_Socket);
        m_Socket.reset();
        close = std::move(m_Close);
        m_Close = nullptr;
        handler = std::move(m_Handler);
        m_Handler.reset();
    }
    IOCPConn::Close(sock);
    {
        std::lock_guard q(m_QueueLock);  // pairs with the send thread's wait
    }
    m_QueueSignal.notify_all();
    m_RoomSignal.notify_all();
    auto self = shared_from_this();
    if (close) close(self);
    if (handler && wasInitialized) {
        handler->HandleDisconnected();
        handler->HandleClose();
    }
}

}  // namespace Net::Tcp::Common
