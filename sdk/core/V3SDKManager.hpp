#pragma once
// The one central object of the game-service SDK, reached through Instance() (also
// Manager()). It carries the SDK's event bus: typed events (V3EventType) and named events,
// one callback per listener object (compared by identity), callbacks taking an argument
// array; and the notification multicast beside it.
//
// The event tables are main-thread only. A firing runs over a copy of the listener table,
// so callbacks may register and unregister listeners while it fires; an exception from a
// callback ends the firing and reaches the caller of FireEvent.
//
// The start-up chain (V3SDKManagerInit.cpp) and the channel hooks (V3SDKManagerChannel.cpp)
// reach the channel SDK, login and push through UpperFloors (sdk/core/Manager), which the
// top floor installs before Init.

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sdk/core/Names/Names.hpp"

namespace Zel {

enum class V3EventType : int {
    RefreshMail = 0,
    NewMailToGroup = 1,
    MailStatusChange = 2,
    GroupMemberLeave = 3,
    GroupMemberAdd = 4,
    SystemBufferText = 5,
    MailEnterMusRoom = 6,
    MailLeaveMusRoom = 7,
    OnApplicationPause = 8,
    OnApplicationQuit = 9,
    OnApplicationEnterForeground = 10,
    OnApplicationEnterBackground = 11,
    ZelGameTimeUpdated = 12,
    OnAndroidBackPress = 13,
    OnCharacterLogin = 14,
};

std::string V3EventTypeName(V3EventType type);

enum class V3NotificationType : int { Level1 = 0, Level2 = 1, Level3 = 2, Level4 = 3 };

using EventArgs = std::vector<std::any>;
using EventCallback = std::function<void(const EventArgs& args)>;
// Any object, compared by identity.
using EventListener = const void*;
using NotificationDelegate = std::function<void(V3NotificationType type, const std::any& obj)>;
// A notification method is known by its owner object (a method's identity).
using NotificationMethod = const void*;

struct SDKAppInfo;
class SDKAuthResultInfo;
class SDKGateWayResultInfo;
class SDKCharacterInfo;
class SDKServiceStatus;
}  // namespace Zel
namespace sdkzel::Runtime::Manager {
struct EntranceResult;
}  // namespace sdkzel::Runtime::Manager
namespace Zel {

// The gateway's client configuration: temporary object-storage credentials (S3SK and
// S3SessionToken are secrets, never in the text form) and a JSON configuration text.
struct ClientConfig {
    std::string S3AK, S3SK, S3SessionToken, Config;
    std::string ToString() const {
        return "s3_ak: " + S3AK + ", s3_sk: " + (S3SK.empty() ? "False" : "True") + ", config: " + Config;
    }
    // The gateway's answer (none: the request brought no content): none with the reason in
    // *error ("null content", "empty data", "null dic", the answer itself for an error_code,
    // "incomplete client config").
    static std::optional<ClientConfig> FromAnswer(const std::optional<std::string>& content,
                                                  std::string* error);
};

// Installed by code loaded at run time (nothing here installs it).
class IV3SDKManager {
public:
    virtual ~IV3SDKManager() = default;
    virtual std::string HotUpdateVersion() = 0;
};

class V3SDKManager {
public:
    static constexpr std::string_view Version = "v4.11.14-7-g1ae1b8ea";
    static constexpr const char* KeySwitchGameIdCache = "KeySwitchGameIdCache";

    using ManagerCallback =
        std::function<void(bool success, const std::string& message, const std::optional<std::string>& data)>;
    using FoundationCallback = std::function<void(bool foundationSuccess)>;

