#pragma once
// The adapter of phone sign-ins (platform Phone): the game sends a code to the phone
// through the facade first; this adapter has the Auth service verify the number and code
// of its init parameter and keeps the phone password the service answers, with the number,
// as the credential that the login implementation authorises with. Later sign-ins and
// refreshes reuse it until a log-out. The credential lives in the protected store.

#include <memory>
#include <string>

#include "sdk/core/Types/SDKAuthChannelUserInfo.hpp"
#include "sdk/login/LoginProxy.hpp"
#include "sdk/login/SDKAuthInitparameter.hpp"

namespace Zel {

class PhoneLoginProxy : public Login::Proxy {
public:
    static constexpr const char* PREFS_LAST_Phone_Number = "phone_login_last_key_number";
    static constexpr const char* PREFS_LAST_Phone_Password = "phone_login_last_key_password";

    // Makes and registers the one adapter and its late-bound checks (once; the host runs it
    // at start-up).
    static void BootstrapInit();
    static PhoneLoginProxy* Inst() { return _inst; }

    void Init(LoginCallBack cb, const std::string& arg0, const std::string& arg1, bool debugMode) override;
    void Login(LoginCallBack cb, bool force, const std::string& pers) override;
    void Logout(LoginCallBack cb) override;
    void RefreshAccessToken(LoginCallBack cb, bool force) override;
    void GetUserInfoWithThirdChannel(LoginCallBack cb, const std::any& Extension) override;

    void SavePhoneAndPassWord(const std::string& phone, const std::string& password);
    // Whether a credential is kept (the facade lets a Phone init without a number run then).
    static bool CheckPassWordIsSaved();
    // The kept number, or `defaultValue` when none was ever stored.
    static std::string GetLastPhoneNumberSaved(const std::string& defaultValue);

    // The init parameter stored for Phone by the login implementation.
    std::shared_ptr<SDKAuthInitparameter> CurrentParam() const;
    std::shared_ptr<SDKAuthChannelUserInfo> UserInfo;

private:
    PhoneLoginProxy();
    static inline PhoneLoginProxy* _inst = nullptr;
    void LoadKept();
};

}  // namespace Zel
