// The silent re-sign-in (the stored refresh token first, the channel's own silent refresh
// after it) and the log-outs.
#include <utility>

#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "engine/Text/Format.hpp"
#include "sdk/channel/ZelSdk.hpp"
#include "sdk/core/Device/Foundation.hpp"
#include "sdk/core/Device/ZqOpenUDID.hpp"
#include "sdk/core/Http/SDKCore.hpp"
#include "sdk/core/Manager/LoginRecords.hpp"
#include "sdk/core/Names/Names.hpp"
#include "sdk/core/Realm/RealmManager.hpp"
#include "sdk/core/SDKAppInfo.hpp"
#include "sdk/core/V3SDKManager.hpp"
#include "sdk/login/AntiAddictionManager.hpp"
#include "sdk/login/LoginProxy.hpp"
#include "sdk/login/LoginSupport.hpp"
#include "sdk/login/SDKAuthImplement.hpp"
#include "sdk/login/SDKAuthParameterTool.hpp"

namespace Zel {

using Login::Platform;
using Login::ResultCode;
using LoginSupport::Batch;
using LoginSupport::Log;
using LoginSupport::Name;
using C = AuthV3CallbackCode;

namespace {

constexpr const char* kRefreshCertification = "实名认证时选择切换登录方式，需要重新登录";

}  // namespace

void SDKAuthImplement::RefreshTokenV3(Platform platform, AuthCallBack callBack, const std::any& extension) {
    Log(Engine::Format("Auth platform:{0} RefreshTokenV3", Name(platform)));
    Batch("sdk_refresh_token", DataText(extension), platform);
    if (SDKAuth::IsSwitchAccount()) {
        if (callBack)
            callBack(C::AUTH_UNKNOWN_ERROR, "Not need RefreshAccessToken when SwitchAccount", std::string());
        return;
    }
    ZelRefreshToken(platform, [this, platform, callBack, extension](bool success, const std::string& message,
                                                                    const std::any& data) {
        if (success) {
            if (GetLoginRealPlatform(platform) == Platform::Anonymous) {
                if (callBack) callBack(C::AUTH_SUCCESS, message, data);
                return;
            }
            CheckCertificationStatus(platform, [callBack, message, data](bool allowed) {
                if (!callBack) return;
                if (allowed)
                    callBack(C::AUTH_SUCCESS, message, data);
                else
                    callBack(C::AUTH_CERTIFICATION_CHANGE_LOGIN_TYPE, kRefreshCertification, std::string());
            });
            return;
        }
        if (IsErrorCodeMatched(DataText(data), {C::AUTH_REFRESH_TOKEN_REVOKED})) {
            LogOutV3(AuthCallBack());
            if (callBack) callBack(C::AUTH_REFRESH_TOKEN_REVOKED, message, data);
            return;
        }
        SDKLogin::RefreshAccessToken(
            platform,
            [this, platform, callBack](ResultCode code, const std::string& msg, const std::any& answer) {
                if (code == ResultCode::Cancel) {
                    Log(Engine::Format("Auth platform:{0} RefreshTokenV3 canceled", Name(platform)));
                    if (callBack) callBack(C::AUTH_USER_CANCEL, msg, answer);
                    return;
                }
                if (code != ResultCode::OK) {
                    Log(Engine::Format(
                        "Auth platform:{0} RefreshTokenV3 failed, code:{1}, message:{2}, data:{3}",
                        Name(platform), Login::ResultCodeName(code), msg, DataText(answer)));
                    if (callBack)
                        callBack(
                            msg == "user canceled" ? C::AUTH_USER_CANCEL : C::AUTH_THIRD_CHANNEL_LOGIN_ERROR,
                            msg, answer);
                    return;
                }
                Log(Engine::Format("Auth platform:{0} RefreshTokenV3 Success, start PrivateAuthorize",
                                   Name(platform)));
                const Platform resolved = ResolvePlatform(platform, Resolution::Refresh);
                PrivateAuthorize(resolved, [this, platform, resolved, callBack](bool success2,
                                                                                const std::string& message2,
                                                                                const std::any& result) {
                    if (!success2) return RespondsLoginError(resolved, message2, DataText(result), callBack);
                    AfterAuthorize(platform, resolved, message2, result, true, true, std::string(), callBack);
                });
            },
            false, extension);
    });
}

void SDKAuthImplement::ZelRefreshToken(Platform platform, AuthLoginCallBack callBack) {
    auto refuse = [&callBack](const std::string& message) {
        if (callBack) callBack(false, message, std::any());
    };
    if (LoginSupport::Lower(SDKAuthParameterTool::GetValueWithKey("disable_zel_refresh_token")) == "true")
        return refuse("Not need ZelRefreshToken,zelcfg's key `disable_zel_refresh_token` is true");
    if (ZelSdk::IsDomesticChannel()) return refuse("ZelRefreshToken not support domestic channel");
    V3SDKManager& manager = V3SDKManager::Instance();
    const std::string refreshToken = manager.RefreshToken();
    if (refreshToken.empty()) return refuse("RefreshToken is null");
    if (Name(GetLoginRealPlatform(platform)) != manager.LastLoginPalform())
        return refuse("Auth ZelRefreshToken failed, last login platform not same with current platform " +
                      Name(platform));
    Log("Auth ZelRefreshToken Start");
    auto param = GetPlatformInitParameter(platform);
    const std::string iso = param ? param->IsoCountryCode.value_or("") : std::string();
    const SDKCore::TextTable form = {
        {"client_id", ClientID()},
        {"refresh_token", refreshToken},
        {"scope", JoinedScope()},
        {"device_id", ZqOpenUDID::GetDeviceUniqueIdentifier()},
        {"udid", param ? param->Udid.value_or("") : std::string()},
        {"iso_country_code", IsBlank(iso) ? std::string() : iso},
        {"bundle_id", Foundation::BundleIdentifier()},
        {"revoke_old_refresh_tokens", param && param->RevokeOldRefreshTokens ? "true" : "false"},
    };
    SDKCore::Post(AuthorizeUrl(), ServerName::Auth, form,
                  [this, platform, form, callBack](bool success, const std::string& message,
                                                   const std::string& content) {
                      if (!success) {
                          if (callBack)
                              callBack(false,
                                       Engine::Format("Auth ZelRefreshToken fail. platform= {0}, msg={1}",
                                                      Name(platform), message),
                                       std::any());
                          return;
                      }
                      const bool held = SetAuth2Info(platform, content);
                      if (held && V3SDKManager::Instance().appInfo().IsPublishedOnMainland) {
                          AnswerAfterRealName(content, callBack);
                          return;
                      }
                      Log(Engine::Format("Auth ZelRefreshToken End,result:{0}", held ? "True" : "False"));
                      if (callBack) callBack(held, message, content);
                      if (!held) {
                          const std::string fields = LoginSupport::FormText(form, "refresh_token");
                          LoginSupport::Upload(
                              "zel_login_auth", AuthV3CallbackCodeName(C::AUTH_UNKNOWN_ERROR),
                              Engine::Format("Refresh token authorize without token. platform={0}, "
                                             "msg={1}, param={2}, result={3}",
                                             Name(platform), message, fields, content),
                              Name(platform));
                      }
                  });
}

void SDKAuthImplement::RefreshTokenV3Domestic(Platform platform, AuthCallBack callBack,
                                              const std::any& extension) {
    Log(Engine::Format("Auth platform:{0} RefreshTokenV3", Name(platform)));
    SDKLogin::RefreshAccessToken(
        platform,
        [this, platform, callBack](ResultCode code, const std::string& msg, const std::any& data) {
            if (code == ResultCode::Cancel) {
                if (callBack) callBack(C::AUTH_USER_CANCEL, msg, data);
            } else if (code == ResultCode::OK) {
                PrivateAuthorize(platform,
                                 [this, platform, callBack](bool success, const std::string& message,
                                                            const std::any& result) {
                                     HandleInnerAuthorizeResult(platform, success, message, result, callBack);
                                 });
            } else if (callBack) {
                callBack(msg == "user canceled" ? C::AUTH_USER_CANCEL : C::AUTH_THIRD_CHANNEL_LOGIN_ERROR,
                         msg, data);
            }
        },
        false, extension);
}

void SDKAuthImplement::SignEveryAdapterOut() {
    for (const auto& entry : Login::Proxy::Proxies())
        SDKLogin::Logout(entry.first, [](ResultCode, const std::string&, const std::any&) {});
}

void SDKAuthImplement::LogOutV3(AuthCallBack callBack) {
    V3SDKManager::Instance().Logout();
    SDKAuth::SetAuthResultInfo(nullptr);
    RealmManager::Instance().CloseAllRealms();
    SignEveryAdapterOut();
    if (callBack) callBack(C::AUTH_SUCCESS, "success", std::string());
}

void SDKAuthImplement::LogOutV3(AuthCallBack callBack, const std::any&) {
    V3SDKManager::Instance().Logout();
    SignEveryAdapterOut();
    if (callBack) callBack(C::AUTH_SUCCESS, "success", std::string());
}

void SDKAuthImplement::LogOutV3(Platform platform, AuthCallBack callBack, const std::any& extension) {
    V3SDKManager::Instance().Logout();
    if (platform != CurrentPlatform) {
        // Nothing to sign out of the channel: the session is gone, and the caller hears so.
        if (callBack) callBack(C::AUTH_SUCCESS, "success", std::string());
        return;
    }
    SDKLogin::Logout(
        platform,
        [callBack](ResultCode code, const std::string& msg, const std::any& data) {
            if (callBack)
                callBack(code == ResultCode::OK ? C::AUTH_SUCCESS : C::AUTH_UNKNOWN_ERROR, msg, data);
        },
        extension);
}

bool SDKAuthImplement::LogOut(Platform platform) {
    V3SDKManager::Instance().Logout();
    SDKAuth::SetAuthResultInfo(nullptr);
    if (platform == CurrentPlatform)
        SDKLogin::Logout(platform, [](ResultCode, const std::string&, const std::any&) {});
    SignEveryAdapterOut();
    if (AntiAddictionManager::HasInstance()) AntiAddictionManager::Instance().StopCheckTimer();
    return false;
}

bool SDKAuthImplement::IsNeedLogOut(Platform platform) {
    return platform == Platform::GooglePlusV3 || platform == Platform::VK;
}

}  // namespace Zel
