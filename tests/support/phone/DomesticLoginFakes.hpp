#pragma once
// A scripted fake of the login side of the maker's domestic channel library: the channel
// SDK's login actions ("com.kvozel.ZelSdk": LoginInit, Login, LoginRefreshToken, Logout,
// SetLoginExtraInfo, setLoginListener) and the internal channel's login screen
// ("com.kvo.InternalSDK": the four hook setters, the notices, SPUtil's cached login type).
// Builds on ChannelFakes (InstallZelSdk, InstallInternalSDK) and replaces only the login
// methods; install after JavaFakes::InstallPlayer().
//
// Listener answers and every player action on the login screen arrive on the fake Java
// thread. A sign-in is answered with a user info object ("com.kvozel.bean.UserInfo")
// offering getLoginType(), getToken() and getUid().

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "apps/DemoPhone/ChannelFakes.hpp"
#include "engine/Java/JavaBridge.hpp"

namespace TestPhone::DomesticLoginFakes {

inline constexpr const char* UserInfoClass = "com.kvozel.bean.UserInfo";

enum class Reply { Success, Failure, Cancel, Throw, Never };

// What the library reports for a sign-in; a null login type is std::nullopt.
struct SignIn {
    std::optional<std::string> loginType = "XiaoMi";
    std::string token = "channel-token-1";
    std::string uid = "channel-uid-1";
};

struct LoginScript {
    std::optional<std::string> ccn = "internal";
    bool libraryPresent = true;  // ZelSdk.getInstance answers an object
    std::string loginExtraInfo;  // getLoginExtraInfo()
    Reply loginInit = Reply::Success;
    Reply login = Reply::Success;  // Cancel answers onCancel
    SignIn signIn;
    Reply refresh = Reply::Success;  // onTokenRefreshed(refreshData)
    std::string refreshData = "refreshed-data";
    Reply logout = Reply::Success;
    std::string failMessage = "channel refused";
    // The internal SDK: absent removes the class (ClassNotFoundException for every hook).
    bool internalClassPresent = true;
    std::optional<std::string> cachedLoginType;  // SPUtil.getLastAccountInfo; nothing = null
};
void InstallDomesticLogin(const LoginScript& script = {});

// The login screen reports a sign-in through the listener of the last setLoginListener;
// false when none was installed.
bool ReportSignIn(const SignIn& signIn);
// Player actions on the screen, played on the hooks last installed; false without one.
bool RequestCode(const std::string& phone);
bool VerifyCode(const std::string& phone, const std::string& code);
bool SwitchAccount();
bool RequestBindRelation();

// A notice or hook call on the internal SDK, in call order: its method and arguments.
struct Notice {
    std::string method;
    std::vector<Engine::JavaValue> args;
};
// The calls of these methods of "com.kvo.InternalSDK" ("showToast", "notifyGetPhoneCodeResult",
// "notifyPhoneCodeLoginSuccess", "notifyPhoneCodeLoginFailed", "notifyAccountBindRelation",
// the hook setters), in order.
std::vector<Notice> Notices();
void ClearNotices();
// The texts handed to SetLoginExtraInfo, in order.
std::vector<std::string> LoginExtraInfos();

}  // namespace TestPhone::DomesticLoginFakes
