/*
 * Carries the game-server connection from connect to teardown and turns received frames into
 * message bodies for the main-thread queue. ConnectToServer starts an attempt on the TCP client;
 * the transport then calls the Handle methods, which update the stored connection and the
 * connecting flag at once but post listener events to the main loop. A received frame goes through
 * ApplyNetFlag, then to the observer and NetMsgMgr::AddMsg, where a full queue closes the
 * connection. Separate mutexes guard the connection, the inflate buffer and the observer. NetMgr
 * holds the single connector and runs the queue's pump.
 */
#include "core/Runtime/Net/NetConnector.hpp"

#include <zlib.h>

#include <cstring>
#include <stdexcept>

#include "common/Runtime/Debug/D.hpp"
#include "core/Runtime/Net/NetMsgMgr.hpp"
#include "core/Runtime/Net/QvnPack.hpp"
#include "engine/Application.hpp"
#include "engine/Backtrace.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/Text/Format.hpp"
#include "network/Common/TransportSettings.hpp"
#include "network/Helper/Socket.hpp"
#include "network/Tcp/Client/TCPClient.hpp"

namespace Qvn {

using Net::Common::MemoryStreamPool;
using Net::Common::PooledStreamPtr;

namespace {

// Guards LastAddress, which is shared by all connectors. Both are function-local statics, so they
// are built on first use, whatever the order of static initialisation.
std::mutex& LastAddressLock() {
    static std::mutex m;
    return m;
}
std::string& LastAddress() {
    static std::string s;
    return s;
}

// Inflates src (an RFC 1950 stream) into buf from offset 0; returns the inflated size.
// Throws std::runtime_error for damaged, cut or oversized data.
size_t Inflate(const uint8_t* src, size_t len, std::vector<uint8_t>& buf, size_t maxBody) {
    // Zero-initialising matters: inflateInit reads the allocator fields, and null there selects
    // zlib's default allocators.
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) throw std::runtime_error("inflateInit failed");
    // Frees the zlib state on every way out, including the throws below.
    struct End {
        z_stream* z;
        ~End() { inflateEnd(z); }
    } end{&zs};
    zs.next_in = const_cast<Bytef*>(src);
    zs.avail_in = static_cast<uInt>(len);
    size_t off = 0;
    for (;;) {
        // The output pointer is computed anew on each pass because a resize may have moved the
        // storage; off counts the bytes already written.
        zs.next_out = buf.data() + off;
        zs.avail_out = static_cast<uInt>(buf.size() - off);
        const int rc = inflate(&zs, Z_NO_FLUSH);
        off = buf.size() - zs.avail_out;
        // Z_BUF_ERROR only says that this call could make no progress, so it is left to the checks
        // below, which either grow the buffer or report cut data.
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
            throw std::runtime_error(zs.msg ? zs.msg : "inflate error " + std::to_string(rc));
        // A read that fills the buffer doubles it, also when it was the last one.
        if (off == buf.size()) {
            // With the default limit, a buffer of 524288 bytes doubles up to 536870912. The next
            // doubling would give 1073741824, above the limit of 1073741819, so the last step goes
            // to exactly maxBody instead.
            if (buf.size() * 2 <= maxBody) {
                buf.resize(buf.size() * 2);
            } else if (rc != Z_STREAM_END) {
                if (buf.size() >= maxBody)
                    throw std::runtime_error("inflated body exceeds " + std::to_string(maxBody) + " bytes");
                buf.resize(maxBody);
            }
        }
        if (rc == Z_STREAM_END) return off;
        // Room is left but no input, so another call could not get further. Without this throw, a
        // cut stream would loop for ever on Z_BUF_ERROR.
        if (zs.avail_in == 0 && off < buf.size())
            throw std::runtime_error("unexpected end of the compressed data");
    }
}

}  // namespace

// ---- NetConnector -----------------------------------------------------------------------

NetConnector::NetConnector(std::string name) : m_Name(std::move(name)), m_TempBuff(MAX_MSG_SIZE) {}

