#pragma once
// The channel adapters' base class and registry. Each adapter is one long-lived instance
// that registers itself for its platform once; the registry is filled before the first
// scene and never emptied, and a second registration for a platform is refused.
//
// Every operation has an empty body here: an adapter that does not override one never
// answers its callback (the dispatcher's callers rely only on the adapters they use).

#include <any>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sdk/core/Results/TextForm.hpp"
#include "sdk/core/Types/LoginTypes.hpp"
#include "sdk/login/SDKLogin.hpp"

namespace Zel::Login {

class Proxy {
public:
    using LoginCallBack = SDKLogin::LoginCallBack;
    using ExitCallBack = SDKLogin::ExitCallBack;

    virtual ~Proxy() = default;
    Proxy(const Proxy&) = delete;
    Proxy& operator=(const Proxy&) = delete;

    // In slot order.
    virtual void InitSDK(ExitCallBack cb) {}
    virtual void Init(LoginCallBack cb, const std::string& arg0, const std::string& arg1, bool debugMode) {}
    virtual void Login(LoginCallBack cb, bool force, const std::string& pers) {}
    virtual void Logout(LoginCallBack cb) {}
    virtual void RefreshAccessToken(LoginCallBack cb, bool force) {}
    virtual void GetUserInfoWithThirdChannel(LoginCallBack cb, const std::any& Extension) {}

    Platform mode() const { return m_mode; }
    // The channel credential and user id of this adapter's last sign-in; absent when the
    // adapter cleared them.
    const std::optional<std::string>& Token() const { return mToken; }
    const std::optional<std::string>& UserId() const { return mUserId; }

    // The adapter registered for the platform, or nullptr.
    static Proxy* P(Platform _mode);
    // Every registered adapter, in registration order.
    static std::vector<std::pair<Platform, Proxy*>> Proxies();
    // Tests: puts `p` under the platform in place of the adapter that holds it (nullptr
    // empties the platform); answers the adapter it replaced. The registry is never emptied
    // in the app, so a test that needs a platform's adapter takes the slot and gives it back.
    static Proxy* ReplaceForTests(Platform _mode, Proxy* p);
    // Tests: forgets the profile of the last sign-in.
    static void ResetProfileForTests();

    // The profile of the last sign-in, whichever adapter wrote it.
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

    struct Profile {
        std::string mIdToken, mServerAuthCode, mExpiresTime, mRefreshToken, mEmail, mUserName, mAvatarURL,
            mUserSex, mUserProfile;
        std::optional<std::string> mAppLinkUrl;
    };

protected:
    explicit Proxy(Platform _mode) : m_mode(_mode) {}
    // Adds this adapter under its platform; false (and an error line) when the platform
    // already has one.
    bool Register(Proxy* p);
    // "" for no table, a missing key or a null value; the value's text form otherwise.
    static std::string SafeGetString(const ObjectMap* dict, const std::string& key);
    // The shared profile is written from adapter callbacks on any thread: one locked
    // update replaces whichever fields the function sets.
    static void UpdateProfile(const std::function<void(Profile&)>& update);

    std::optional<std::string> mToken = std::string();
    std::optional<std::string> mUserId = std::string();

private:
    Platform m_mode;
};

}  // namespace Zel::Login