    // ---- stored values ----
    static constexpr const char* ZEL_REFRESH_TOKEN_KEY = "ZEL_REFRESH_TOKEN_KEY";
    static constexpr const char* ZEL_LAST_PLATFORM_KEY = "ZEL_LAST_PLATFORM_KEY";
    // The refresh token lives only in the protected storage; a clear copy found in the
    // preferences is moved there on the first read that finds the protected one empty.
    std::string RefreshToken();
    void SetRefreshToken(const std::string& token);
    std::string LastLoginPalform();
    void SetLastLoginPalform(const std::string& platform);
    // Forgets the login state: the four records, both copies, the stored token (protected
    // and any clear copy) and the last platform. The character token stays until the next
    // gateway answer.
    void Logout();

    // ---- login records (main thread); a read makes an empty one when none is held ----
    std::shared_ptr<SDKAuthResultInfo> AuthResultInfo();
    void SetAuthResultInfo(std::shared_ptr<SDKAuthResultInfo> info) { mAuthResultInfo = std::move(info); }
    std::shared_ptr<SDKGateWayResultInfo> GateWayResultInfo();
    void SetGateWayResultInfo(std::shared_ptr<SDKGateWayResultInfo> info) {
        mGateWayResultInfo = std::move(info);
    }
    std::shared_ptr<SDKCharacterInfo> CharacterInfo();
    void SetCharacterInfo(std::shared_ptr<SDKCharacterInfo> info) { mCharacterInfo = std::move(info); }
    std::shared_ptr<SDKServiceStatus> ServiceStatus();
    void SetServiceStatus(std::shared_ptr<SDKServiceStatus> status) { mServiceStatus = std::move(status); }
    // ---- gateway entrance and client configuration (main thread) ----
    using EntranceCallBack =
        std::function<void(bool success, const std::string& message, const std::string& data)>;
    using EntranceResultCallback =
        std::function<void(bool success, const std::string& message,
                           const std::optional<sdkzel::Runtime::Manager::EntranceResult>& entranceResult)>;
    using ClientConfigCallBack = std::function<void(bool success, const std::string& message,
                                                    const std::optional<ClientConfig>& clientConfig)>;
    void GetEntrance(EntranceCallBack entranceCallBack, const std::string& udid);
    // An exception while handling the answer, the callback's own included, is answered
    // (false, "get entrance cause exception, e=" + its message, none).
    void GetPackagedEntrance(EntranceResultCallback callback, const std::string& udid);
    // An answer lacking a member answers (false, "incomplete client config", none), once.
    void GetClientConfig(const std::string& udid, ClientConfigCallBack callBack);

    std::string AccountToken();
    std::string AccountId();
    std::string CharacterIdToken();

    // ---- start-up ----
    // Identity, switches, the game-id switch and discovery, then one report to callback.
    void Init(const SDKAppInfo& info, ManagerCallback callback, FoundationCallback foundationCallback);
    bool isInit() const { return m_isInit; }
    // The earlier start: keeps the four values and starts discovery with these ids, no
    // address and the cache kept, so only a cached answer succeeds; callBack hears
    // discovery's one report.
    void Init(const std::string& clientID, const std::string& clientKey, const std::string& clientVersion,
              Names::NamesInitCallBack callBack, Names::Env env);
    // Set only by the earlier start.
    std::string ClientID, ClientKey, ClientVersion;
    Names::Env Env = Names::Env::gold;
    bool IsInit = false;
    const SDKAppInfo& appInfo() const;
    const std::string& OriginGameId() const { return m_originGameId; }
    static bool UseNewNetworkLib() { return true; }
    // Applies the game-id switch; answers whether the cached discovery answer must go.
    bool CheckNeedSaveSwitchGameId();
    std::string GetSDKVersion() const;
    std::shared_ptr<IV3SDKManager> ISDKManager;
    // The per-frame pump on the hidden "ZELCoroutineMgr" object (once per process).
    static void RegisterUpdate();
    // The task-based pump (SDKAppInfo::DisableNewUpdateRegister): FixedUpdate every 100 ms.
    static void RegisterOldUpdate();
    static bool HasRegisterUpdate();
    // Aborts an HTTP request when given.
    template <class R>
    static void CancelRequest(const std::shared_ptr<R>& request) {
        if (request) request->Abort();
    }
    // Runs inside the discovery continuation's guarded block (tests make it throw).
    static void SetInitStepHookForTests(std::function<void()> hook);
    // Tests: forgets the app information and the state of the last Init (the pump stays);
    // an Init still on its way reports to no one.
    void ResetInitForTests();