NetConnector::~NetConnector() = default;

std::shared_ptr<NetConnector> NetConnector::Create(const std::string& name) {
    // The constructor is private, so make_shared cannot be used. The connector has to be owned by
    // a shared_ptr before the client is set up, since its callbacks go through PostToMain, which
    // needs weak_from_this.
    auto c = std::shared_ptr<NetConnector>(new NetConnector(name));
    c->m_Client = Net::Tcp::Client::TCPClient::Create(c);
    c->m_Client->SetPack(std::make_shared<QvnPack>());
    return c;
}

std::string NetConnector::LastConnectAddress() {
    std::lock_guard lock(LastAddressLock());
    return LastAddress();
}

std::string NetConnector::PubKey() { return Net::Common::TransportSettings::DefaultRsaPub(); }

// Hands out a shared_ptr copied under the lock, so callers can use the connection without holding
// the lock and it stays alive even if another thread clears m_Connection meanwhile.
std::shared_ptr<Net::Common::IConnection> NetConnector::Connection() const {
    std::lock_guard lock(m_ConnectionLock);
    return m_Connection;
}

void NetConnector::SetConnection(std::shared_ptr<Net::Common::IConnection> conn) {
    std::lock_guard lock(m_ConnectionLock);
    m_Connection = std::move(conn);
}

// Tells whether a connection is stored, not whether it is running: HandleInitialize stores it,
// before HandleConnected has reported any result.
bool NetConnector::IsConnected() const { return Connection() != nullptr; }

size_t NetConnector::InflateBufferSize() const {
    std::lock_guard lock(m_InflateLock);
    return m_TempBuff.size();
}

// The posted closure holds a weak pointer, so a waiting action does not prolong the connector's
// life and is skipped once it is gone. While the action runs, the locked pointer keeps the
// connector alive.
void NetConnector::PostToMain(std::function<void(NetConnector&)> action) {
    std::weak_ptr<NetConnector> weak = weak_from_this();
    Engine::Loop::Post([weak, action = std::move(action)] {
        if (auto self = weak.lock()) action(*self);
    });
}

bool NetConnector::ConnectToServer(const std::string& address, int port) {
    // An established connection ends first, so that its end cannot clear the flag of
    // the attempt that follows.
    if (auto old = Connection()) old->Close();
    // Set before Connect, because a transport thread may report the result, and clear the flag,
    // before Connect returns.
    m_IsConnecting = true;
    try {
        m_Client->Connect(address, port, PubKey(), ConnectTimeoutSeconds);
        const std::string resolved = m_Client->RemoteEndPoint().Address();
        std::lock_guard lock(LastAddressLock());
        LastAddress() = resolved;
        return true;
    } catch (const std::exception& e) {
        m_IsConnecting = false;
        m_OnConnectResult.RaiseGuarded(Helper::NotConnected);
        if (auto* d = D::I())
            d->Warning(Engine::Format("发起服务器连接失败, Exception: {0}", std::string(e.what())), __func__);
        return false;
    }
}

void NetConnector::DisconnectFromServer() {
    std::shared_ptr<Net::Common::IConnection> conn;
    {
        std::lock_guard lock(m_ConnectionLock);
        // Taken out under the lock but closed after it is released: m_ConnectionLock is not
        // recursive, and HandleDisconnected and HandleClose take it too, so a callback made from
        // within Close would deadlock.
        conn = std::move(m_Connection);
        m_Connection.reset();
    }
    if (conn) conn->Close();
    // Reading and clearing in one step means that of two disconnects running at once, just one
    // sees the pending attempt and reports it.
    const bool wasConnecting = m_IsConnecting.exchange(false);
    if (!conn && wasConnecting) {
        // A disconnect wins over a connect still under way: end the attempt and report
        // it as failed rather than let it connect later.
        m_Client->Close();
        PostToMain([](NetConnector& self) { self.m_OnConnectResult.RaiseGuarded(Helper::NotConnected); });
    }
    QVN_D_LOG("[NetConnector] DisconnectFromServer");
    QVN_D_LOG("Socket 连接已断开");
}

