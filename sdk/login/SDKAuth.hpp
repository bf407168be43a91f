#pragma once
// The login facade through which the gameplay signs a player in: it checks arguments,
// throttles repeated calls, chains the steps of a login (channel init, silent refresh or
// sign-in, the play-time check, the character login), records milestones and answers in
// one vocabulary, AuthV3CallbackCode. The work of each step is SDKAuthImplement's. Every
// operation is static, answers through its callback (an absent one makes it silent) and
// throws nothing.

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Task.hpp"
#include "sdk/core/Types/AntiAddictionInfo.hpp"
#include "sdk/core/Types/AuthV3CallbackCode.hpp"
#include "sdk/core/Types/LoginTypes.hpp"
#include "sdk/login/AuthAccountInfo.hpp"
#include "sdk/login/CharacterStruct.hpp"
#include "sdk/login/Model/AccountLoginModel.hpp"
#include "sdk/login/SDKAuthInitparameter.hpp"
#include "sdk/login/SDKLogin.hpp"

namespace Zel {

enum class AccountBannedType : int {
    AccountBannedTypeNone = -1,
    AccountBannedTypeTime = 0,
    AccountBannedTypePermanent = 1
};
// Offered to the gameplay; the SDK does not read it.
enum class AccountBannedStatus : int { AccountNormal = 0, AccountBanned = 1, DeviceBanned = 2 };

class SDKCharacterInfo;

// The one-call login's view of the game (FilterCharacter picks a character id; blank
// picks the first).
class IAuthCallBack {
public:
    virtual ~IAuthCallBack() = default;
    virtual Engine::Task<std::string> FilterCharacter(std::vector<CharacterStruct> characters) = 0;
    virtual void OnSuccess(const std::string& data) = 0;
    virtual void OnCancel() = 0;
    virtual void OnFail(AuthV3CallbackCode code, const std::string& message) = 0;
};

class SDKAuth {
public:
    using AuthCallBack = AuthV3CallBack;
    using AuthLoginCallBack =
        std::function<void(bool success, const std::string& message, const std::any& data)>;
    using AuthBindCallBack =
        std::function<void(bool success, const std::string& message, const std::any& data)>;
    class IAuthLoginCallback {
    public:
        virtual ~IAuthLoginCallback() = default;
        virtual void OnSuccess(const Model::AccountLoginModel& model) = 0;
        virtual void OnFail(AuthV3CallbackCode code, const std::string& message) = 0;
    };
    using CertificationHandler =
        std::function<void(const std::string& name, const std::string& idCard, AuthCallBack callBack)>;

    // ---- state ----
    static bool IsSwitchAccount();
    // The parsed account record of the last account authorisation (none after a log-out).
    static std::shared_ptr<AuthAccountInfo> AuthResultInfo();
    static void SetAuthResultInfo(std::shared_ptr<AuthAccountInfo> info);
    // The scopes of the account and character authorisations; none is no valid value.
    static std::optional<std::vector<std::string>> DefaultScope();
    static void SetDefaultScope(std::optional<std::vector<std::string>> scope);

    // ---- sign-in ----
    // clientID and clientKey are accepted and not used.
    static void InitV3(Login::Platform platform, AuthCallBack callback, const std::string& clientID,
                       const std::string& clientKey, const std::any& extension, const std::string& user,
                       const std::string& password, const std::string& udid);
    static void InitV3(std::shared_ptr<SDKAuthInitparameter> param, AuthCallBack callBack);
    static void InitAndLoginV3(std::shared_ptr<SDKAuthInitparameter> param, AuthCallBack callBack,
                               bool queryCharacterWhenLogin);
    // The flag is accepted; the login always lists the characters.
    static void InitAndLoginV3(std::shared_ptr<SDKAuthInitparameter> param,
                               std::shared_ptr<IAuthLoginCallback> callBack, bool queryCharacterWhenLogin);
    static void SwitchAccountV3(std::shared_ptr<SDKAuthInitparameter> param, AuthCallBack callBack,
                                bool queryCharacterWhenLogin);
    // Silent refresh first, the full sign-in when it fails.
    static void LoginV3(Login::Platform platform, AuthCallBack callBack, bool queryCharacterWhenLogin);
    // The full sign-in without a refresh, listing the characters.
    static void LoginV3(Login::Platform platform, AuthCallBack callBack, const std::any& extension);
    static void RefreshTokenV3(Login::Platform platform, AuthCallBack callBack, const std::any& extension);
    static void LogOutV3(Login::Platform platform, AuthCallBack callback, const std::any& extension);
    static void LogOutV3(AuthCallBack callBack);
    static void LoginDomestic(std::shared_ptr<SDKAuthInitparameter> param, AuthCallBack callBack);
    // Links a further sign-in to the signed-in account.
    static void BindAccountV3(std::shared_ptr<SDKAuthInitparameter> param, AuthCallBack callBack);
    static void BindAccountV3(Login::Platform platform, AuthCallBack callback, const std::string& extension);
    static void GetChannelUserInfo(AuthCallBack callback, const std::any& extension);
    static void GetChannelUserInfo(Login::Platform platform, AuthCallBack callback,
                                   const std::any& extension);
    static Login::Platform GetChannelLoginPlatform();
    static std::string GetChannelCustomParams(const std::string& key);
    static std::shared_ptr<SDKAuthInitparameter> GetSDKAuthInitialedParameter(Login::Platform platform);
    static void SwitchBindCacheToLogin();

