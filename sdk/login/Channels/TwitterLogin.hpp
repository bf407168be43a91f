#pragma once
// The Twitter sign-in channel adapter (platform Twitter): signs in through the maker's Java
// class and leaves the Twitter access token in mToken and "AUTH_BY_ACCESS_TOKEN" in mUserId.
// The listener's answers are handed to the main thread (ThreadManager) and go to the one
// adapter's pending callbacks.

#include <memory>
#include <string>

#include "engine/Java/JavaBridge.hpp"
#include "sdk/login/LoginProxy.hpp"

namespace Zel {

class TwitterLogin : public Login::Proxy {
public:
    static constexpr const char* JavaClassName = "com.vorlund.zel.login.twitter.ZelTwitterLoginManager";
    static constexpr const char* AuthByAccessToken = "AUTH_BY_ACCESS_TOKEN";

    class ZelTwitterLoginListener : public Engine::JavaProxy {
    public:
        static constexpr const char* JavaInterface = "com.vorlund.zel.login.twitter.ZelTwitterLoginListener";
        ZelTwitterLoginListener();
    };

    // Makes and registers the one adapter (once).
    static void BootstrapInit();
    static TwitterLogin* Inst() { return mAuthTwitter; }

    void Init(LoginCallBack cb, const std::string& arg0, const std::string& arg1, bool debugMode) override;
    void Login(LoginCallBack cb, bool force, const std::string& pers) override;
    void Logout(LoginCallBack cb) override;
    void RefreshAccessToken(LoginCallBack cb, bool force) override;
    // Drops the kept activity, for tests that swap the Java side.
    void ResetForTests() { mActivity.Dispose(); }

    std::string _clientId, _clientSecret, _redirectURL;

private:
    TwitterLogin();
    void onLoginResult(bool success, const std::string& message, const std::string& accessToken);
    static inline TwitterLogin* mAuthTwitter = nullptr;
    LoginCallBack mInitCallBack, mLoginCallBack, mLogOutCallBack;
    std::shared_ptr<ZelTwitterLoginListener> mListener;
    // Taken once from the engine and kept.
    Engine::JavaObject mActivity;
};

}  // namespace Zel
