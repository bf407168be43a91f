#pragma once
// The one object behind the login facade: platform initialisation through the channel
// adapters, the account authorisation on the Auth service (the channel credential
// exchanged for the account token), the full channel sign-in with its checks, the silent
// re-sign-in with the refresh token, and the log-outs. Every answer comes through a
// callback (an absent one makes the operation silent); nothing throws to the caller.
//
// Tokens, passwords and codes never reach a log line or a milestone record.

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/core/Results/TextForm.hpp"
#include "sdk/core/Types/LoginTypes.hpp"
#include "sdk/login/SDKAuth.hpp"
#include "sdk/login/SDKAuthInitparameter.hpp"
#include "sdk/login/SDKLogin.hpp"

namespace Zel {

class SDKAuthImplement {
public:
    using AuthCallBack = SDKAuth::AuthCallBack;
    using AuthLoginCallBack = SDKAuth::AuthLoginCallBack;
    using ParameterTable = std::map<Login::Platform, std::shared_ptr<SDKAuthInitparameter>>;

    static SDKAuthImplement& Instance();
    static SDKAuthImplement& SharedManager() { return Instance(); }

    // ---- state (main thread) ----
    std::any Extension;
    std::optional<std::string> Udid;
    std::optional<std::vector<std::string>> DefaultScope = std::vector<std::string>{"auth", "pay", "message"};
    Login::Platform CurrentPlatform = Login::Platform::Default;
    Login::Platform CurrentCcnPlatform = Login::Platform::Default;
    std::string _boundSns;
    Login::Platform _bindPlatform = Login::Platform::Anonymous;
    std::optional<ParameterTable> mInitializeed;

    std::string ClientID() const;
    std::string ClientKey() const;
    std::string AnonymousUserID() const;
    std::string AnonymousPassword() const;
    std::string CurrentAccountID() const;

    // ---- initialisation and the account authorisation ----
    void InitV3(std::shared_ptr<SDKAuthInitparameter> param, AuthCallBack callBack);
    void InitV3(Login::Platform platform, AuthCallBack callback, const std::any& extension);
    // Unknown stands for CurrentPlatform.
    std::shared_ptr<SDKAuthInitparameter> GetSDKAuthInitialedParameter(Login::Platform platform) const;
    std::shared_ptr<SDKAuthInitparameter> GetPlatformInitParameter(Login::Platform platform) const;
    std::shared_ptr<SDKAuthInitparameter> GetChannelPlatformInitParameter() const;
    void SilentRequestLogDataAsync();
    std::string GetUser(Login::Platform platform) const;
    std::string GetPassword(Login::Platform platform) const;
    void PrivateAuthorize(Login::Platform platform, AuthLoginCallBack callBack);
    bool SetAuth2Info(Login::Platform platform, const std::string& content);
    void GetRealNameInfo(AuthLoginCallBack callBack);
    void BindAuthorize(const std::string& ClientID, const std::string& User, const std::string& Password,
                       const std::string& UDID, Login::Platform platform, AuthLoginCallBack callBack,
                       const std::optional<std::string>& Scope);
    void PublicAuthorize(const std::string& ClientID, const std::string& User, const std::string& Password,
                         const std::string& UDID, Login::Platform platform, AuthLoginCallBack callBack,
                         const std::optional<std::string>& Scope);
    // The first-generation chain.
    void Init_V3(Login::Platform platform, AuthLoginCallBack callBack);
    void RefreshAccessToken_V3(Login::Platform platform, AuthLoginCallBack callBack);
    void Login_V3(Login::Platform platform, AuthLoginCallBack callBack);
    void PrivateInit(Login::Platform platform, AuthLoginCallBack callBack);
    void PrivateRefreshToken(Login::Platform platform, AuthLoginCallBack callBack);
    void PrivateLogin(Login::Platform platform, AuthLoginCallBack callBack);

    static std::string SafeGetString(const ObjectMap* dict, const std::string& key);
    static bool IsErrorCodeMatched(const std::string& response,
                                   const std::vector<AuthV3CallbackCode>& targetCodes);

    bool IsWechatAppInstalled();
    void VerifySelfNumberToken(int32_t timeout, SDKLogin::LoginCallBack cb);
    void HideLoginLoading();
    void CancelLogin(bool anim, SDKLogin::LoginCallBack cb);
    bool IsInsertedSimCard();
    std::optional<std::string> GetCurrentCarrierName();
    std::optional<std::string> GetCurrentMobileNetworkName();
    bool IsDeviceCellularDataEnable();
    void GetUserInfoWithThirdChannel(Login::Platform platform, AuthCallBack callback,
                                     const std::any& extension);