    static V3SDKManager& Instance();
    static V3SDKManager& Manager() { return Instance(); }

    static std::string GetOriginSDKVersion() { return std::string(Version); }

    // ---- channel and host hooks (the channel SDK bridge) ----
    using ExitCallBack = std::function<void(int code, const std::string& msg)>;
    static bool HasChannelExitDialog();
    // The channel's answer comes through the callback, once.
    static void ExitGame(ManagerCallback callback);
    // The host's exit callback: the channel's anti-addiction, must-update and
    // reject-privacy listener.
    static void SetCommonCallback(const std::function<void(int code, const std::string& msg)>& callBack);
    static void SetOnLogoutRequestedCallback(const std::function<void()>& callBack);
    static void SetGooglePlayServiceCheck(bool enable);
    static void SetInternalLogEnable(bool enable);

    // ---- event bus ----
    void RegisterEvent(V3EventType type, EventCallback callback, EventListener listener);
    void RegisterEvent(const std::string& eventName, EventCallback callback, EventListener listener);
    void UnregisterEvent(V3EventType type, EventListener listener);
    void UnregisterEvent(const std::string& eventName, EventListener listener);
    // From every typed event (named events are not touched).
    void UnregisterEvent(EventListener listener);
    void UnregisterEvent(V3EventType type);
    void UnregisterEvent(const std::string& eventName);
    void FireEvent(V3EventType type, const EventArgs& args = {});
    void FireEvent(const std::string& eventName, const EventArgs& args = {});
    std::vector<std::string> GetEventNames() const;

    // ---- notification multicast (any thread) ----
    void RegistNotificationListener(NotificationMethod method, NotificationDelegate callback);
    void PushNotification(V3NotificationType type, const std::any& obj);
    void RemoveNotification(NotificationMethod method);
    void RemoveAllNotification();

private:
    V3SDKManager();
    struct InitCall;
    void OnFoundation(const std::shared_ptr<InitCall>& call, bool foundationSuccess);
    void OnSwitch(const std::shared_ptr<InitCall>& call);
    void OnDiscovery(const std::shared_ptr<InitCall>& call, bool success, const Names::Outcome& outcome);
    void Report(const std::shared_ptr<InitCall>& call, bool success, const std::string& message,
                const std::optional<std::string>& data);

    bool m_isInit = false;
    std::string _refreshToekn;
    std::string _lastLoginPalform;
    std::string m_originGameId;
    std::shared_ptr<SDKAppInfo> m_appInfo;
    std::shared_ptr<InitCall> m_call;
    std::shared_ptr<SDKAuthResultInfo> mAuthResultInfo;
    std::shared_ptr<SDKGateWayResultInfo> mGateWayResultInfo;
    std::shared_ptr<SDKCharacterInfo> mCharacterInfo;
    std::shared_ptr<SDKServiceStatus> mServiceStatus;

    // Listeners in registration order; a second registration replaces the callback in place.
    using ListenerTable = std::vector<std::pair<EventListener, EventCallback>>;
    static void SetListener(ListenerTable& table, EventListener listener, EventCallback callback);
    static void RemoveListener(ListenerTable& table, EventListener listener);
    static void Fire(const ListenerTable& table, const EventArgs& args);

    std::map<V3EventType, ListenerTable> m_eventTable;
    std::vector<std::pair<std::string, ListenerTable>> m_eventList;  // registration order

    mutable std::mutex m_notificationMutex;
    std::vector<NotificationMethod> m_methodList;
    std::map<NotificationMethod, NotificationDelegate> m_methodDict;
    std::shared_ptr<const std::vector<NotificationDelegate>> NotificationHandel;
};

}  // namespace Zel
