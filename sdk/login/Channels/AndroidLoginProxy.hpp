#pragma once
// The domestic Android channel adapter (platform Android): signs in through the maker's
// channel library (ZelSdk), which is built per distribution channel. A store's channel
// ("huawei", "mi", ...) leaves its token and uid here; the maker's own channel
// ("internal") draws its own login screen, and a sign-in reported from there is often
// finished by another adapter (guest, phone, one-click, WeChat). The adapter also holds
// two channel settings that the login and payment flows read by name.
//
// Main thread. Every listener of the library only queues its handling on the SDK's
// 0.1 s main-thread queue (ZelThreadMgr), so the library's answers reach callers there.
// Tokens, codes and WeChat answers never reach a log line.

#include <any>
#include <memory>
#include <optional>
#include <string>

#include "engine/Java/JavaBridge.hpp"
#include "sdk/login/LoginProxy.hpp"
#include "sdk/login/SDKAuthInitparameter.hpp"

namespace Zel {

// com.kvozel.listener.ILoginInitListener
class ZelLoginInitListener : public Engine::JavaProxy {
public:
    explicit ZelLoginInitListener(SDKLogin::LoginCallBack callBack);

private:
    SDKLogin::LoginCallBack _callBack;
};

// com.kvozel.listener.ILoginListener: the sign-in result. Installed either by Login or,
// through setLoginListener, by the internal refresh; then every later sign-in of the
// library's screen answers the callback it holds.
class ZelLoginListener : public Engine::JavaProxy {
public:
    explicit ZelLoginListener(SDKLogin::LoginCallBack callBack);
    // The guest sign-in of a record whose platform is Anonymous.
    void DoLogin(std::shared_ptr<SDKAuthInitparameter> record);

private:
    void OnSignIn(const Engine::JavaValue& userInfo);
    SDKLogin::LoginCallBack _callBack;
};

// com.kvozel.listener.ILogoutListener
class ZelLoginOutListener : public Engine::JavaProxy {
public:
    explicit ZelLoginOutListener(SDKLogin::LoginCallBack callBack);

private:
    SDKLogin::LoginCallBack _callBack;
};

// com.kvozel.listener.ILoginRefreshTokenListener
class ZelLoginRefreshTokenListener : public Engine::JavaProxy {
public:
    explicit ZelLoginRefreshTokenListener(SDKLogin::LoginCallBack callBack);

private:
    SDKLogin::LoginCallBack _callBack;
};

// The hooks of the internal channel's login screen (installed by each internal refresh).
// com.kvo.listener.IVerifyCodeListener: SMS code request and phone-code sign-in.
class VerifyCodeListener : public Engine::JavaProxy {
public:
    VerifyCodeListener();

private:
    static void GetVerifyCode(const std::string& phoneNo);
    static void PhoneCodeVerify(const std::string& phone, const std::string& code);
    static void PrivatePhoneCodeLogin(std::shared_ptr<SDKAuthInitparameter> record);
};

// com.kvo.listener.ISwitchAccountListener: re-runs the unified login and answers the
// refresh that installed it.
class SwitchAccountListener : public Engine::JavaProxy {
public:
    explicit SwitchAccountListener(SDKLogin::LoginCallBack callBack);

private:
    SDKLogin::LoginCallBack _callBack;
};

// com.kvo.listener.IAccountBindListener: the platforms bound to the signed-in account.
class AccountBindListener : public Engine::JavaProxy {
public:
    AccountBindListener();
};

class AndroidLoginProxy : public Login::Proxy {
public:
    static constexpr const char* TypeName = "Zel.AndroidLoginProxy";
    static constexpr const char* InternalSDKClassName = "com.kvo.InternalSDK";
    static constexpr const char* CHANNEL_INTERNAL = "internal";

    static constexpr const char* PREFS_LAST_ONE_CLICK_ADDRESS = "one_click_login_last_key_address";
    // Protected store.
    static constexpr const char* PREFS_LAST_ONE_CLICK_PASSWORD = "one_click_login_last_key_password";
    // Protected store.
    static constexpr const char* PREFS_LAST_WECHAT_REFRESH_TOKEN = "zel_wechat_refresh_token";
    static constexpr const char* PREFS_WECHAT_APP_ID = "zel_wechat_app_id";

    // The WeChat OAuth endpoint: the address set here (https only, the reason otherwise; ""
    // clears it), else the login configuration's "wechat_oauth_address"; "" when neither is
    // set (there is no built-in address: the refresh then answers an error).
    static std::optional<std::string> SetWechatOAuthAddress(const std::string& address);
    static std::string WechatOAuthAddress();
    // The start-up check: an error line when WeChat is configured without the address.
    static void CheckWechatOAuthAddress();

    // Makes and registers the one adapter and its by-name operations (once, at start-up).
    static void BootstrapInit();
    static AndroidLoginProxy* Inst() { return _inst; }

    void Init(LoginCallBack cb, const std::string& arg0, const std::string& arg1, bool debugMode) override;
    void Login(LoginCallBack cb, bool force, const std::string& pers) override;
    void Logout(LoginCallBack cb) override;
    void RefreshAccessToken(LoginCallBack cb, bool force) override;
    // Never answers: the channel keeps no profile here.
    void GetUserInfoWithThirdChannel(LoginCallBack cb, const std::any& Extension) override;

    static bool IsNeedCertification();
    static bool IsNeedCheckPhone();
    bool IsShowAnonymous() const { return _isShowAnonymous; }

    // Called by name after a successful authorisation of OneClickLogin / NineGame.
    void NotifyOneClickAuthorizeSucceed();
    void NotifyNineGameAuthorizeSucceed();
    // Keeps a one-click credential (nothing when either text is blank).
    static void SaveOneClickLoginInfo(const std::string& accountAddress, const std::string& password);

    void GetWechatAccessToken(const std::string& code, LoginCallBack loginCallBack);
    void RefreshWechatAccessToken(LoginCallBack cb);

    // Writes another adapter's credential fields (they are the base's protected state).
    static void SetCredential(Login::Proxy& target, const std::string& userId, const std::string& token);

private:
    AndroidLoginProxy();
    void InternalRefresh(const LoginCallBack& cb);
    void OneClickRefresh(const LoginCallBack& cb);

    // The login screen's hooks; failures are dropped.
    void SetInternalTouristLoginVisible(bool visible);
    void SetInternalVerifyCodeListener();
    void SetInternalSwitchAccountListener(LoginCallBack cb);
    void SetAccountBindListener();

    static inline AndroidLoginProxy* _inst = nullptr;
    std::string _isNeedCertification;
    std::string _isCheckPhoneBind;
    bool _isShowAnonymous = false;
};

}  // namespace Zel
