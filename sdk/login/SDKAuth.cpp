// The login facade: arguments, throttling, the chain of a login, milestones and the ban
// state. The character half is in SDKAuthCharacter.cpp.
#include "sdk/login/SDKAuth.hpp"

#include <mutex>
#include <utility>

#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "engine/Text/Format.hpp"
#include "sdk/channel/GlobalSDK.hpp"
#include "sdk/channel/InternalSDK.hpp"
#include "sdk/channel/ZelSdk.hpp"
#include "sdk/core/Collector/UploadLogUtil.hpp"
#include "sdk/core/Manager/LoginRecords.hpp"
#include "sdk/core/Results/Codes.hpp"
#include "sdk/core/Types/AntiAddictionInfo.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"
#include "sdk/login/AntiAddictionManager.hpp"
#include "sdk/login/LoginProxy.hpp"
#include "sdk/login/LoginSupport.hpp"
#include "sdk/login/SDKAuthImplement.hpp"
#include "sdk/login/SDKAuthParameterTool.hpp"

namespace Zel {
namespace {

struct Handler {
    std::mutex mutex;
    SDKAuth::CertificationHandler fn;
};
Handler& TheHandler() {
    static Handler* handler = new Handler();
    return *handler;
}

using C = AuthV3CallbackCode;

}  // namespace

using Login::Platform;
using LoginSupport::Batch;
using LoginSupport::Log;
using LoginSupport::Name;

namespace {

struct FacadeState {
    bool isSwitchAccount = false;
    std::shared_ptr<AuthAccountInfo> authResultInfo;
};
FacadeState& State() {
    static FacadeState* state = new FacadeState();
    return *state;
}

SDKAuthImplement& Impl() { return SDKAuthImplement::Instance(); }

void Upload(const std::string& action, C code, const std::string& message, Platform platform) {
    LoginSupport::Upload(action, AuthV3CallbackCodeName(code), message, Name(platform));
}

void GameIdUpload(const std::string& action, C code, const std::string& message, Platform platform) {
    UploadLogUtil::Instance().UploadCallbackByGameIdWithDefaultSwitchOn(action, AuthV3CallbackCodeName(code),
                                                                        message, Name(platform));
}

// A failed play-time check restarts the guarded login at most this often.
constexpr int kMaxPlayTimeRestarts = 3;

std::string ArgText(const std::shared_ptr<SDKAuthInitparameter>& param, const char* key) {
    if (!param->Args) return {};
    auto it = param->Args->find(key);
    return it == param->Args->end() ? std::string() : TextForm(it->second).value_or("");
}

}  // namespace

// ---- state ----

bool SDKAuth::IsSwitchAccount() { return State().isSwitchAccount; }
std::shared_ptr<AuthAccountInfo> SDKAuth::AuthResultInfo() { return State().authResultInfo; }
void SDKAuth::SetAuthResultInfo(std::shared_ptr<AuthAccountInfo> info) {
    State().authResultInfo = std::move(info);
}
std::optional<std::vector<std::string>> SDKAuth::DefaultScope() { return Impl().DefaultScope; }
void SDKAuth::SetDefaultScope(std::optional<std::vector<std::string>> scope) {
    Impl().DefaultScope = std::move(scope);
}

void SDKAuth::ResetForTests() {
    State() = FacadeState();
    Impl().ResetForTests();
}

void SDKAuth::SetAuthAccountInfo(const std::optional<std::string>& content) {
    auto info = std::make_shared<AuthAccountInfo>();
    info->SetAuthAccountInfo(content);
    State().authResultInfo = std::move(info);
}

// ---- sign-in ----

void SDKAuth::InitV3(Platform platform, AuthCallBack callback, const std::string&, const std::string&,
                     const std::any& extension, const std::string& user, const std::string& password,
                     const std::string& udid) {
    if (udid.empty()) {
        if (callback) callback(C::AUTH_MISSING_PARAMTERS, "Missing parameter : udid", std::string());
        return;
    }
    Impl().Udid = udid;
    if (platform == Platform::Anonymous) {
        if (user.empty() || password.empty()) {
            if (callback)
                callback(C::AUTH_MISSING_PARAMTERS,
                         user.empty() ? "Missing parameter : user" : "Missing parameter : password",
                         std::string());
            return;
        }
        // The anonymous user and password are read from the parameter stored below.
    }
    Impl().Extension = extension;
    auto param = std::make_shared<SDKAuthInitparameter>();
    param->Udid = udid;
    if (platform == Platform::Facebook) param->Permissions = DataText(extension);
    if (platform == Platform::GooglePlusV3)
        param->AppKey =
            extension.has_value() ? std::optional<std::string>(DataText(extension)) : std::nullopt;
    if (platform == Platform::Anonymous) {
        param->Account = user;
        param->Password = password;
    }
    param->Platform = platform;
    Impl().InitV3(param, std::move(callback));
}

void SDKAuth::InitV3(std::shared_ptr<SDKAuthInitparameter> param, AuthCallBack callBack) {
    Impl().InitV3(std::move(param), std::move(callBack));
}

void SDKAuth::InitAndLoginV3(std::shared_ptr<SDKAuthInitparameter> param, AuthCallBack callBack,
                             bool queryCharacterWhenLogin) {
    InitAndLogin(std::move(param), std::move(callBack), queryCharacterWhenLogin, false);
}

void SDKAuth::SwitchAccountV3(std::shared_ptr<SDKAuthInitparameter> param, AuthCallBack callBack,
                              bool queryCharacterWhenLogin) {
    InitAndLogin(std::move(param), std::move(callBack), queryCharacterWhenLogin, true);
}

void SDKAuth::InitAndLogin(std::shared_ptr<SDKAuthInitparameter> param, AuthCallBack callBack,
                           bool queryCharacterWhenLogin, bool switchAccount) {
    if (!param) {
        if (callBack) callBack(C::AUTH_MISSING_PARAMTERS, "Missing parameter : param", std::any());
        return;
    }
    State().isSwitchAccount = switchAccount;
    const std::string paramText = param->ToString();
    Log((switchAccount ? "SwitchAccountV3  " : "InitAndLoginV3  ") + paramText);
    Batch("cp_init_and_login", paramText, param->Platform);
    if (switchAccount)
        LoginSupport::Upload(
            "cp_init_and_login", "SwitchAccountV3",
            Engine::Format("queryCharacterWhenLogin={0} param={1}", queryCharacterWhenLogin, paramText),
            Name(param->Platform));
    if (Utils::CommonUtil::Instance().IsApiInvokedTooQuick("InitAndLoginV3_" + Name(param->Platform), 200)) {
        const std::string busy(Utils::GlobalUtil::sApiRequestInProgress);
        if (callBack) callBack(C::AUTH_UNKNOWN_ERROR, busy, std::any());
        Upload("sdk_login_call_frequently", C::AUTH_UNKNOWN_ERROR, busy, param->Platform);
        if (!switchAccount)
            GameIdUpload("SDK_Auth_Init_And_Login_V3", C::AUTH_UNKNOWN_ERROR,
                         "Init and login v3 call frequently.Try again with some delay.", param->Platform);
        return;
    }
    if (param->Platform == Platform::Android && param->Args && param->Args->contains("login_type")) {
        const std::string type = ArgText(param, "login_type");
        if (type == "Phone") {
            param->Platform = Platform::Phone;
            param->Phone = ArgText(param, "phone_number");
            param->Code = ArgText(param, "verification_code");
            Log("Platform.Android convert to Platform.Phone");
        } else if (type == "Anonymous") {
            param->Platform = Platform::Anonymous;
            param->Account = ArgText(param, "account");
            param->Password = ArgText(param, "password");
            Log("Platform.Android convert to Platform.Anonymous");
        }
    }
    const Platform platform = param->Platform;
    if (!V3SDKManager::Instance().isInit()) {
        const std::string text = "Fail InitAndLoginV3,None init?";
        if (callBack) callBack(C::AUTH_UNKNOWN_ERROR, text, std::any());
        if (!switchAccount) Upload("cp_init_and_login_callback", C::AUTH_UNKNOWN_ERROR, text, platform);
        Batch("cp_init_and_login_callback", text, platform);
        if (!switchAccount) GameIdUpload("SDK_Auth_Init_And_Login_V3", C::AUTH_UNKNOWN_ERROR, text, platform);
        return;
    }
    if (!switchAccount)
        LoginSupport::Upload(
            "cp_init_and_login", "InitAndLoginV3",
            Engine::Format("InitAndLoginV3 before call init.queryCharacterWhenLogin={0} param={1}",
                           queryCharacterWhenLogin, paramText),
            Name(platform));
    Impl().InitV3(param, [platform, callBack, queryCharacterWhenLogin, switchAccount](
                             C code, const std::string& message, const std::any& data) {
        const std::string text = Engine::Format("Code: {0}, message: {1}, data: {2}",
                                                AuthV3CallbackCodeName(code), message, DataText(data));
        Batch("sdk_login_init_callback", text, platform);
        Upload("sdk_login_init_callback", code, text, platform);
        if (code != C::AUTH_SUCCESS) {
            if (callBack) callBack(code, message, data);
            Batch("cp_init_and_login_callback", text, platform);
            if (!switchAccount)
                GameIdUpload("SDK_Auth_Init_And_Login_V3", code,
                             Engine::Format("InitAndLoginV3...InitV3 failed, code:{0}, message:{1}",
                                            AuthV3CallbackCodeName(code), message),
                             platform);
            return;
        }
        LoginV3WithCheckAntiAddiction(platform, callBack, queryCharacterWhenLogin, 0);
    });
}

void SDKAuth::LoginV3WithCheckAntiAddiction(Platform platform, AuthCallBack callBack,
                                            bool queryCharacterWhenLogin, int attempt) {
    const bool needCheck = LoginSupport::Lower(GetChannelCustomParams("CheckAntiAddiction")) == "true";
    LoginV3(
        platform,
        [platform, callBack, queryCharacterWhenLogin, needCheck, attempt](C code, const std::string& message,
                                                                          const std::any& data) {
            const bool signedIn = code == C::AUTH_SUCCESS || code == C::AUTH_EMPTY_CHARACTER;
            if (!signedIn)
                GameIdUpload("SDK_Auth_Init_And_Login_V3", code, "LoginV3 msg:" + message, platform);
            if (!signedIn || !needCheck ||
                SDKAuthImplement::GetLoginRealPlatform(platform) == Platform::Anonymous) {
                if (callBack) callBack(code, message, data);
                return;
            }
            AntiAddictionManager::Instance().CheckAuthedAntiAddiction(
                [platform, callBack, queryCharacterWhenLogin, attempt](
                    bool success, int errorCode, const std::string& checkMessage, const std::any& checkData) {
                    if (errorCode == Codes::CODE_SUCCEED && success) {
                        if (callBack) callBack(C::AUTH_SUCCESS, checkMessage, checkData);
                    } else if (errorCode == Codes::CODE_CANCELED) {
                        auto& exit = AntiAddictionManager::Instance().ExitCallBack;
                        if (exit)
                            exit(Login::ResultCode::ExitGame, checkMessage);
                        else if (callBack)
                            callBack(C::AUTH_UNKNOWN_ERROR, checkMessage, checkData);
                    } else if (attempt + 1 >= kMaxPlayTimeRestarts) {
                        if (callBack) callBack(C::AUTH_UNKNOWN_ERROR, checkMessage, checkData);
                    } else {
                        LoginV3WithCheckAntiAddiction(platform, callBack, queryCharacterWhenLogin,
                                                      attempt + 1);
                    }
                });
        },
        queryCharacterWhenLogin);
}

void SDKAuth::LoginV3(Platform platform, AuthCallBack callBack, bool queryCharacterWhenLogin) {
    Log(Engine::Format("Auth platform:{0} LoginV3", Name(platform)));
    const std::any extension = Impl().Extension;
    Impl().RefreshTokenV3(
        platform,
        [platform, callBack, extension, queryCharacterWhenLogin](C code, const std::string& message,
                                                                 const std::any& data) {
            if (code == C::AUTH_SUCCESS) {
                if (callBack) callBack(code, message, data);
                Batch("cp_init_and_login_callback",
                      Engine::Format("RefreshTokenV3 callback. code: {0}, message: {1}",
                                     AuthV3CallbackCodeName(code), message),
                      platform);
                return;
            }
            if (code == C::AUTH_PHONE_LOGIN_PASSWORD_INVALID && platform == Platform::Phone) {
                if (callBack) callBack(code, message, data);
                Batch("cp_init_and_login_callback",
                      Engine::Format("RefreshTokenV3 callback.code: {0}, message: {1}, data: {2}",
                                     AuthV3CallbackCodeName(code), message, DataText(data)),
                      platform);
                return;
            }
            Log(Engine::Format(
                "Auth platform:{0} RefreshTokenV3 callback failed, start AuthImplement LoginV3",
                Name(platform)));
            Impl().LoginV3(platform, callBack, extension, queryCharacterWhenLogin);
        },
        extension);
}

void SDKAuth::LoginV3(Platform platform, AuthCallBack callBack, const std::any& extension) {
    Impl().LoginV3(platform, std::move(callBack), extension, true);
}

void SDKAuth::RefreshTokenV3(Platform platform, AuthCallBack callBack, const std::any& extension) {
    Impl().RefreshTokenV3(platform, std::move(callBack), extension);
}

void SDKAuth::LogOutV3(Platform, AuthCallBack callback, const std::any&) {
    Impl().LogOutV3(std::move(callback));
}

void SDKAuth::LogOutV3(AuthCallBack callBack) { Impl().LogOutV3(std::move(callBack)); }

void SDKAuth::LoginDomestic(std::shared_ptr<SDKAuthInitparameter> param, AuthCallBack callBack) {
    if (!param) {
        if (callBack) callBack(C::AUTH_MISSING_PARAMTERS, "Missing parameter : param", std::any());
        return;
    }
    Log(Engine::Format("Auth platform:{0} LoginDomestic", Name(param->Platform)));
    if (!V3SDKManager::Instance().isInit()) {
        if (callBack) callBack(C::AUTH_UNKNOWN_ERROR, "Fail LoginDomestic,None init?", std::any());
        return;
    }
    Impl().InitV3(param, [param, callBack](C code, const std::string& message, const std::any& data) {
        if (code != C::AUTH_SUCCESS) {
            if (callBack) callBack(code, message, data);
            return;
        }
        // A Huawei account without a character is bound to the device's guest account.
        LoginV3Domestic(param,
                        [param, callBack](C code2, const std::string& message2, const std::any& data2) {
                            if (code2 == C::AUTH_EMPTY_CHARACTER && param->Platform == Platform::HuaweiHms)
                                return BindAnonymousAccount(param, callBack);
                            if (callBack) callBack(code2, message2, data2);
                        });
    });
}

void SDKAuth::LoginV3Domestic(std::shared_ptr<SDKAuthInitparameter> param, AuthCallBack callBack) {
    const Platform platform = param->Platform;
    const std::any extension = Impl().Extension;
    Impl().RefreshTokenV3Domestic(
        platform,
        [param, platform, callBack, extension](C code, const std::string& message, const std::any& data) {
            if (code == C::AUTH_SUCCESS ||
                (code == C::AUTH_PHONE_LOGIN_PASSWORD_INVALID && platform == Platform::Phone)) {
                if (callBack) callBack(code, message, data);
                return;
            }
            Impl().LoginV3Domestic(platform, callBack, extension);
        },
        extension);
}

void SDKAuth::BindAnonymousAccount(std::shared_ptr<SDKAuthInitparameter> param, AuthCallBack callBack) {
    Log("BindAnonymousAccount");
    param->Platform = Platform::Anonymous;
    BindAccountV3(std::move(param), std::move(callBack));
}

void SDKAuth::BindAccountV3(std::shared_ptr<SDKAuthInitparameter> param, AuthCallBack callBack) {
    State().isSwitchAccount = false;
    if (!param) {
        if (callBack) callBack(C::AUTH_MISSING_PARAMTERS, "Missing parameter : param", std::any());
        return;
    }
    Impl().InitV3(param, [param, callBack](C code, const std::string& message, const std::any& data) {
        if (code != C::AUTH_SUCCESS) {
            if (callBack) callBack(code, message, data);
            return;
        }
        Impl().BindAccountV3(param, callBack);
    });
}

void SDKAuth::BindAccountV3(Platform platform, AuthCallBack callback, const std::string& extension) {
    Impl().BindAccount(platform, std::move(callback), extension);
}

void SDKAuth::BindAccount(Platform platform, AuthCallBack Callback, const std::string& Extension) {
    Impl().BindAccount(platform, std::move(Callback), Extension);
}

void SDKAuth::GetChannelUserInfo(AuthCallBack callback, const std::any& extension) {
    const Platform platform = GetChannelLoginPlatform();
    Log(Engine::Format("To get latest login channel user info.{0}", Name(platform)));
    GetChannelUserInfo(platform, std::move(callback), extension);
}

void SDKAuth::GetChannelUserInfo(Platform platform, AuthCallBack callback, const std::any& extension) {
    Impl().GetUserInfoWithThirdChannel(platform, std::move(callback), extension);
}

Platform SDKAuth::GetChannelLoginPlatform() {
    if (ZelSdk::IsDomesticChannel()) {
        const std::string name = ZelSdk::GetChannelClassName();
        if (name == "huawei") return Platform::HuaweiHms;
        if (name == "mi") return Platform::XiaoMi;
        if (name == "oppo") return Platform::Oppo;
        if (name == "jiuyou") return Platform::NineGame;
        if (name != "internal") return Platform::Unknown;
        const std::string cached = InternalSDK::GetInternalCacheLoginType();
        if (cached.empty()) return Platform::Unknown;
        if (auto named = Login::PlatformFromName(cached)) return *named;
        int64_t number = Utils::GlobalUtil::StrToInt64(cached, -1);
        size_t count = 0;
        const Platform* all = Login::AllPlatforms(count);
        for (size_t i = 0; i < count; ++i)
            if (static_cast<int64_t>(all[i]) == number) return all[i];
        return Platform::Unknown;
    }
    const Platform platform = LoginSupport::LateBoundPlatform(
                                  Platform::AndroidGlobal, "Zel.AndroidGlobalLogin", "GetLastLoginPlatform")
                                  .value_or(Platform::Unknown);
    Log(Engine::Format("Get channel login platform from AndroidGlobalLogin.{0}", Name(platform)));
    return platform;
}

std::string SDKAuth::GetChannelCustomParams(const std::string& key) {
    try {
        const std::string stored = SDKAuthParameterTool::GetValueWithKey(key);
        Log(Engine::Format("Get channel custom params.key={0} blank={1}", key, IsBlank(stored)));
        if (!IsBlank(stored)) return stored;
        std::optional<std::string> value = ZelSdk::IsDomesticChannel()
                                               ? ZelSdk::GetCustomParams(key)
                                               : GlobalSDK::Instance().GetCustomParams(key);
        return value.value_or("");
    } catch (const std::exception& e) {
        Log(std::string("Exception get channel custom params.e=") + e.what() + " key=" + key);
        return {};
    }
}

std::shared_ptr<SDKAuthInitparameter> SDKAuth::GetSDKAuthInitialedParameter(Platform platform) {
    return Impl().GetSDKAuthInitialedParameter(platform);
}

void SDKAuth::SwitchBindCacheToLogin() {
    LoginSupport::LateBound(Platform::AndroidGlobal, "Zel.AndroidGlobalLogin", "SwitchBindCacheToLogin");
}

// ---- account state ----

AccountBannedType SDKAuth::GetCurrentAccountBannedType() {
    auto info = AuthResultInfo();
    if (!info || info->forbid_type.empty()) return AccountBannedType::AccountBannedTypeNone;
    if (info->forbid_type == "0") return AccountBannedType::AccountBannedTypeTime;
    if (info->forbid_type == "1") return AccountBannedType::AccountBannedTypePermanent;
    return AccountBannedType::AccountBannedTypeNone;
}

int64_t SDKAuth::GetCurrentAccountBannedTime() {
    auto info = AuthResultInfo();
    if (!info || info->forbid_until == 0) return 0;
    switch (GetCurrentAccountBannedType()) {
        case AccountBannedType::AccountBannedTypeTime:
            return info->forbid_until;
        case AccountBannedType::AccountBannedTypePermanent:
            return -1;
        default:
            return 0;
    }
}

AntiAddictionInfo SDKAuth::GetCertificationInfo() { return Impl().GetCertificationInfo(); }

void SDKAuth::RequestPhoneCode(const std::string& phone, AuthCallBack callBack) {
    Impl().RequestPhoneCode(phone, std::move(callBack));
}
void SDKAuth::GetMailboxCode(const std::string& mailAddress, AuthCallBack callback) {
    Impl().GetMailboxCode(mailAddress, std::move(callback));
}
void SDKAuth::PostAccountEmail() { Impl().GetAccountEmail(); }
void SDKAuth::AccountFind(AuthCallBack callBack) { Impl().AccountFind(std::move(callBack)); }
void SDKAuth::FindAccount(AuthCallBack callBack) { Impl().FindAccount(std::move(callBack)); }

bool SDKAuth::CheckLocalPhoneData() {
    return LoginSupport::LateBoundFlag(Platform::Phone, "Zel.PhoneLoginProxy", "CheckPassWordIsSaved");
}

bool SDKAuth::CheckLocalMailboxData() {
    return LoginSupport::LateBoundFlag(Platform::Email, "Zel.MailboxLoginProxy", "IsMailboxPasswordSaved");
}

// ---- device and channel queries ----

bool SDKAuth::IsWechatAppInstalled() { return Impl().IsWechatAppInstalled(); }
void SDKAuth::VerifySelfNumberToken(int32_t timeout, SDKLogin::LoginCallBack cb) {
    Impl().VerifySelfNumberToken(timeout, std::move(cb));
}
void SDKAuth::HideLoginLoading() { Impl().HideLoginLoading(); }
void SDKAuth::CancelLogin(bool anim, SDKLogin::LoginCallBack cb) { Impl().CancelLogin(anim, std::move(cb)); }
bool SDKAuth::IsInsertedSimCard() { return Impl().IsInsertedSimCard(); }
std::optional<std::string> SDKAuth::GetCurrentCarrierName() { return Impl().GetCurrentCarrierName(); }
std::optional<std::string> SDKAuth::GetCurrentMobileNetworkName() {
    return Impl().GetCurrentMobileNetworkName();
}
bool SDKAuth::IsDeviceCellularDataEnable() { return Impl().IsDeviceCellularDataEnable(); }

// ---- first generation ----

void SDKAuth::Login(Platform platform, AuthLoginCallBack callBack, const std::string&, const std::string&,
                    const std::string&, const std::string&, const std::string& udid,
                    const std::any& extension) {
    // The client id and the anonymous user and password are read-only in the
    // implementation (they come from the app information and the stored parameter).
    Impl().Udid = udid;
    Impl().Extension = extension;
    Impl().CurrentPlatform = platform;
    Impl().Init_V3(platform, std::move(callBack));
}

bool SDKAuth::LogOut(Platform platform) { return Impl().LogOut(platform); }

std::optional<std::string> SDKAuth::Token(Platform platform) {
    Login::Proxy* proxy = Login::Proxy::P(platform);
    if (!proxy) proxy = Login::Proxy::P(Platform::Android);
    if (!proxy) return std::nullopt;
    return proxy->Token();
}

std::optional<std::string> SDKAuth::UserId(Platform platform) {
    Login::Proxy* proxy = Login::Proxy::P(platform);
    if (!proxy) proxy = Login::Proxy::P(Platform::Android);
    if (!proxy) return std::nullopt;
    return proxy->UserId();
}

std::string SDKAuth::IdToken() { return Login::Proxy::IdToken(); }
std::string SDKAuth::ServerAuthCode() { return Login::Proxy::ServerAuthCode(); }
std::string SDKAuth::ExpiresTime() { return Login::Proxy::ExpiresTime(); }
std::string SDKAuth::RefreshToken() { return Login::Proxy::RefreshToken(); }
std::optional<std::string> SDKAuth::AppLinkUrl() { return Login::Proxy::AppLinkUrl(); }
std::string SDKAuth::Email() { return Login::Proxy::Email(); }
std::string SDKAuth::UserName() { return Login::Proxy::UserName(); }
std::string SDKAuth::AvatarURL() { return Login::Proxy::AvatarURL(); }
std::string SDKAuth::UserSex() { return Login::Proxy::UserSex(); }
std::string SDKAuth::UserProfile() { return Login::Proxy::UserProfile(); }

void SDKAuth::makeCertification(const std::string& name, const std::string& idCard, AuthCallBack callBack) {
    CertificationHandler handler;
    {
        std::lock_guard lock(TheHandler().mutex);
        handler = TheHandler().fn;
    }
    if (handler) {
        handler(name, idCard, std::move(callBack));
    } else {
        Impl().MakeCertification(name, idCard, std::move(callBack));
    }
}

void SDKAuth::SetCertificationHandlerForTests(CertificationHandler handler) {
    std::lock_guard lock(TheHandler().mutex);
    TheHandler().fn = std::move(handler);
}

}  // namespace Zel