// True means that the bytes were handed to the connection, not that they reached the server.
bool NetConnector::SendToServer(const uint8_t* msgData, int len) {
    auto conn = Connection();
    if (!conn) {
        D::Error("Failed to send message: server not connected.");
        return false;
    }
    conn->Send(msgData, 0, len);
    return true;
}

void NetConnector::RegisterConnectResult(std::function<void(int)> fun) {
    m_OnConnectResult.Add(std::move(fun));
}

void NetConnector::RegisterDisconnected(std::function<void(int)> fun) {
    m_OnDisconnected.Add(std::move(fun));
}

void NetConnector::HandleInitialize(std::shared_ptr<Net::Common::IConnection> conn) {
    SetConnection(std::move(conn));
}

// The flag is cleared at once on the calling thread while listeners hear the result at the next
// loop step, so IsConnecting can already be false before they are told.
void NetConnector::HandleConnected(bool v) {
    m_IsConnecting = false;
    const int code = v ? Helper::Success : Helper::NotConnected;
    PostToMain([code](NetConnector& self) { self.m_OnConnectResult.RaiseGuarded(code); });
}

void NetConnector::SetFrameObserver(std::function<void(uint8_t flag)> observer) {
    std::lock_guard lock(m_ObserverLock);
    m_FrameObserver = std::move(observer);
}

void NetConnector::Handle(PooledStreamPtr msgData) {
    if (!msgData) return;
    try {
        // Read before ApplyNetFlag, which overwrites the first byte when it moves or replaces the
        // body; the observer needs the original value.
        const uint8_t flag = msgData->Length() > 0 ? msgData->GetBuffer()[0] : 0;
        bool keep;
        if (msgData->Length() > 0 && msgData->GetBuffer()[0] == static_cast<uint8_t>(NetFlag::Compress)) {
            // m_TempBuff is shared by all compressed frames and read by InflateBufferSize, so the
            // lock covers the whole inflate.
            std::lock_guard lock(m_InflateLock);
            keep = ApplyNetFlag(*msgData, m_TempBuff);
        } else {
            // Frames that are not compressed never touch the buffer, so they pass an empty one and
            // skip both the lock and an allocation.
            std::vector<uint8_t> unused;
            keep = ApplyNetFlag(*msgData, unused);
        }
        if (!keep) {
            MemoryStreamPool::Release(msgData);
            return;
        }
        {
            // The observer runs with this lock held, so it must not call SetFrameObserver itself.
            // In return, once SetFrameObserver has returned, the previous observer is no longer
            // running.
            std::lock_guard lock(m_ObserverLock);
            if (m_FrameObserver) m_FrameObserver(flag);
        }
        // AddMsg takes the stream over in both outcomes and gives a refused one back to the pool,
        // so there is no Release on this path.
        if (!NetMsgMgr::AddMsg(std::move(msgData))) {
            // The main thread is not keeping up with the peer: drop the connection rather
            // than grow without bound. The close is reported like any other.
            D::Error("[NetConnector] receive queue full, closing the connection");
            if (auto conn = Connection()) conn->Close();
        }
    } catch (const std::exception& e) {
        // Nothing of a bad body may reach the transport, which would close the connection.
        D::Error(std::string("[NetConnector] Handle: ") + e.what());
        MemoryStreamPool::Release(msgData);
    }
}

