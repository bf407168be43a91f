#pragma once
// The adapter of the device's guest account (platform Anonymous): it signs in at the Auth
// service's anonymous authorisation with the account and password of the game's init
// parameter, and keeps the last successful pair so that a refresh can tell whether the
// configured guest is still the one signed in. The password is kept in the protected
// store, never in the plain preferences.

#include <memory>
#include <optional>
#include <string>

#include "sdk/core/Types/SDKAuthChannelUserInfo.hpp"
#include "sdk/login/LoginProxy.hpp"
#include "sdk/login/SDKAuthInitparameter.hpp"

namespace Zel {

class AMLoginProxy : public Login::Proxy {
public:
    static constexpr const char* PREFS_LAST_KEY_USER = "login_last_key_user";
    static constexpr const char* PREFS_LAST_KEY_TOKEN = "login_last_key_token";

    // Makes and registers the one adapter (once; the login implementation runs it when it
    // is first used, the host may run it earlier).
    static void BootstrapInit();
    static AMLoginProxy* Inst() { return _inst; }

    void Init(LoginCallBack cb, const std::string& arg0, const std::string& arg1, bool debugMode) override;
    void Login(LoginCallBack cb, bool force, const std::string& pers) override;
    void Logout(LoginCallBack cb) override;
    void RefreshAccessToken(LoginCallBack cb, bool force) override;
    void GetUserInfoWithThirdChannel(LoginCallBack cb, const std::any& Extension) override;

    // The init parameter stored for Anonymous by the login implementation.
    std::shared_ptr<SDKAuthInitparameter> CurrentParam() const;
    std::shared_ptr<SDKAuthChannelUserInfo> UserInfo;

private:
    AMLoginProxy();
    static inline AMLoginProxy* _inst = nullptr;
    // The stored pair; the password from the protected store (a plain preference value
    // left by an older build still reads, and moves there).
    static std::string StoredUser();
    static std::string StoredPassword();
    static void Store(const std::string& user, const std::string& password);
};

}  // namespace Zel
