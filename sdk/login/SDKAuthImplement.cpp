// Platform initialisation, the account authorisation and its side forms, the
// first-generation chain and the late-bound device calls.
#include "sdk/login/SDKAuthImplement.hpp"

#include <utility>

#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "engine/Text/Format.hpp"
#include "sdk/channel/ZelSdk.hpp"
#include "sdk/core/Device/Foundation.hpp"
#include "sdk/core/Device/ZqOpenUDID.hpp"
#include "sdk/core/Http/SDKCore.hpp"
#include "sdk/core/Manager/LoginRecords.hpp"
#include "sdk/core/Names/Names.hpp"
#include "sdk/core/SDKAppInfo.hpp"
#include "sdk/core/SdkSettings.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"
#include "sdk/login/Channels/AMLoginProxy.hpp"
#include "sdk/login/LoginProxy.hpp"
#include "sdk/login/LoginSupport.hpp"

namespace Zel {

using Login::Platform;
using Login::ResultCode;
using LoginSupport::Batch;
using LoginSupport::Log;
using LoginSupport::Name;
using C = AuthV3CallbackCode;

namespace {

Login::Proxy* AdapterOrAndroid(Platform platform) {
    Login::Proxy* proxy = Login::Proxy::P(platform);
    return proxy ? proxy : Login::Proxy::P(Platform::Android);
}

std::string AppendClientId(std::string url, const std::string& clientId) {
    url += url.find('?') == std::string::npos ? "?client_id=" : "&client_id=";
    return url + clientId;
}

}  // namespace

SDKAuthImplement& SDKAuthImplement::Instance() {
    static SDKAuthImplement* instance = [] {
        // The adapters built into the SDK register before the first sign-in.
        AMLoginProxy::BootstrapInit();
        return new SDKAuthImplement();
    }();
    return *instance;
}

void SDKAuthImplement::ResetForTests() { *this = SDKAuthImplement(); }

std::string SDKAuthImplement::ClientID() const {
    const SDKAppInfo& info = V3SDKManager::Instance().appInfo();
    if (info.GameId.empty() && info.GameVersion.empty()) return {};
    return info.ClientId();
}

std::string SDKAuthImplement::ClientKey() const { return V3SDKManager::Instance().appInfo().ClientKey; }

std::string SDKAuthImplement::AnonymousUserID() const {
    auto param = GetPlatformInitParameter(Platform::Anonymous);
    return param ? param->Account.value_or("") : std::string();
}

std::string SDKAuthImplement::AnonymousPassword() const {
    auto param = GetPlatformInitParameter(Platform::Anonymous);
    return param ? param->Password.value_or("") : std::string();
}

std::string SDKAuthImplement::CurrentAccountID() const { return V3SDKManager::Instance().AccountId(); }

std::string SDKAuthImplement::JoinedScope() const { return LoginSupport::JoinedScope(); }

std::string SDKAuthImplement::AuthorizeUrl() const {
    return AppendClientId(Names::SharedInstance().GetServerUrl(ServerName::Auth) + "/authorize", ClientID());
}

// ---- initialisation ----

void SDKAuthImplement::InitV3(std::shared_ptr<SDKAuthInitparameter> param, AuthCallBack callBack) {
    if (!param) {
        if (callBack) callBack(C::AUTH_MISSING_PARAMTERS, "Missing parameter : param", std::string());
        return;
    }
    const Platform platform = param->Platform;
    Log(Engine::Format("Auth InitV3, platform:{0}", Name(platform)));
    Batch("sdk_login_init", param->ToString(), platform);
    if (platform == Platform::Phone && IsBlank(param->Phone.value_or("")) &&
        !SDKAuth::CheckLocalPhoneData()) {
        if (callBack)
            callBack(C::AUTH_PHONE_LOGIN_NONE_CACHED_ERROR,
                     Engine::Format("Init Platform:{0}.phone is empty and none saved phone", Name(platform)),
                     std::string());
        return;
    }
    if (platform == Platform::Email && IsBlank(param->MailAddress.value_or("")) &&
        !SDKAuth::CheckLocalMailboxData()) {
        if (callBack)
            callBack(C::AUTH_MAILBOX_LOGIN_NONE_CACHED_ERROR,
                     Engine::Format("Init Platform:{0}.mail is empty and none saved mail", Name(platform)),
                     std::string());
        return;
    }
    if (!mInitializeed) mInitializeed.emplace();
    (*mInitializeed)[platform] = param;
    Udid = param->Udid;
    if (platform == Platform::Facebook) {
        Extension = param->Permissions;
    } else if (platform == Platform::Android) {
        Extension = param->Args ? Qvn::TMiniJSON::Serialize(Object(*param->Args)) : std::string("null");
    } else {
        Extension = param->AppKey.value_or("");
    }
    Log("Auth InitV3, start SDKLogin.Init");
    SDKLogin::Init(
        platform,
        [this, param, platform, callBack](ResultCode code, const std::string& msg, const std::any& data) {
            if (code == ResultCode::OK) {
                CurrentPlatform = platform;
                param->InitSuccess = true;
                if (!mInitializeed) mInitializeed.emplace();
                (*mInitializeed)[platform] = param;
                SilentRequestLogDataAsync();
                if (callBack) callBack(C::AUTH_SUCCESS, msg, data);
            } else if (callBack) {
                callBack(C::AUTH_UNKNOWN_ERROR, msg, data);
            }
        },
        "", "");
}

void SDKAuthImplement::InitV3(Platform platform, AuthCallBack callback, const std::any& extension) {
    SDKLogin::Init(
        platform,
        [this, platform, callback](ResultCode code, const std::string& msg, const std::any& data) {
            if (code == ResultCode::OK) {
                CurrentPlatform = platform;
                SilentRequestLogDataAsync();
                if (callback) callback(C::AUTH_SUCCESS, msg, data);
            } else if (callback) {
                callback(C::AUTH_UNKNOWN_ERROR, msg, data);
            }
        },
        DataText(extension), "");
}

std::shared_ptr<SDKAuthInitparameter> SDKAuthImplement::GetSDKAuthInitialedParameter(
    Platform platform) const {
    return GetPlatformInitParameter(platform == Platform::Unknown ? CurrentPlatform : platform);
}

std::shared_ptr<SDKAuthInitparameter> SDKAuthImplement::GetPlatformInitParameter(Platform platform) const {
    if (!mInitializeed) return nullptr;
    auto it = mInitializeed->find(platform);
    return it == mInitializeed->end() ? nullptr : it->second;
}

std::shared_ptr<SDKAuthInitparameter> SDKAuthImplement::GetChannelPlatformInitParameter() const {
    return GetPlatformInitParameter(ZelSdk::IsDomesticChannel() ? Platform::Android
                                                                : Platform::AndroidGlobal);
}

void SDKAuthImplement::SilentRequestLogDataAsync() {
    // The device service keeps the values; a fetch under way refuses a second handler.
    Foundation::RequestGoogleAdvertisingIDAsync([](std::string) {});
    Foundation::RequestFireBaseInstanceIDAsync([](std::string) {});
}

// ---- the channel credential and the account authorisation ----

std::string SDKAuthImplement::GetUser(Platform platform) const {
    const Platform named = platform == Platform::OneClickLogin ? Platform::Phone : platform;
    Login::Proxy* proxy = AdapterOrAndroid(platform);
    const std::string id = proxy ? proxy->UserId().value_or("") : std::string();
    return LoginSupport::Lower(Name(named)) + ":" + id;
}

std::string SDKAuthImplement::GetPassword(Platform platform) const {
    Login::Proxy* proxy = AdapterOrAndroid(platform);
    if (!proxy) return {};
    if (platform == Platform::Anonymous && !proxy->Token()) return SdkSettings::Current().anonymousPassword;
    return proxy->Token().value_or("");
}

void SDKAuthImplement::PrivateAuthorize(Platform platform, AuthLoginCallBack callBack) {
    Log(Engine::Format("Auth platform:{0} PrivateAuthorize", Name(platform)));
    Batch("sdk_server_authrorize", "", platform);
    const std::string url = AuthorizeUrl();
    auto current = GetSDKAuthInitialedParameter(Platform::Unknown);
    const std::string iso = current ? current->IsoCountryCode.value_or("") : std::string();
    const SDKCore::TextTable form = {
        {"client_id", ClientID()},
        {"user", GetUser(platform)},
        {"password", GetPassword(platform)},
        {"scope", JoinedScope()},
        {"device_id", ZqOpenUDID::GetDeviceUniqueIdentifier()},
        {"udid", current ? current->Udid.value_or("") : std::string()},
        {"iso_country_code", IsBlank(iso) ? std::string() : iso},
        {"bundle_id", Utils::CommonUtil::GetBundleId()},
        {"revoke_old_refresh_tokens", current && current->RevokeOldRefreshTokens ? "true" : "false"},
    };
    Log(Engine::Format("Auth platform:{0} PrivateAuthorize do post", Name(platform)));
    SDKCore::Post(
        url, ServerName::Auth, form,
        [this, platform, form, callBack](bool success, const std::string& message,
                                         const std::string& content) {
            if (!success) {
                if (callBack)
                    callBack(false,
                             Engine::Format("Private authorize request fail. platform= {0}, msg={1}",
                                            Name(platform), message),
                             std::any());
                return;
            }
            const bool held = SetAuth2Info(platform, content);
            if (held && V3SDKManager::Instance().appInfo().IsPublishedOnMainland) {
                Log("Start get real name info...");
                AnswerAfterRealName(content, callBack);
            } else if (callBack) {
                callBack(held, message, content);
            }
            if (platform == Platform::NineGame) {
                LoginSupport::LateBound(Platform::Android, "Zel.AndroidLoginProxy",
                                        "NotifyNineGameAuthorizeSucceed");
            } else if (platform == Platform::OneClickLogin) {
                LoginSupport::LateBound(Platform::OneClickLogin, "Zel.OneClickLogin",
                                        "NotifyAuthorizeSucceed");
                LoginSupport::LateBound(Platform::Android, "Zel.AndroidLoginProxy",
                                        "NotifyOneClickAuthorizeSucceed");
            }
            if (held) {
                V3SDKManager::Instance().SetLastLoginPalform(Name(platform));
            } else {
                Log(Engine::Format("Auth platform:{0} PrivateAuthorize failed, no account token",
                                   Name(platform)));
                LoginSupport::Upload("zel_login_auth", AuthV3CallbackCodeName(C::AUTH_UNKNOWN_ERROR),
                                     Engine::Format("Private authorize without token. platform={0}, "
                                                    "msg={1}, param={2}, result={3}",
                                                    Name(platform), message,
                                                    LoginSupport::FormText(form, "password"), content),
                                     Name(platform));
            }
        });
}

bool SDKAuthImplement::SetAuth2Info(Platform platform, const std::string& content) {
    V3SDKManager::Instance().AuthResultInfo()->SetAuth2Info(platform, content);
    SDKAuth::SetAuthAccountInfo(content);
    return !IsBlank(V3SDKManager::Instance().AccountToken());
}

void SDKAuthImplement::AnswerAfterRealName(const std::string& content, AuthLoginCallBack callBack) {
    GetRealNameInfo([content, callBack](bool ok, const std::string& msg, const std::any& data) {
        if (!callBack) return;
        if (!ok) return callBack(false, msg, data);
        if (V3SDKManager::Instance().AuthResultInfo()->SetRealNameInfo(DataText(data)))
            callBack(true, "success", content);
        else
            callBack(false, "set real name failed.", content);
    });
}

void SDKAuthImplement::GetRealNameInfo(AuthLoginCallBack callBack) {
    ObjectMap param;
    param.InsertOrAssign("account_id", Object(V3SDKManager::Instance().AuthResultInfo()->account_id));
    SDKCore::ZELAccountRequest(
        ServerName::Antiaddiction, "/account/idcard/authentication", SDKCore::Method::Get, param,
        [callBack](bool success, const std::string& message, const std::string& content) {
            if (callBack) callBack(success, message, content);
        });
}

void SDKAuthImplement::BindAuthorize(const std::string& clientId, const std::string& User,
                                     const std::string& Password, const std::string& UDID, Platform platform,
                                     AuthLoginCallBack callBack, const std::optional<std::string>& Scope) {
    const bool anonymous = platform == Platform::Anonymous;
    const std::string url = AppendClientId(Names::SharedInstance().GetServerUrl(ServerName::Auth) +
                                               (anonymous ? "/authorize/anonymous" : "/authorize"),
                                           clientId);
    const std::string user = anonymous ? User : LoginSupport::Lower(Name(platform)) + ":" + User;
    const std::string scope = Scope ? *Scope : JoinedScope();
    const std::string device = ZqOpenUDID::GetDeviceUniqueIdentifier();
    if (clientId.empty() || user.empty() || Password.empty() || scope.empty() || device.empty() ||
        UDID.empty() || ClientKey().empty()) {
        if (callBack) callBack(false, "param error", std::string());
        return;
    }
    const SDKCore::TextTable form = {
        {"client_id", clientId}, {"user", user}, {"password", Password},     {"scope", scope},
        {"device_id", device},   {"udid", UDID}, {"client_key", ClientKey()}};
    SDKCore::Post(url, ServerName::Auth, form,
                  [platform, callBack](bool success, const std::string& message, const std::string& content) {
                      if (!callBack) return;
                      if (!success)
                          return callBack(false,
                                          Engine::Format("{0} Authorize error, {1}", Name(platform), message),
                                          content);
                      Object parsed;
                      try {
                          parsed = Qvn::TMiniJSON::Deserialize(content);
                      } catch (const std::exception&) {
                      }
                      const ObjectMap* dict = parsed.GetMap();
                      const bool account = dict && !SafeGetString(dict, "account_id").empty();
                      callBack(account, account ? "success" : "auth error", content);
                  });
}

void SDKAuthImplement::PublicAuthorize(const std::string& clientId, const std::string& User,
                                       const std::string& Password, const std::string& UDID,
                                       Platform platform, AuthLoginCallBack callBack,
                                       const std::optional<std::string>& Scope) {
    const std::string url =
        AppendClientId(Names::SharedInstance().GetServerUrl(ServerName::Auth) +
                           (platform == Platform::Anonymous ? "/authorize/anonymous" : "/authorize"),
                       clientId);
    const SDKCore::TextTable form = {{"client_id", clientId},
                                     {"user", LoginSupport::Lower(Name(platform)) + ":" + User},
                                     {"password", Password},
                                     {"scope", Scope ? *Scope : JoinedScope()},
                                     {"device_id", ZqOpenUDID::GetDeviceUniqueIdentifier()},
                                     {"udid", UDID}};
    SDKCore::Post(url, ServerName::Auth, form,
                  [platform, callBack](bool success, const std::string& message, const std::string& content) {
                      if (!callBack) return;
                      if (success) return callBack(true, "success", content);
                      callBack(false, Engine::Format("{0} Authorize error, {1}", Name(platform), message),
                               content);
                  });
}

// ---- the first-generation chain ----

void SDKAuthImplement::Init_V3(Platform platform, AuthLoginCallBack callBack) {
    PrivateInit(platform, std::move(callBack));
}

void SDKAuthImplement::PrivateInit(Platform platform, AuthLoginCallBack callBack) {
    SDKLogin::Init(
        platform,
        [this, platform, callBack](ResultCode code, const std::string& msg, const std::any& data) {
            if (code != ResultCode::OK) {
                if (callBack)
                    callBack(false,
                             Engine::Format("请添加登录实现: code={0} platform={1} message={2}",
                                            Login::ResultCodeName(code), Name(platform), msg),
                             data);
                return;
            }
            // The first answer tells the caller that the channel is ready; the chain goes on.
            if (callBack) callBack(true, "success", data);
            RefreshAccessToken_V3(platform, callBack);
        },
        DataText(Extension), "");
}

void SDKAuthImplement::RefreshAccessToken_V3(Platform platform, AuthLoginCallBack callBack) {
    PrivateRefreshToken(platform, std::move(callBack));
}

void SDKAuthImplement::PrivateRefreshToken(Platform platform, AuthLoginCallBack callBack) {
    SDKLogin::RefreshAccessToken(
        platform,
        [this, platform, callBack](ResultCode code, const std::string&, const std::any&) {
            if (code == ResultCode::OK)
                PrivateAuthorize(platform, callBack);
            else
                Login_V3(platform, callBack);
        },
        false);
}

void SDKAuthImplement::Login_V3(Platform platform, AuthLoginCallBack callBack) {
    PrivateLogin(platform, std::move(callBack));
}

void SDKAuthImplement::PrivateLogin(Platform platform, AuthLoginCallBack callBack) {
    SDKLogin::Login(
        platform,
        [this, platform, callBack](ResultCode code, const std::string& msg, const std::any& data) {
            if (code == ResultCode::OK) return PrivateAuthorize(platform, callBack);
            if (callBack)
                callBack(false,
                         Engine::Format("{0} login error : \n message -> {1} \n data -> {2}", Name(platform),
                                        msg, DataText(data)),
                         data);
        },
        false, "");
}

// ---- helpers ----

std::string SDKAuthImplement::SafeGetString(const ObjectMap* dict, const std::string& key) {
    if (!dict) return {};
    auto it = dict->find(key);
    if (it == dict->end()) return {};
    return TextForm(it->second).value_or("");
}

bool SDKAuthImplement::IsErrorCodeMatched(const std::string& response,
                                          const std::vector<AuthV3CallbackCode>& targetCodes) {
    if (targetCodes.empty() || IsBlank(response)) return false;
    try {
        const Object parsed = Qvn::TMiniJSON::Deserialize(response);
        const ObjectMap* dict = parsed.GetMap();
        if (!dict || !dict->contains("error_code")) return false;
        const std::string code = TextForm(dict->at("error_code")).value_or("");
        for (AuthV3CallbackCode target : targetCodes)
            if (code == std::to_string(static_cast<int>(target))) return true;
        return false;
    } catch (const std::exception& e) {
        LoginSupport::LogError(std::string("Exception match error code.e=") + e.what());
        return false;
    }
}

// ---- device and channel calls ----

bool SDKAuthImplement::IsWechatAppInstalled() {
    const auto result =
        LoginSupport::LateBound(Platform::OpenWeixin, "Zel.WechatLoginProxy", "IsWechatAppInstalled");
    if (!result || !result->has_value()) return false;
    if (const bool* flag = std::any_cast<bool>(&*result)) return *flag;
    Log("Exception check IsWechatAppInstalled.e=the answer is no flag");
    return false;
}

void SDKAuthImplement::VerifySelfNumberToken(int32_t timeout, SDKLogin::LoginCallBack cb) {
    if (!Login::Proxy::P(Platform::OneClickLogin)) {
        if (cb) cb(ResultCode::Error, "NONE one click login platform registered.", std::any());
        return;
    }
    LoginSupport::LateBound(Platform::OneClickLogin, "Zel.OneClickLogin", "VerifySelfNumberToken",
                            {timeout, cb});
}

void SDKAuthImplement::HideLoginLoading() {
    LoginSupport::LateBound(Platform::OneClickLogin, "Zel.OneClickLogin", "HideLoginLoading");
}

void SDKAuthImplement::CancelLogin(bool anim, SDKLogin::LoginCallBack cb) {
    if (!Login::Proxy::P(Platform::OneClickLogin)) {
        if (cb) cb(ResultCode::Error, "NONE one click login platform registered.", std::any());
        return;
    }
    LoginSupport::LateBound(Platform::OneClickLogin, "Zel.OneClickLogin", "CancelLogin", {anim, cb});
}

bool SDKAuthImplement::IsInsertedSimCard() {
    return LoginSupport::LateBoundFlag(Platform::OneClickLogin, "Zel.OneClickLogin", "IsInsertedSimCard");
}

std::optional<std::string> SDKAuthImplement::GetCurrentCarrierName() {
    return LoginSupport::LateBoundText(Platform::OneClickLogin, "Zel.OneClickLogin", "GetCurrentCarrierName");
}

std::optional<std::string> SDKAuthImplement::GetCurrentMobileNetworkName() {
    return LoginSupport::LateBoundText(Platform::OneClickLogin, "Zel.OneClickLogin",
                                       "GetCurrentMobileNetworkName");
}

bool SDKAuthImplement::IsDeviceCellularDataEnable() {
    return LoginSupport::LateBoundFlag(Platform::OneClickLogin, "Zel.OneClickLogin",
                                       "IsDeviceCellularDataEnable");
}

void SDKAuthImplement::GetUserInfoWithThirdChannel(Platform platform, AuthCallBack callback,
                                                   const std::any& extension) {
    SDKLogin::GetUserInfoWithThirdChannel(
        platform,
        [callback](ResultCode code, const std::string& msg, const std::any& data) {
            if (callback)
                callback(code == ResultCode::Error ? C::AUTH_UNKNOWN_ERROR : C::AUTH_SUCCESS, msg, data);
        },
        extension);
}

}  // namespace Zel
