#pragma once
// The adapter of mailbox sign-ins (platform Email): like the phone adapter, it has the
// Auth service verify the address and code of its init parameter and keeps the mailbox
// password the service answers, with the address, as the credential; later sign-ins and
// refreshes reuse it until a log-out. Blank texts count as missing throughout, and the
// address must pass the syntax check before a first sign-in.

#include <memory>
#include <string>

#include "sdk/core/Types/SDKAuthChannelUserInfo.hpp"
#include "sdk/login/LoginProxy.hpp"
#include "sdk/login/SDKAuthInitparameter.hpp"

namespace Zel {

class MailboxLoginProxy : public Login::Proxy {
public:
    static constexpr const char* PREFS_LAST_Mailbox_Address = "mailbox_login_last_key_address";
    static constexpr const char* PREFS_LAST_Mailbox_PASSWORD = "mailbox_login_last_key_password";

    // Makes and registers the one adapter and its late-bound checks (once; the host runs it
    // at start-up).
    static void BootstrapInit();
    static MailboxLoginProxy* Inst() { return _inst; }

    void Init(LoginCallBack cb, const std::string& arg0, const std::string& arg1, bool debugMode) override;
    void Login(LoginCallBack cb, bool force, const std::string& pers) override;
    void Logout(LoginCallBack cb) override;
    void RefreshAccessToken(LoginCallBack cb, bool force) override;
    void GetUserInfoWithThirdChannel(LoginCallBack cb, const std::any& Extension) override;

    // Keeps a credential; a blank argument keeps nothing.
    void SaveMailboxInfo(const std::string& mailAddress, const std::string& password);
    static bool IsMailboxPasswordSaved();
    // The kept address, or `defaultValue` when none was ever stored.
    static std::string GetMailboxAddressSaved(const std::string& defaultValue);
    // Word runs joined by single "-", "+" or "." before the "@", and by "-" or "." after it
    // with at least one "." there; word characters are Unicode letters, digits and connector
    // punctuation. One trailing line feed is allowed.
    static bool IsMailAddressValid(const std::string& mailAddress);

    // The init parameter stored for Email by the login implementation.
    std::shared_ptr<SDKAuthInitparameter> CurrentParam() const;
    std::shared_ptr<SDKAuthChannelUserInfo> UserInfo;

private:
    MailboxLoginProxy();
    static inline MailboxLoginProxy* _inst = nullptr;
    void LoadKept();
};

}  // namespace Zel
