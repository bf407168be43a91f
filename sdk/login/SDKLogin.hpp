#pragma once
// The door between the login implementation and the channel adapters: each operation finds
// the adapter registered for a platform, forwards the call with a wrapped callback, traces
// the call and its answer, and reports failed channel calls to the collector. No state of
// its own; every operation runs on the caller's thread, and the wrapped callback on the
// thread the adapter answers on.

#include <any>
#include <functional>
#include <optional>
#include <string>

#include "sdk/core/Types/LoginTypes.hpp"

namespace Zel {

class SDKLogin {
public:
    // The adapters' answer: code, message and an adapter-specific object (empty text when
    // the dispatcher answers itself).
    using LoginCallBack =
        std::function<void(Login::ResultCode code, const std::string& msg, const std::any& data)>;
    using ExitCallBack = Login::ExitCallBack;
    using LogoutRequestedCallback = Login::LogoutRequestedCallback;

    static void InitSDK(Login::Platform platform, ExitCallBack cb);
    // The adapter always gets debugMode false.
    static void Init(Login::Platform platform, LoginCallBack cb, const std::string& arg0,
                     const std::string& arg1);
    static void Login(Login::Platform platform, LoginCallBack cb, bool force, const std::string& pers);
    // `Extension` is accepted and not passed on.
    static void Logout(Login::Platform platform, LoginCallBack cb, const std::any& Extension = {});
    // `extension` is accepted and not passed on.
    static void RefreshAccessToken(Login::Platform platform, LoginCallBack cb, bool force,
                                   const std::any& extension = {});
    static void GetUserInfoWithThirdChannel(Login::Platform platform, LoginCallBack cb,
                                            const std::any& Extension = {});

    // The profile values the adapters share (Login::Proxy's).
    static std::string IdToken();
    static std::string ServerAuthCode();
    static std::string ExpiresTime();
    static std::string RefreshToken();
    static std::optional<std::string> AppLinkUrl();
    static std::string Email();
    static std::string UserName();
    static std::string AvatarURL();
    static std::string UserSex();
    static std::string UserProfile();
};

}  // namespace Zel
