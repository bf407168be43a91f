#pragma once
// The Facebook channel adapter (platform Facebook): signs in through the Facebook SDK
// package (reached through the Java bridge), leaves the access token in mToken and the
// user id, with the configured app ids as a suffix when there are several, in mUserId;
// refreshes the token, fetches the Graph profile on request and signs out. Beside it a
// sign-in through the system browser with the OAuth client.
//
// The package answers on its own thread and the adapter answers there too.

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Task.hpp"
#include "sdk/core/Types/SDKAuthChannelUserInfo.hpp"
#include "sdk/login/LoginProxy.hpp"

namespace Zel {

class FBLoginProxy : public Login::Proxy {
public:
    // An access token of the package.
    struct AccessToken {
        std::string TokenString;
        std::string UserId;
        int64_t ExpirationTimeMs = 0;  // milliseconds since 1970-01-01 UTC
    };
    // A sign-in or refresh result as the package reports it (the answers' data).
    struct Result {
        std::optional<AccessToken> Token;
        std::string Error;
        bool Cancelled = false;
    };

    // Makes and registers the one adapter (once).
    static void BootstrapInit();
    static FBLoginProxy* Inst() { return _inst; }

    void Init(LoginCallBack cb, const std::string& arg0, const std::string& arg1, bool debugMode) override;
    void Login(LoginCallBack cb, bool force, const std::string& pers) override;
    void Logout(LoginCallBack cb) override;
    void RefreshAccessToken(LoginCallBack cb, bool force) override;
    void GetUserInfoWithThirdChannel(LoginCallBack cb, const std::any& Extension) override;
    // The browser sign-in; Login runs it on every platform but Android.
    Engine::Task<void> OAuthFacebook(LoginCallBack cb);

    // The user id with ":" and the app ids joined by "_" when two or more are configured.
    static std::string getFbCustomUserId(const std::string& userId);
    // The expiry as 100-ns ticks since 0001-01-01, in decimal.
    static std::string ExpiryTicks(int64_t unixMs);
    // Graph base + user id + "/picture". The access token stays out: the address is kept in
    // the user table and the profile and may be logged.
    static std::string PictureUrl(const std::string& userId);

    std::shared_ptr<SDKAuthChannelUserInfo> UserInfo;
    std::string mRedirectURL, mClientSecret, mUrlScheme;

private:
    FBLoginProxy();
    void OnSignIn(const LoginCallBack& cb, const std::shared_ptr<Result>& result);
    void TakeToken(const AccessToken& token);
    static inline FBLoginProxy* _inst = nullptr;
};

}  // namespace Zel
