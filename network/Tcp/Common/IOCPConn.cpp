#include "network/Tcp/Common/IOCPConn.hpp"

#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "network/Helper/TransportLog.hpp"

namespace Net::Tcp::Common {

namespace {
// Pools and counters are never destroyed: detached transport threads may use them
// while the process exits.
struct Pools {
    std::mutex bufferLock;
    std::vector<std::vector<uint8_t>> buffers;
    std::mutex slotLock;
    std::vector<std::unique_ptr<ReceiveSlot>> slots;
    std::mutex threadLock;
    std::condition_variable threadsChanged;
    int liveThreads = 0;
};
Pools& P() {
    static auto* p = new Pools();
    return *p;
}
thread_local bool t_ReceiveThread = false;
}  // namespace

bool IOCPConn::OnReceiveThread() { return t_ReceiveThread; }

TransportThread::TransportThread(const char* name) {
    char shortName[16] = {};
    std::strncpy(shortName, name, sizeof shortName - 1);
    pthread_setname_np(pthread_self(), shortName);
}

TransportThread::~TransportThread() {
    auto& p = P();
    std::lock_guard lock(p.threadLock);
    --p.liveThreads;
    p.threadsChanged.notify_all();
}

int IOCPConn::LiveThreads() {
    auto& p = P();
    std::lock_guard lock(p.threadLock);
    return p.liveThreads;
}

bool IOCPConn::WaitForThreads(std::chrono::milliseconds timeout) {
    auto& p = P();
    std::unique_lock lock(p.threadLock);
    return p.threadsChanged.wait_for(lock, timeout, [&] { return p.liveThreads == 0; });
}

// Counted before the thread starts, so that a wait never misses a thread in its start-up.
void CountThreadStart() {
    auto& p = P();
    std::lock_guard lock(p.threadLock);
    ++p.liveThreads;
}

std::vector<uint8_t> BufferManager::Pop() {
    auto& p = P();
    {
        std::lock_guard lock(p.bufferLock);
        if (!p.buffers.empty()) {
            auto b = std::move(p.buffers.back());
            p.buffers.pop_back();
            return b;
        }
    }
    return std::vector<uint8_t>(BufferSize);
}

void BufferManager::Push(std::vector<uint8_t>&& buffer) {
    if (buffer.size() != BufferSize) return;
    auto& p = P();
    std::lock_guard lock(p.bufferLock);
    p.buffers.push_back(std::move(buffer));
}

void BufferManager::Alloc(ReceiveSlot& e) {
    e.buffer = Pop();
    e.SetWindow(0);
}

void BufferManager::Free(ReceiveSlot& e) {
    Push(std::move(e.buffer));
    // A buffer the pool did not take (one grown for a large frame) is freed here, not
    // kept as capacity of the pooled slot.
    std::vector<uint8_t>().swap(e.buffer);
    e.offset = e.count = 0;
}

size_t BufferManager::PooledCount() {
    auto& p = P();
    std::lock_guard lock(p.bufferLock);
    return p.buffers.size();
}

std::unique_ptr<ReceiveSlot> SocketAsyncEventArgsPool::Get() {
    std::unique_ptr<ReceiveSlot> e;
    auto& p = P();
    {
        std::lock_guard lock(p.slotLock);
        if (!p.slots.empty()) {
            e = std::move(p.slots.back());
            p.slots.pop_back();
        }
    }
    if (!e) e = std::make_unique<ReceiveSlot>();
    BufferManager::Alloc(*e);
    e->userToken.reset();
    return e;
}

void SocketAsyncEventArgsPool::Release(std::unique_ptr<ReceiveSlot> e) {
    if (!e) return;
    e->userToken.reset();
    e->lastError = Helper::Success;
    BufferManager::Free(*e);
    auto& p = P();
    std::lock_guard lock(p.slotLock);
    p.slots.push_back(std::move(e));
}

void IOCPConn::Start(const std::shared_ptr<IIOCP>& iocp) {
    auto e = SocketAsyncEventArgsPool::Get();
    e->userToken = iocp;
    iocp->IOCPInitialize(*e);
    CountThreadStart();
    std::thread(&IOCPConn::ReceiveThread, iocp, std::move(e)).detach();
}

void IOCPConn::Close(std::unique_ptr<ReceiveSlot> e) {
    std::shared_ptr<IIOCP> owner = e->userToken;
    SocketAsyncEventArgsPool::Release(std::move(e));
    if (!owner) return;
    try {
        owner->IOCPClose();
    } catch (const std::exception& ex) {
        Helper::TransportLog::Exception(ex);
    }
}

void IOCPConn::Close(const Helper::SocketPtr& sock) {
    if (sock) sock->Shutdown();
}

void IOCPConn::ReceiveThread(std::shared_ptr<IIOCP> iocp, std::unique_ptr<ReceiveSlot> e) {
    TransportThread counted("IOCPConn");
    t_ReceiveThread = true;
    try {
        Helper::SocketPtr sock = iocp->Socket();
        if (!sock || sock->IsClosed()) return;
        sock->SetNonBlocking(true);
        // Set when the last read left the socket empty: wait in poll before the next.
        // poll is the only wait, so data is read the moment it arrives.
        bool drained = true;
        for (;;) {
            sock = iocp->Socket();
            // The owner let go of its socket (closed): end quietly.
            if (!sock || sock->IsClosed() || e->lastError != Helper::Success) return;
            if (drained) {
                pollfd pfd{sock->Fd(), POLLIN, 0};
                int ready = ::poll(&pfd, 1, PollMicroseconds / 1000);
                if (sock->IsClosed()) return;
                if (ready < 0 && errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                // Nothing yet: look at the owner again, then wait again.
                if (ready <= 0) continue;
            }
            // One read per pass: what came before a failure is handed on before the
            // failure is seen.
            ssize_t got = ::recv(sock->Fd(), e->buffer.data() + e->offset, e->count, 0);
            if (got > 0) {
                // A full window, or a large read (a stream of big frames), means more is
                // likely waiting: read again without a wait; a read that finds nothing
                // waits in poll as before.
                drained = static_cast<size_t>(got) < std::min(e->count, LargeReadBytes);
                if (!iocp->IOCPReceived(static_cast<size_t>(got), *e)) {
                    SocketAsyncEventArgsPool::Release(std::move(e));
                    return;
                }
                continue;
            }
            if (got < 0 && errno == EINTR) continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                drained = true;
                continue;
            }
            if (sock->IsClosed()) return;
            if (got == 0) {
                Helper::TransportLog::Info("IOCP: remote host shut down connection");
            } else {
                e->lastError = Helper::SocketErrorFromErrno(errno);
                Helper::TransportLog::Info(std::string("IOCP receive error: ") +
                                           Helper::SocketErrorName(e->lastError));
            }
            Close(std::move(e));
            return;
        }
    } catch (const std::exception& ex) {
        // A packer's or handler's failure, or a frame beyond the limit: close like a
        // socket failure so that the handler is told.
        Helper::TransportLog::Exception(ex);
        if (e) Close(std::move(e));
    }
}

}  // namespace Net::Tcp::Common