    // ---- account state ----
    static void SetAuthAccountInfo(const std::optional<std::string>& content);
    static int64_t GetCurrentAccountBannedTime();
    // The account's real-name and play-time record, from the SDK manager's account record.
    static AntiAddictionInfo GetCertificationInfo();
    // Submits real-name certification (data: the AntiAddictionInfo on success).
    static void makeCertification(const std::string& name, const std::string& idCard, AuthCallBack callBack);
    // Replaces the certification request (tests of its callers); an empty handler restores it.
    static void SetCertificationHandlerForTests(CertificationHandler handler);
    // Verification codes and the account lookup (data: std::vector<ChannelAccount> for
    // AccountFind, AccountInfo for FindAccount).
    static void RequestPhoneCode(const std::string& phone, AuthCallBack callBack);
    static void GetMailboxCode(const std::string& mailAddress, AuthCallBack callback);
    static void PostAccountEmail();
    static void AccountFind(AuthCallBack callBack);
    static void FindAccount(AuthCallBack callBack);
    static bool CheckLocalPhoneData();
    static bool CheckLocalMailboxData();

    // ---- device and channel queries (the one-click and WeChat adapters, late-bound) ----
    static bool IsWechatAppInstalled();
    static void VerifySelfNumberToken(int32_t timeout, SDKLogin::LoginCallBack cb);
    static void HideLoginLoading();
    static void CancelLogin(bool anim, SDKLogin::LoginCallBack cb);
    static bool IsInsertedSimCard();
    static std::optional<std::string> GetCurrentCarrierName();
    static std::optional<std::string> GetCurrentMobileNetworkName();
    static bool IsDeviceCellularDataEnable();

    // ---- first generation ----
    // clientKey is not used.
    static void Login(Login::Platform platform, AuthLoginCallBack callBack, const std::string& clientID,
                      const std::string& clientKey, const std::string& user, const std::string& passWord,
                      const std::string& udid, const std::any& extension);
    static bool LogOut(Login::Platform platform);
    static void BindAccount(Login::Platform platform, AuthCallBack Callback, const std::string& Extension);
    // The adapter's token and user id (the Android adapter's when the platform has none);
    // none when neither is registered.
    static std::optional<std::string> Token(Login::Platform platform);
    static std::optional<std::string> UserId(Login::Platform platform);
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

    // ---- character login ----
    static void SetCharacterInfo(std::shared_ptr<SDKCharacterInfo> info, AuthCallBack callBack);
    static void DoCharacterAuthorize(const std::string& characterID, AuthBindCallBack callBack);
    static void AutoLogin(std::shared_ptr<SDKAuthInitparameter> param, Login::Platform platform,
                          std::shared_ptr<IAuthCallBack> callBack);

    // A new process (tests): state back to its start values.
    static void ResetForTests();

private:
    friend class SDKAuthTestAccess;
    static AccountBannedType GetCurrentAccountBannedType();
    static void LoginV3WithCheckAntiAddiction(Login::Platform platform, AuthCallBack callBack,
                                              bool queryCharacterWhenLogin, int attempt);
    static void LoginV3Domestic(std::shared_ptr<SDKAuthInitparameter> param, AuthCallBack callBack);
    static void BindAnonymousAccount(std::shared_ptr<SDKAuthInitparameter> param, AuthCallBack callBack);
    static void InitAndLogin(std::shared_ptr<SDKAuthInitparameter> param, AuthCallBack callBack,
                             bool queryCharacterWhenLogin, bool switchAccount);
    static void UnifiedLogin(std::shared_ptr<SDKAuthInitparameter> param,
                             std::shared_ptr<IAuthCallBack> callBack);
    static void CharacterLogin(std::optional<ObjectMap> clientInfo, std::shared_ptr<IAuthCallBack> callBack);
    static Engine::Task<void> PickCharacter(std::vector<CharacterStruct> characters,
                                            std::shared_ptr<IAuthCallBack> callBack);
};

}  // namespace Zel