bool NetConnector::ApplyNetFlag(Net::Common::MemoryStream& ms, std::vector<uint8_t>& tempBuff,
                                size_t maxBody) {
    const size_t n = ms.Length();
    if (n == 0) {
        D::Error("[NetConnector] empty frame dropped");
        return false;
    }
    uint8_t* data = ms.GetBuffer();
    switch (data[0]) {
        case static_cast<uint8_t>(NetFlag::None):
            // For the frame 00 41 42, n is 3: the length drops to 0 and the two bytes after the
            // flag are written at the start, leaving the body 41 42. The source is the same
            // buffer, so SetLength must leave its bytes in place.
            ms.SetLength(0);
            ms.SetPosition(0);
            ms.Write(data + 1, n - 1);  // an overlapping move towards the start
            return true;
        case static_cast<uint8_t>(NetFlag::Compress): {
            // An empty buffer could never grow, since doubling 0 gives 0. The buffer keeps its
            // grown size for later frames.
            if (tempBuff.empty()) tempBuff.resize(MAX_MSG_SIZE);
            size_t off;
            try {
                off = Inflate(data + 1, n - 1, tempBuff, maxBody);
            } catch (const std::exception& e) {
                D::Error(std::string("uncompress failed ") + e.what() + "\n " + Engine::CurrentBacktrace());
                return false;
            }
            // The compressed input lies in ms itself, so ms is rewritten only after inflating has
            // finished; when inflating fails, it is left as it came.
            ms.SetPosition(0);
            ms.SetLength(0);
            ms.Write(tempBuff.data(), off);
            return true;
        }
        default:
            // Unknown flag: the whole plaintext is the body, flag included.
            ms.SetPosition(n);
            return true;
    }
}

void NetConnector::HandleDisconnected() {
    m_IsConnecting = false;
    {
        // Only a connection that has ended: a newer one may already be in place.
        std::lock_guard lock(m_ConnectionLock);
        // Running tells an ended connection from one that a later connect has stored, which must
        // be kept.
        if (!m_Connection || !m_Connection->Running()) m_Connection.reset();
    }
    PostToMain([](NetConnector& self) {
        QVN_D_LOG("[NetConnector] HandleDisconnected");
        self.m_OnDisconnected.RaiseGuarded(Helper::Disconnecting);
    });
}

// Clears the same state as HandleDisconnected but raises no event: disconnect listeners hear from
// HandleDisconnected alone.
void NetConnector::HandleClose() {
    m_IsConnecting = false;
    {
        std::lock_guard lock(m_ConnectionLock);
        if (m_Connection && !m_Connection->Running()) m_Connection.reset();
    }
    PostToMain([](NetConnector&) { QVN_D_LOG("[NetConnector] HandleClose"); });
}

// ---- NetMgr -----------------------------------------------------------------------------

namespace {
// The single slot behind NetMgr. No lock guards it, so calls that create, fetch or destroy the
// connector belong on one thread.
std::shared_ptr<NetConnector>& TheConnector() {
    static std::shared_ptr<NetConnector> c;
    return c;
}
}  // namespace

void NetMgr::Init() {
    NetMsgMgr::Init();
    // The static is initialised on the first call only, so a repeated Init adds no second quitting
    // handler.
    static const Engine::EventHandle handle =
        Engine::Application::Quitting().Add([] { DestroyConnectorAll(); });
    (void)handle;
}

std::shared_ptr<NetConnector> NetMgr::CreateConnector(const std::string& name) {
    // The old connector is disconnected before the new one exists, even when the names differ.
    DestroyConnector(name);
    TheConnector() = NetConnector::Create(name);
    return TheConnector();
}

std::shared_ptr<NetConnector> NetMgr::GetConnector(const std::string&) { return TheConnector(); }

void NetMgr::DestroyConnector(const std::string&) {
    // The slot is emptied first, so a GetConnector call made during the disconnect finds null,
    // while c keeps the object alive until it is done. A failed-connect result posted by
    // DisconnectFromServer reaches its listeners only if something else still owns the connector
    // at the next loop step.
    auto c = std::move(TheConnector());
    TheConnector().reset();
    if (!c) return;
    try {
        c->DisconnectFromServer();
    } catch (...) {
        // Logged rather than passed on, so that CreateConnector can still go on to build the next
        // connector.
        Engine::Log::Exception(Engine::DescribeException(std::current_exception()),
                               Engine::CurrentBacktrace());
    }
}

void NetMgr::DestroyConnectorAll() { DestroyConnector({}); }

void NetMgr::FixedUpdate() { NetMsgMgr::FixedUpdate(); }

}  // namespace Qvn
