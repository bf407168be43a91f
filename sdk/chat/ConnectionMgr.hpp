#pragma once
// Chat connection supervision: the online state, reconnects after a failed login, a
// failed heartbeat or a change of the device's reachability, and the heartbeat that pings
// at a fixed interval and declares the connection lost when pings stay unanswered and
// nothing else arrives. Shared by both transports.
//
// Timer ticks (ChatTimer, on the engine clock) run on the main thread; the transports'
// threads act at the same time, so ConnectionMgr and HeartBeat share one lock. Nothing
// calls the game while holding it: game callbacks and transport connects are queued to
// the main thread.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/Network.hpp"
#include "sdk/chat/ChatImplement.hpp"
#include "sdk/chat/ChatTimer.hpp"

namespace Zel::Chat {

class ConnectionMgr {
public:
    using ReconnectType = Zel::Chat::ReconnectType;
    static constexpr int64_t reconnectInterval = 5000;
    static constexpr int MaxReconnectSize = 3;
    static constexpr int64_t netCheckInterval = 5000;
    static constexpr int64_t netDoubleCheckInterval = 1000;
    static constexpr int NET_DOUBLE_CHECK_MAX_COUNT = 5;

    static ConnectionMgr& Instance();

    void Init(bool autoReconnect, int heartbeat, int longterm);
    void OnLoginSuccess(ReconnectType type);
    void OnLoginFail(ReconnectType type);
    void Reconnect(ReconnectType type);
    void OnDisconnect();

    void StartReconnect();
    void StopReconnect();
    void StartNetCheck();
    void StopNetCheck();
    void StartNetDoubleCheck();
    void StopNetDoubleCheck();

    bool IsOnline() const;
    ReconnectType TaskType() const;
    int ReconnectCount() const;
    void SetReconnectCount(int count);
    bool IsReconnecting() const;
    // Back to the state before any Init (tests): timers stopped and dropped.
    void ResetForTests();

private:
    ConnectionMgr() = default;
    void ReconnectLocked(ReconnectType type);
    void OnReconnectTick();
    void OnNetCheckTick();
    void OnNetDoubleCheckTick();
    void NetCheck();
    void DoubleCheckLocked();

    bool m_isOnline = false;
    std::shared_ptr<ChatTimer> reconnectTimer, netCheckTimer, netDoubleCheckTimer;
    ReconnectType m_taskType = ReconnectType::None;
    int m_reconnectCount = 0;
    bool isReconnecting = false;
    bool autoReconnect = false;
    Engine::NetworkReachability networkReachability =
        Engine::NetworkReachability::ReachableViaLocalAreaNetwork;
    int netDoubleCheckCount = 0;
};

class HeartBeat {
public:
    static constexpr int64_t kDefaultIntervalMs = 15000;
    static HeartBeat& Instance();

    void StartHeartBeat();
    void StopHeartBeat();
    void Ping();
    void AddHeartBeatFiredId(const std::string& id);
    void RemoveHeartBeatFiredId(const std::string& id);
    void ClearHeartBeatFiredList();
    std::vector<std::string> HeartBeatFiredIdList() const;
    bool HasFiredId(const std::string& id) const;

    // Set in seconds (at least 1; larger than 32-bit milliseconds is clamped), read in ms.
    void SetHeartBeatInterval(int seconds);
    int64_t HeartBeatInterval() const;
    // Written by the transports for every received stanza (Unix milliseconds).
    void SetReceiveStanzaUtcTime(int64_t unixMillis);
    int64_t ReceiveStanzaUtcTime() const;
    bool IsPaused() const;
    bool TimerRunning() const;
    void ResetForTests();

    // The one lock of the supervision (re-entrant: a tick's steps call each other).
    static std::recursive_mutex& Mutex();

private:
    HeartBeat();
    void OnTick();
    void PingLocked();
    void EnsureTimer();

    std::shared_ptr<ChatTimer> mHeartBeatTimer;
    int64_t mHeartBeatInterval = kDefaultIntervalMs;
    int64_t mReceiveStanzaUtcTime = 0;
    bool isPaused = false;
    std::vector<std::string> m_firedIds;
};

}  // namespace Zel::Chat
