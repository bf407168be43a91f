#pragma once
// The Google sign-in channel adapter (platform GooglePlusV3): signs in with the maker's
// Java sign-in class and leaves the Google ID token in mToken and "<account id>@<client id>"
// in mUserId; keeps the Google profile for the login implementation. Beside it a sign-in
// through the system browser with the OAuth client.
//
// The Java listener's results are handed to the main thread (ThreadManager), except the
// init flag, which is set on the Java thread; answers always go to the one adapter's
// pending callbacks.

#include <any>
#include <memory>
#include <string>

#include "engine/Java/JavaBridge.hpp"
#include "engine/Task.hpp"
#include "sdk/core/Types/SDKAuthChannelUserInfo.hpp"
#include "sdk/login/LoginProxy.hpp"

namespace Zel {

class SDKAuthGoogle : public Login::Proxy {
public:
    static constexpr const char* JavaClassName = "com.vorlund.zeldemo.android.googlelogin.ZelGLoginInterface";
    static constexpr const char* sCertificateHint =
        "Please check APP SHA1 signing certificates config and make sure SHA-1 fingerprints are added to the "
        "firebase project settings";

    // The listener proxy the Java class reports to.
    class ZelGLoginListener : public Engine::JavaProxy {
    public:
        static constexpr const char* JavaInterface =
            "com.vorlund.zeldemo.android.googlelogin.ZelGLoginListener";
        ZelGLoginListener();
    };

    // Makes and registers the one adapter (once).
    static void BootstrapInit();
    static SDKAuthGoogle* Inst() { return mAuthGoogle; }

    void Init(LoginCallBack cb, const std::string& arg0, const std::string& arg1, bool debugMode) override;
    void Login(LoginCallBack cb, bool force, const std::string& pers) override;
    void Logout(LoginCallBack cb) override;
    void RefreshAccessToken(LoginCallBack cb, bool force) override;
    void GetUserInfoWithThirdChannel(LoginCallBack cb, const std::any& Extension) override;
    // The browser sign-in; Login does not run it.
    Engine::Task<void> OAuthLogin();

    // The listener's results (main thread for the sign-in and sign-out).
    void onLoginResult(bool success, const std::string& id, const std::string& idToken,
                       const std::string& Email, const std::string& Extension);

    bool IsInit() const { return isInit.load(); }
    const std::string& ClientId() const { return mClientId; }

    std::shared_ptr<SDKAuthChannelUserInfo> UserInfo;
    std::string mClientId, mRedirectURL, mClientSecret, mUrlScheme;

private:
    SDKAuthGoogle();
    static inline SDKAuthGoogle* mAuthGoogle = nullptr;
    LoginCallBack mInitCallback, mLoginCallback, mLogoutCallback;
    std::atomic<bool> isInit{false};
    std::shared_ptr<ZelGLoginListener> mListener;
};

}  // namespace Zel
