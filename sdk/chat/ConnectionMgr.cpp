/*
 * Runs the session as a loop of timers and login outcomes. Init creates the timers and has to come
 * first, because starting a missing timer does nothing. OnLoginSuccess starts the heartbeat and
 * the net check; either of them can end in ReconnectLocked, which stops both and asks the
 * transport to connect. The outcome returns through OnLoginSuccess or OnLoginFail, and a failure
 * arms the reconnect timer, whose tick tries again. Methods ending in Locked expect the caller to
 * hold HeartBeat::Mutex().
 */
#include "sdk/chat/ConnectionMgr.hpp"

#include <algorithm>
#include <limits>

#include "sdk/chat/ChatIds.hpp"
#include "sdk/chat/InternalChatHandler.hpp"
#include "sdk/core/Threading/ThreadManager.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"

namespace Zel::Chat {
namespace {

void Log(const std::string& message) {
    if (auto* log = Zel::Utils::LogUtil::I()) log->Log(message);
}

}  // namespace

std::recursive_mutex& HeartBeat::Mutex() {
    static std::recursive_mutex m;
    return m;
}

// ---- ConnectionMgr ----

ConnectionMgr& ConnectionMgr::Instance() {
    // Allocated and not deleted, so the timer callbacks that capture this stay valid while the
    // process exits.
    static ConnectionMgr* instance = new ConnectionMgr();
    return *instance;
}

void ConnectionMgr::Init(bool autoReconnectOn, int heartbeat, int longterm) {
    HeartBeat::Instance();  // first use registers the heartbeat's events
    std::lock_guard lock(HeartBeat::Mutex());
    m_taskType = ReconnectType::None;
    m_reconnectCount = 0;
    autoReconnect = autoReconnectOn;
    m_isOnline = false;
    // A repeated Init keeps the timers it finds and resets only the state above. They start later:
    // this one after a failed login, the net check after a successful one.
    if (!reconnectTimer) reconnectTimer = ChatTimer::Create(reconnectInterval, [this] { OnReconnectTick(); });
    if (!netCheckTimer) netCheckTimer = ChatTimer::Create(netCheckInterval, [this] { OnNetCheckTick(); });
    if (!netDoubleCheckTimer) {
        netDoubleCheckTimer = ChatTimer::Create(netDoubleCheckInterval, [this] { OnNetDoubleCheckTick(); });
    }
    HeartBeat::Instance().SetHeartBeatInterval(heartbeat);
}

void ConnectionMgr::OnLoginSuccess(ReconnectType) {
    std::lock_guard lock(HeartBeat::Mutex());
    m_taskType = ReconnectType::None;
    m_reconnectCount = 0;
    m_isOnline = true;
    isReconnecting = false;
    HeartBeat::Instance().StartHeartBeat();
    ThreadManager::RunInMainThread([this] {
        try {
            // Records the network this login was made on, which NetCheck compares with later. The
            // engine is asked before the lock is taken, so the transports' threads don't wait for
            // it.
            const auto reading = Engine::Network::Reachability();
            std::lock_guard inner(HeartBeat::Mutex());
            networkReachability = reading;
        } catch (...) {
        }
    });
    StartNetCheck();
}

void ConnectionMgr::OnLoginFail(ReconnectType type) {
    std::lock_guard lock(HeartBeat::Mutex());
    // Kept for OnReconnectTick, which retries with this type and limits the number of tries only
    // for Login.
    m_taskType = type;
    m_isOnline = false;
    isReconnecting = false;
    if (autoReconnect) StartReconnect();
}

void ConnectionMgr::Reconnect(ReconnectType type) {
    std::lock_guard lock(HeartBeat::Mutex());
    ReconnectLocked(type);
}

// Several triggers can report the same loss; isReconnecting lets the first one through and drops
// the others until a login outcome clears it. It is set before Connect, so an outcome reported
// during that call is not overwritten. A transport therefore has to answer each Connect with
// OnLoginSuccess or OnLoginFail, or later reconnects are ignored.
void ConnectionMgr::ReconnectLocked(ReconnectType type) {
    if (isReconnecting) return;
    m_isOnline = false;
    isReconnecting = true;
    StopNetCheck();
    StopNetDoubleCheck();
    HeartBeat::Instance().StopHeartBeat();
    if (auto transport = ChatImplement::Current()) {
        transport->Connect(type, autoReconnect);
    } else {
        // No transport can answer: the attempt fails at once, as a failed login would.
        if (auto* log = Zel::Utils::LogUtil::I()) log->LogError(ChatImplement::NotAvailable);
        isReconnecting = false;
        m_taskType = type;
        if (autoReconnect) StartReconnect();
    }
}

void ConnectionMgr::OnDisconnect() {
    Log("检测到网路连接已断开，尝试重新连接......");
    // Queued because the heartbeat tick gets here with the lock held, and before Reconnect, so the
    // game's notice is queued ahead of the new connect.
    ThreadManager::RunInMainThread([] { GlobalValues::chatClientHandler()->OnDisconnect(); });
    Reconnect(ReconnectType::HeartBeat);
}

void ConnectionMgr::OnReconnectTick() {
    std::lock_guard lock(HeartBeat::Mutex());
    // Makes the repeating timer a one-shot: the next try waits for this one to fail and arm it
    // again.
    StopReconnect();
    // A login that succeeded while the timer was running leaves nothing to do.
    if (m_isOnline) return;
    if (m_taskType == ReconnectType::Login) {
        ++m_reconnectCount;
        // With MaxReconnectSize 3, ticks 1 to 3 reconnect and the fourth (4 > 3) gives up. The
        // count returns to zero only on a successful login, Init or an explicit reset; other types
        // retry without limit.
        if (m_reconnectCount > MaxReconnectSize) return;
    }
    ReconnectLocked(m_taskType);
}

void ConnectionMgr::OnNetCheckTick() {
    ThreadManager::RunInMainThread([this] { NetCheck(); });
}

void ConnectionMgr::NetCheck() {
    try {
        const auto reading = Engine::Network::Reachability();
        std::lock_guard lock(HeartBeat::Mutex());
        if (reading == networkReachability) return;
        networkReachability = reading;
        // A change between two usable networks, such as Wi-Fi to mobile data, reconnects at once.
        // A loss of the network is only a suspicion, so a ping has to confirm it first.
        if (reading != Engine::NetworkReachability::NotReachable) {
            ReconnectLocked(ReconnectType::NetCheck);
        } else {
            DoubleCheckLocked();
        }
    } catch (...) {
    }
}

void ConnectionMgr::DoubleCheckLocked() {
    // A ping that is already pending serves as the test; a second one would prove nothing more.
    if (HeartBeat::Instance().HeartBeatFiredIdList().empty()) HeartBeat::Instance().Ping();
    StartNetDoubleCheck();
}

void ConnectionMgr::OnNetDoubleCheckTick() {
    std::lock_guard lock(HeartBeat::Mutex());
    try {
        ++netDoubleCheckCount;
        // An empty list means that an answer came in or the heartbeat was stopped, so the
        // suspicion is dropped.
        if (HeartBeat::Instance().HeartBeatFiredIdList().empty()) {
            StopNetDoubleCheck();
            return;
        }
        // At one tick per 1000 ms, ticks 1 to 4 keep waiting and the fifth, about five seconds
        // after the start, reconnects if a ping is still unanswered.
        if (netDoubleCheckCount < NET_DOUBLE_CHECK_MAX_COUNT) return;
        StopNetDoubleCheck();
        ReconnectLocked(ReconnectType::DoubleNetCheck);
    } catch (...) {
        StopNetDoubleCheck();
    }
}

void ConnectionMgr::StartReconnect() {
    if (reconnectTimer) reconnectTimer->Start();
}
void ConnectionMgr::StopReconnect() {
    if (reconnectTimer) reconnectTimer->Stop();
}
void ConnectionMgr::StartNetCheck() {
    if (netCheckTimer) netCheckTimer->Start();
}
void ConnectionMgr::StopNetCheck() {
    if (netCheckTimer) netCheckTimer->Stop();
}
void ConnectionMgr::StartNetDoubleCheck() {
    if (netDoubleCheckTimer) netDoubleCheckTimer->Start();
}
void ConnectionMgr::StopNetDoubleCheck() {
    std::lock_guard lock(HeartBeat::Mutex());
    // The next double check must count from zero, or it would give the ping less time.
    netDoubleCheckCount = 0;
    if (netDoubleCheckTimer) netDoubleCheckTimer->Stop();
}

bool ConnectionMgr::IsOnline() const {
    std::lock_guard lock(HeartBeat::Mutex());
    return m_isOnline;
}
ReconnectType ConnectionMgr::TaskType() const {
    std::lock_guard lock(HeartBeat::Mutex());
    return m_taskType;
}
int ConnectionMgr::ReconnectCount() const {
    std::lock_guard lock(HeartBeat::Mutex());
    return m_reconnectCount;
}
void ConnectionMgr::SetReconnectCount(int count) {
    std::lock_guard lock(HeartBeat::Mutex());
    m_reconnectCount = count;
}
bool ConnectionMgr::IsReconnecting() const {
    std::lock_guard lock(HeartBeat::Mutex());
    return isReconnecting;
}

void ConnectionMgr::ResetForTests() {
    std::lock_guard lock(HeartBeat::Mutex());
    for (auto* t : {&reconnectTimer, &netCheckTimer, &netDoubleCheckTimer}) {
        if (*t) (*t)->Stop();
        t->reset();
    }
    m_isOnline = false;
    m_taskType = ReconnectType::None;
    m_reconnectCount = 0;
    isReconnecting = false;
    autoReconnect = false;
    networkReachability = Engine::NetworkReachability::ReachableViaLocalAreaNetwork;
    netDoubleCheckCount = 0;
}

// ---- HeartBeat ----

HeartBeat& HeartBeat::Instance() {
    static HeartBeat* instance = new HeartBeat();
    return *instance;
}

HeartBeat::HeartBeat() {
    auto& sdk = V3SDKManager::Instance();
    sdk.RegisterEvent(
        std::string("OnApplicationQuit"), [this](const EventArgs&) { StopHeartBeat(); }, this);
    sdk.RegisterEvent(
        V3EventType::OnApplicationEnterBackground,
        [this](const EventArgs&) {
            std::lock_guard lock(Mutex());
            isPaused = true;
            // Unlike StopHeartBeat, this keeps the pending pings, so the first tick after the
            // return to the foreground still judges them.
            if (mHeartBeatTimer) mHeartBeatTimer->Stop();
        },
        this);
    sdk.RegisterEvent(
        V3EventType::OnApplicationEnterForeground,
        [this](const EventArgs&) {
            std::lock_guard lock(Mutex());
            isPaused = false;
            if (mHeartBeatTimer) mHeartBeatTimer->Start();
        },
        this);
}

// Reached only through SetHeartBeatInterval, so StartHeartBeat has no effect until an interval was
// set. The caller holds the lock.
void HeartBeat::EnsureTimer() {
    if (!mHeartBeatTimer) mHeartBeatTimer = ChatTimer::Create(mHeartBeatInterval, [this] { OnTick(); });
}

void HeartBeat::SetHeartBeatInterval(int seconds) {
    std::lock_guard lock(Mutex());
    // A zero or negative interval cannot tick: keep the default. Milliseconds stay in 32 bits.
    if (seconds <= 0) {
        mHeartBeatInterval = kDefaultIntervalMs;
    } else {
        // Widened before the multiplication: 30 gives 30000, while 3000000 gives 3000000000,
        // beyond 32 bits, and is cut to 2147483647.
        mHeartBeatInterval =
            std::min<int64_t>(static_cast<int64_t>(seconds) * 1000, std::numeric_limits<int32_t>::max());
    }
    EnsureTimer();
    mHeartBeatTimer->SetInterval(mHeartBeatInterval);
}

int64_t HeartBeat::HeartBeatInterval() const {
    std::lock_guard lock(Mutex());
    return mHeartBeatInterval;
}

void HeartBeat::StartHeartBeat() {
    std::lock_guard lock(Mutex());
    if (mHeartBeatTimer) mHeartBeatTimer->Start();
}

void HeartBeat::StopHeartBeat() {
    std::lock_guard lock(Mutex());
    if (mHeartBeatTimer) mHeartBeatTimer->Stop();
    // Pings of the old connection must not count against the next one.
    m_firedIds.clear();
}

void HeartBeat::OnTick() {
    std::unique_lock lock(Mutex());
    if (isPaused) return;
    if (m_firedIds.empty()) {
        PingLocked();
        return;
    }
    const int64_t silence = Zel::Utils::CommonUtil::Instance().CurrentTimeMillis() - mReceiveStanzaUtcTime;
    // Any stanza counts as a sign of life, not just the ping's answer. With 15000 ms and a ping
    // pending, a stanza 10000 ms ago means waiting for the next tick without a new ping; 17000 ms
    // of silence means the connection is lost.
    if (silence <= mHeartBeatInterval) return;
    std::string ids;
    for (size_t i = 0; i < m_firedIds.size(); ++i) ids += (i ? "," : "") + m_firedIds[i];
    Log("心跳失败. 心跳列表：" + ids);
    ConnectionMgr::Instance().OnDisconnect();  // HeartBeatFailed
}

void HeartBeat::Ping() {
    std::lock_guard lock(Mutex());
    PingLocked();
}

void HeartBeat::PingLocked() {
    const std::string id = ChatIds::NewStanzaId();
    // Listed before the send, so even an immediate answer finds the id. Without a transport it
    // stays listed and counts as unanswered.
    AddHeartBeatFiredId(id);
    if (auto transport = ChatImplement::Current()) transport->SendPing(id);
}

void HeartBeat::AddHeartBeatFiredId(const std::string& id) {
    std::lock_guard lock(Mutex());
    // A blank id could not be matched to an answer, yet it would make the list look as if a ping
    // were pending.
    if (id.find_first_not_of(" \t\r\n") == std::string::npos) return;
    if (std::find(m_firedIds.begin(), m_firedIds.end(), id) != m_firedIds.end()) return;
    m_firedIds.push_back(id);
}

void HeartBeat::RemoveHeartBeatFiredId(const std::string& id) {
    std::lock_guard lock(Mutex());
    auto it = std::find(m_firedIds.begin(), m_firedIds.end(), id);
    if (it != m_firedIds.end()) m_firedIds.erase(it);
    // Any answer proves the connection: the other pending pings go too.
    m_firedIds.clear();
}

void HeartBeat::ClearHeartBeatFiredList() {
    std::lock_guard lock(Mutex());
    m_firedIds.clear();
}

std::vector<std::string> HeartBeat::HeartBeatFiredIdList() const {
    std::lock_guard lock(Mutex());
    // Returns a copy, which the caller can read after the lock is released.
    return m_firedIds;
}

bool HeartBeat::HasFiredId(const std::string& id) const {
    std::lock_guard lock(Mutex());
    return std::find(m_firedIds.begin(), m_firedIds.end(), id) != m_firedIds.end();
}

void HeartBeat::SetReceiveStanzaUtcTime(int64_t unixMillis) {
    std::lock_guard lock(Mutex());
    mReceiveStanzaUtcTime = unixMillis;
}

int64_t HeartBeat::ReceiveStanzaUtcTime() const {
    std::lock_guard lock(Mutex());
    return mReceiveStanzaUtcTime;
}

bool HeartBeat::IsPaused() const {
    std::lock_guard lock(Mutex());
    return isPaused;
}

bool HeartBeat::TimerRunning() const {
    std::lock_guard lock(Mutex());
    return mHeartBeatTimer && mHeartBeatTimer->Enabled();
}

void HeartBeat::ResetForTests() {
    std::lock_guard lock(Mutex());
    if (mHeartBeatTimer) mHeartBeatTimer->Stop();
    // The events registered in the constructor stay; the next SetHeartBeatInterval builds a new
    // timer.
    mHeartBeatTimer.reset();
    mHeartBeatInterval = kDefaultIntervalMs;
    mReceiveStanzaUtcTime = 0;
    isPaused = false;
    m_firedIds.clear();
}

}  // namespace Zel::Chat
