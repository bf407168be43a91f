#pragma once
// The bridge to the maker's Android channel SDK ("com.kvozel.ZelSdk", a Java singleton):
// the channel the build serves, its custom parameters, the actions the login and payment
// adapters invoke by name, the exit dialog, role reports, and the listeners through which
// the channel asks the game to stop or to log out.
//
// Main thread. The Java singleton and the activity are kept once found; until then every
// call asks again. Only the four Call forms let a Java failure reach the caller.
// Listeners are called on Java threads and call their callbacks there; only the log-out
// request is queued to the SDK's main-thread queue.

#include <memory>
#include <optional>
#include <string>

#include "engine/Java/JavaBridge.hpp"
#include "sdk/core/Types/LoginTypes.hpp"
#include "sdk/core/V3SDKManager.hpp"

namespace Zel {

class ZelInitListener : public Engine::JavaProxy {
public:
    ZelInitListener();
};

class ZelExitGameListener : public Engine::JavaProxy {
public:
    explicit ZelExitGameListener(V3SDKManager::ManagerCallback callback);

private:
    V3SDKManager::ManagerCallback _callback;
};

// The three stop listeners: log, then the exit callback with their code and "".
class ZelStopListener : public Engine::JavaProxy {
public:
    ZelStopListener(const char* javaInterface, const char* method, const char* logLine,
                    Login::ResultCode code, Login::ExitCallBack exitCallBack);

private:
    Login::ExitCallBack _exitCallBack;
};

class AntiAddictionListener : public ZelStopListener {
public:
    explicit AntiAddictionListener(Login::ExitCallBack exitCallBack);
};
class MustUpdateListener : public ZelStopListener {
public:
    explicit MustUpdateListener(Login::ExitCallBack exitCallBack);
};
class RejectPrivacyListener : public ZelStopListener {
public:
    explicit RejectPrivacyListener(Login::ExitCallBack exitCallBack);
};

class OnLogoutRequestedListener : public Engine::JavaProxy {
public:
    explicit OnLogoutRequestedListener(Login::LogoutRequestedCallback callback);

private:
    Login::LogoutRequestedCallback _onLogoutRequestedCallBack;
};

class ZelSdk {
public:
    static constexpr const char* JavaClassName = "com.kvozel.ZelSdk";
    static constexpr const char* CHANNEL_GLOBAL = "global";

    // The Java method called is the action's name, letter for letter.
    enum class Action : int {
        Init = 0,
        LoginInit = 1,
        Login = 2,
        LoginRefreshToken = 3,
        Logout = 4,
        Pay = 5,
        IsChannelHasExitDialog = 6,
        Exit = 7,
        InitLogin = 8,
        PayInit = 9,
        PayBuyItem = 10,
        PayConsume = 11,
        PayProductList = 12,
        PayVerifySuccess = 13,
        QueryPurchase = 14,
        SetLoginExtraInfo = 15,
        SetPayExtraInfo = 16,
        setPayListener = 17,
        setLoginListener = 18,
    };
    static std::string ActionName(Action action);

    // The kept singleton handle, or null (a failure is logged; the next call asks again).
    static Engine::JavaObject* GetInstance();
    static std::string GetChannelClassName();
    static bool IsDomesticChannel();
    static std::optional<std::string> GetCustomParams(const std::optional<std::string>& key);
    static void Init();

    // Failures reach the caller (the adapters catch them).
    static void Call(Action action, const std::shared_ptr<Engine::JavaProxy>& listener);
    static void CallWithOutActivity(Action action, const std::shared_ptr<Engine::JavaProxy>& listener);
    static void Call(Action action, const Engine::JavaObject& javaObject,
                     const std::shared_ptr<Engine::JavaProxy>& listener);
    static void Call(Action action, const std::string& data);

    static bool HasChannelExitDialog();
    // The callback hears the dialog's outcome once, also when the Java call fails.
    static void ExitGame(V3SDKManager::ManagerCallback callback);
    static void SubmitRoleInfo(int32_t type, const std::string& roleId, const std::string& roleName,
                               int64_t roleLevel, int64_t roleCreateTime, const std::string& zoneId,
                               const std::string& zoneName);
    static void SetUserInfoUid(const std::string& uid);
    static void SetAntiAddictionListener(Login::ExitCallBack exitCallBack);
    static void SetMustUpdateListener(Login::ExitCallBack exitCallBack);
    static void SetRejectPrivacyListener(Login::ExitCallBack exitCallBack);
    static void SetOnLogoutRequestedCallback(Login::LogoutRequestedCallback callback);

    static Login::Platform GetPlatformFromCcn(Login::Platform def);
    static std::string GetProviderFromCcn();

    // A new process: forgets the kept handles (for tests).
    static void ResetForTests();
};

}  // namespace Zel
