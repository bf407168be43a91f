#pragma once
// The LINE sign-in channel adapter (platform Line): signs in through the LINE SDK package
// and leaves the LINE ID token in mToken and the LINE user id in mUserId; keeps the LINE
// profile for the login implementation.
//
// The package answers on its own thread; the credential is written there, and every answer
// is queued to the main thread (ThreadManager).

#include <any>
#include <atomic>
#include <memory>
#include <string>

#include "engine/Java/JavaBridge.hpp"
#include "sdk/core/Types/SDKAuthChannelUserInfo.hpp"
#include "sdk/login/LoginProxy.hpp"

namespace Zel {

class LineLoginProxy : public Login::Proxy {
public:
    // The package as the Java bridge reaches it (see tests/support/phone/SignInFakes2.hpp).
    static constexpr const char* JavaClassName = "com.kvo.sdkauth.line.LineSdk";

    class LineListener : public Engine::JavaProxy {
    public:
        static constexpr const char* JavaInterface = "com.kvo.sdkauth.line.LineListener";
        LineListener();
    };

    // Makes and registers the one adapter (once).
    static void BootstrapInit();
    static LineLoginProxy* Inst() { return _inst; }

    void Init(LoginCallBack cb, const std::string& arg0, const std::string& arg1, bool debugMode) override;
    void Login(LoginCallBack cb, bool force, const std::string& pers) override;
    void Logout(LoginCallBack cb) override;
    void RefreshAccessToken(LoginCallBack cb, bool force) override;
    void GetUserInfoWithThirdChannel(LoginCallBack cb, const std::any& Extension) override;

    bool IsInit() const { return isInit.load(); }

    std::shared_ptr<SDKAuthChannelUserInfo> UserInfo;

private:
    LineLoginProxy();
    static inline LineLoginProxy* _inst = nullptr;
    std::atomic<bool> isInit{false};
};

}  // namespace Zel