    // ---- the channel sign-in ----
    void LoginV3(Login::Platform platform, AuthCallBack callBack, const std::any& extension,
                 bool queryCharacterWhenLogin);
    void LoginV3Domestic(Login::Platform platform, AuthCallBack callBack, const std::any& extension);
    static Login::Platform GetLoginRealPlatform(Login::Platform platform);
    void HandleInnerAuthorizeResult(Login::Platform platform, bool success, const std::string& message,
                                    const std::any& result, AuthCallBack callBack);
    void RespondsLoginError(Login::Platform platform, const std::string& message, const std::string& data,
                            AuthCallBack callBack);
    bool InternalCheckPhoneBind(Login::Platform platform, Login::Platform specificPlatform,
                                const AuthCallBack& callBack, const std::string& message,
                                const std::any& result);
    bool CheckCertificationStatus(Login::Platform platform, std::function<void(bool)> callBack);
    void CheckTheAccountHasCharacter(const std::string& accountID, AuthCallBack callBack);
    void CheckAutoBindingAnonymous(Login::Platform platform, AuthCallBack callBack);

    // ---- binding a further sign-in to the signed-in account ----
    void BindAccount(Login::Platform platform, AuthCallBack callback, const std::string& extension);
    // For a platform the facade has just initialised.
    void BindAccountV3(std::shared_ptr<SDKAuthInitparameter> param, AuthCallBack callback);
    // `extension` is not used.
    void RespodnsBindAccountLogin(Login::Platform platform, AuthCallBack callback,
                                  const std::string& extension);
    // The side authorisation of the channel's credential and the link to the signed-in
    // account (character list of the channel's account first).
    void RespondsBindAccountAuthorize(Login::Platform platform, AuthCallBack callback);

    // ---- verification codes, real-name certification, account lookup ----
    void RequestPhoneCode(const std::string& phone, AuthCallBack callBack);
    void VerifyPhoneCode(const std::string& phone, const std::string& code, AuthCallBack callBack);
    void GetMailboxCode(const std::string& mailAddress, AuthCallBack callback);
    void VerifyMailboxCode(const std::string& mailAddress, const std::string& code, AuthCallBack callback);
    // Data: the AntiAddictionInfo on success.
    void MakeCertification(const std::string& name, const std::string& idCard, AuthCallBack callBack);
    AntiAddictionInfo GetCertificationInfo() const;
    // Data: a std::vector<ChannelAccount>.
    void AccountFind(AuthCallBack callBack);
    // Data: an AccountInfo.
    void FindAccount(AuthCallBack callBack);
    void GetAccountEmail();

    // ---- silent re-sign-in and log-out ----
    void RefreshTokenV3(Login::Platform platform, AuthCallBack callBack, const std::any& extension);
    void ZelRefreshToken(Login::Platform platform, AuthLoginCallBack callBack);
    void RefreshTokenV3Domestic(Login::Platform platform, AuthCallBack callBack, const std::any& extension);
    void LogOutV3(AuthCallBack callBack);
    void LogOutV3(AuthCallBack callBack, const std::any& extension);
    void LogOutV3(Login::Platform platform, AuthCallBack callBack, const std::any& extension);
    bool LogOut(Login::Platform platform);
    static bool IsNeedLogOut(Login::Platform platform);

    // A new process (tests).
    void ResetForTests();

private:
    SDKAuthImplement() = default;
    enum class Resolution { Login, Bind, Refresh };
    // Sets CurrentPlatform and CurrentCcnPlatform to `platform`, then the platform the
    // channel really used.
    Login::Platform ResolvePlatform(Login::Platform platform, Resolution variant);
    // After a successful account authorisation of a sign-in or refresh: the phone-bind
    // rule, then anonymous success or the certification check.
    // `milestone` is the batch record text of an answer without a character check (none
    // on the refresh path).
    void AfterAuthorize(Login::Platform asked, Login::Platform resolved, const std::string& message,
                        const std::any& result, bool queryCharacterWhenLogin, bool refresh,
                        const std::string& milestone, AuthCallBack callBack);
    void RespondsBindAccountGetCharacterList(Login::Platform platform, const std::string& data,
                                             std::string bindUser, const std::string& bindPassword,
                                             AuthCallBack callback);
    void RespondsBindAccountCheckCharacterList(Login::Platform platform, const std::string& data,
                                               const std::string& bindUser, const std::string& bindPassword,
                                               AuthCallBack callback);
    void RespondsBindAccount(Login::Platform platform, const std::string& bindUser,
                             const std::string& bindPassword, AuthCallBack callback);
    static void RespondsBindAccountResult(const std::string& data, AuthCallBack callback);
    void SignEveryAdapterOut();
    void Lookup(bool full, AuthCallBack callBack);
    // The real-name fetch of mainland builds after an account answer that holds a token.
    void AnswerAfterRealName(const std::string& content, AuthLoginCallBack callBack);
    std::string JoinedScope() const;
    std::string AuthorizeUrl() const;
};

// The text form of a callback's data object ("" for none).
std::string DataText(const std::any& data);

}  // namespace Zel
