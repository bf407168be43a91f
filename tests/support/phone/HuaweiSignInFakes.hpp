#pragma once
// A scripted fake of the maker's Huawei class (account sign-in side). Install after
// JavaFakes::InstallPlayer() (the adapter takes the current activity).
//
// Static methods: init(activity, initListener) keeps the listener, which RaiseInitEvent
// later answers; initialize(activity, module, authListener) -> onInitCallBack(code, msg);
// login() -> onLoginCallBack(code, msg, account or null); signOut() ->
// onLogoutCallBack(code, msg). Answers arrive on the fake Java thread. The account object
// offers getEmail(), getIdToken() and getAuthorizationCode().

#include <cstdint>
#include <optional>
#include <string>

#include "engine/Java/JavaBridge.hpp"

namespace TestPhone::HuaweiSignInFakes {

inline constexpr const char* HmsSdkClass = "com.kvo.sdkpay.hms.HmsSDK";
inline constexpr const char* HmsListener = "com.kvo.sdkpay.hms.HmsListener";
inline constexpr const char* AuthAccountClass = "com.kvo.sdkpay.hms.HmsAuthAccount";

struct Answer {
    int32_t code = 0;
    std::string message = "ok";
    bool never = false;  // leaves the call unanswered
};

struct HmsScript {
    Answer initialize{0, "init ok"};
    Answer login{0, "login ok"};
    Answer signOut{0, "signed out"};
    // The signed-in account (only with a login code of 0); a null e-mail is std::nullopt.
    std::optional<std::string> email = "ann@example.test";
    std::string idToken = "hms-id-token-1";
    std::string authorizationCode = "hms-auth-code-1";
};
void InstallHms(const HmsScript& script = {});

// Raises one event ("onAntiAddiction", "onRejectPrivacyAgreement", "onMustUpdateExit") on
// the listener of the last init(); false when init() was never called.
bool RaiseInitEvent(const std::string& event);

}  // namespace TestPhone::HuaweiSignInFakes
