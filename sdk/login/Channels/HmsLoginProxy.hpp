#pragma once
// The Huawei account sign-in channel adapter (platform HuaweiHms): signs in through the
// maker's Huawei class and leaves "<e-mail>_<app id>" in mUserId and a JSON object with the
// account's ID token and authorization code in mToken. Besides the sign-in operations it
// takes InitSDK, through which the Huawei side reports anti-addiction, a refused privacy
// agreement and a required update, at any later time and possibly more than once.
//
// Listener methods run on the Java thread and hand their answers to the main thread
// (ThreadManager); the account object is read there.

#include <any>
#include <memory>
#include <optional>
#include <string>

#include "engine/Java/JavaBridge.hpp"
#include "sdk/login/LoginProxy.hpp"

namespace Zel {

class HmsLoginProxy : public Login::Proxy {
public:
    static constexpr const char* JavaClassName = "com.kvo.sdkpay.hms.HmsSDK";
    static constexpr const char* JavaListener = "com.kvo.sdkpay.hms.HmsListener";
    static constexpr int Success = 0;

    // init's listener: every event answers the exit callback it holds.
    class HmsInitListener : public Engine::JavaProxy {
    public:
        explicit HmsInitListener(ExitCallBack callBack);

    private:
        ExitCallBack m_callBack;
    };

    // initialize's listener: the answers of Init, Login and Logout.
    class HmsAuthListener : public Engine::JavaProxy {
    public:
        HmsAuthListener();
    };

    // Makes and registers the one adapter (once).
    static void BootstrapInit();
    static HmsLoginProxy* Inst() { return _inst; }

    void InitSDK(ExitCallBack cb) override;
    void Init(LoginCallBack callBack, const std::string& arg0, const std::string& arg1,
              bool debugMode) override;
    void Login(LoginCallBack callBack, bool force, const std::string& pers) override;
    void Logout(LoginCallBack callBack) override;
    void RefreshAccessToken(LoginCallBack callBack, bool force) override;
    void GetUserInfoWithThirdChannel(LoginCallBack callBack, const std::any& Extension) override;

    const std::string& AppId() const { return _appId; }
    // Drops the kept Java class and activity, for tests that swap the Java side.
    void ResetForTests();

private:
    HmsLoginProxy();
    // The listener answers, on the main thread.
    void OnInitAnswer(int code, const std::string& message);
    void OnLoginAnswer(int code, const std::string& message, const Engine::JavaValue& authAccount);
    void OnLogoutAnswer(int code, const std::string& message);
    // The Huawei class, created on first use and kept; the activity, taken once and kept.
    void CallHms(const char* method, std::vector<Engine::JavaValue> args);
    Engine::JavaValue Activity();

    static inline HmsLoginProxy* _inst = nullptr;
    LoginCallBack _initCallBack, _loginCallBack, _logoutCallBack;
    std::string _appId;
    std::optional<Engine::JavaClass> _hmsSDK;
    std::optional<Engine::JavaObject> _activity;
};

}  // namespace Zel
