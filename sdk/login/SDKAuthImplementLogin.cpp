// The full channel sign-in: channel login, account authorisation, the phone-bind rule,
// the certification check, the character check and the automatic binding to the device's
// anonymous account; the mapping of server errors; the platform a channel really used.
#include <utility>

#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "engine/Text/Format.hpp"
#include "sdk/channel/InternalSDK.hpp"
#include "sdk/channel/ZelSdk.hpp"
#include "sdk/core/Http/SDKCore.hpp"
#include "sdk/core/Manager/LoginRecords.hpp"
#include "sdk/core/Manager/SDKGateway.hpp"
#include "sdk/core/Threading/ZelThreadMgr.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"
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

std::string AnswerText(ResultCode code, const std::string& msg, const std::any& data) {
    return Engine::Format("code: {0}, message: {1}, data: {2}", Login::ResultCodeName(code), msg,
                          DataText(data));
}

Platform LastPlatformOf(Platform adapter, const char* className, const char* method) {
    return LoginSupport::LateBoundPlatform(adapter, className, method).value_or(Platform::Unknown);
}

bool ErrorCodeIs(const std::string& data, C code) {
    return SDKAuthImplement::IsErrorCodeMatched(data, {code});
}

}  // namespace

Platform SDKAuthImplement::ResolvePlatform(Platform platform, Resolution variant) {
    CurrentPlatform = platform;
    CurrentCcnPlatform = platform;
    Platform resolved = platform;
    if (platform == Platform::OtherChannel) {
        const Platform last =
            LastPlatformOf(Platform::OtherChannel, "Zel.OtherChannelLogin",
                           variant == Resolution::Bind ? "GetLastBindPlatform" : "GetLastLoginPlatform");
        if (last != Platform::Unknown || variant == Resolution::Refresh) resolved = last;
    } else if (platform == Platform::AndroidGlobal) {
        const Platform last =
            LastPlatformOf(Platform::AndroidGlobal, "Zel.AndroidGlobalLogin",
                           variant == Resolution::Bind ? "GetLastBindPlatform" : "GetLastLoginPlatform");
        if (last != Platform::Unknown) resolved = last;
        Log(Engine::Format("To private authorize android global.{0} {1}", Name(platform), Name(resolved)));
    } else if (platform == Platform::Android) {
        resolved = ZelSdk::GetPlatformFromCcn(Platform::Android);
        if (resolved != CurrentCcnPlatform) {
            if (auto param = GetPlatformInitParameter(CurrentCcnPlatform)) (*mInitializeed)[resolved] = param;
        }
        Log(Engine::Format("login ccn platform: {0}", Name(resolved)));
    }
    return resolved;
}

Platform SDKAuthImplement::GetLoginRealPlatform(Platform platform) {
    if (platform == Platform::OtherChannel)
        return LastPlatformOf(Platform::OtherChannel, "Zel.OtherChannelLogin", "GetLastLoginPlatform");
    if (platform == Platform::Android) return ZelSdk::GetPlatformFromCcn(Platform::Android);
    if (platform == Platform::AndroidGlobal) {
        const auto result = LoginSupport::LateBound(Platform::AndroidGlobal, "Zel.AndroidGlobalLogin",
                                                    "GetLastLoginPlatform");
        if (!result || !result->has_value()) return Platform::AndroidGlobal;
        const Platform* last = std::any_cast<Platform>(&*result);
        if (!last) {
            Log(Engine::Format("Exception Get login real platform.e={0} platform={1}",
                               std::string("the answer is no platform"), Name(platform)));
            return platform;
        }
        return *last == Platform::Unknown ? Platform::AndroidGlobal : *last;
    }
    return platform;
}

void SDKAuthImplement::LoginV3(Platform platform, AuthCallBack callBack, const std::any& extension,
                               bool queryCharacterWhenLogin) {
    Log(Engine::Format("Auth Platform:{0} LoginV3", Name(platform)));
    Batch("sdk_login", DataText(extension), platform);
    SDKLogin::Login(
        platform,
        [this, platform, callBack, queryCharacterWhenLogin](ResultCode code, const std::string& msg,
                                                            const std::any& data) {
            const std::string answer = AnswerText(code, msg, data);
            Batch("sdk_login_callback", answer, platform);
            if (code == ResultCode::OK) {
                Log(Engine::Format("Auth Platform:{0} LoginV3 success, start PrivateAuthorize",
                                   Name(platform)));
                const Platform resolved = ResolvePlatform(platform, Resolution::Login);
                PrivateAuthorize(
                    resolved, [this, platform, resolved, answer, callBack, queryCharacterWhenLogin](
                                  bool success, const std::string& message, const std::any& result) {
                        Batch("sdk_server_authrorize_callback", answer, platform);
                        if (!success) {
                            Log(Engine::Format(
                                "Auth Platform:{0} LoginV3...PrivateAuthorize failed, message:{1}, data:{2}",
                                Name(resolved), message, DataText(result)));
                            RespondsLoginError(resolved, message, DataText(result), callBack);
                            return;
                        }
                        Log(Engine::Format("Auth Platform:{0} LoginV3...PrivateAuthorize success",
                                           Name(resolved)));
                        AfterAuthorize(platform, resolved, message, result, queryCharacterWhenLogin, false,
                                       answer, callBack);
                    });
                return;
            }
            if (code == ResultCode::Cancel) {
                if (callBack) callBack(C::AUTH_USER_CANCEL, msg, data);
                return;
            }
            Log(Engine::Format("Auth Platform:{0} LoginV3 failed, code:{1}, msg:{2}", Name(platform),
                               Login::ResultCodeName(code), msg));
            const std::string dataText = DataText(data);
            if (msg == "user canceled") {
                if (callBack) callBack(C::AUTH_USER_CANCEL, msg, data);
                Batch("cp_pay_init_callback", answer, platform);
            } else if (platform == Platform::Anonymous) {
                SDKAuth::SetAuthAccountInfo(dataText);
                RespondsLoginError(Platform::Anonymous, msg, dataText, callBack);
            } else if (ErrorCodeIs(dataText, C::AUTH_PHONE_LOGIN_CODE_NOT_MATCH)) {
                if (callBack) callBack(C::AUTH_PHONE_LOGIN_CODE_NOT_MATCH, msg, data);
            } else if (ErrorCodeIs(dataText, C::AUTH_PHONE_LOGIN_ACCOUNT_NOT_EXIST)) {
                if (callBack) callBack(C::AUTH_PHONE_LOGIN_ACCOUNT_NOT_EXIST, msg, data);
            } else {
                if (callBack) callBack(C::AUTH_THIRD_CHANNEL_LOGIN_ERROR, msg, data);
                Batch("cp_pay_init_callback", answer, platform);
            }
        },
        false, DataText(Extension));
}

void SDKAuthImplement::AfterAuthorize(Platform asked, Platform resolved, const std::string& message,
                                      const std::any& result, bool queryCharacterWhenLogin, bool refresh,
                                      const std::string& milestone, AuthCallBack callBack) {
    if (InternalCheckPhoneBind(asked, resolved, callBack, message, result)) return;
    if (resolved == Platform::Anonymous) {
        if (callBack) callBack(C::AUTH_SUCCESS, message, result);
        if (!refresh) Batch("cp_pay_init_callback", milestone, asked);
        return;
    }
    CheckCertificationStatus(resolved, [this, asked, resolved, message, result, queryCharacterWhenLogin,
                                        refresh, milestone, callBack](bool allowed) {
        if (!allowed) {
            if (callBack)
                callBack(C::AUTH_CERTIFICATION_CHANGE_LOGIN_TYPE,
                         refresh ? "实名认证时选择切换登录方式，需要重新登录"
                                 : "实名认证切换登录方式，需要重新登录",
                         std::string());
            return;
        }
        if (!queryCharacterWhenLogin) {
            if (callBack) callBack(C::AUTH_SUCCESS, message, result);
            Batch("cp_pay_init_callback", milestone, asked);
            return;
        }
        if (refresh) return CheckTheAccountHasCharacter(CurrentAccountID(), callBack);
        CheckTheAccountHasCharacter(
            CurrentAccountID(),
            [this, resolved, callBack](C code1, const std::string& message1, const std::any& data1) {
                const bool binds = resolved == Platform::Facebook || resolved == Platform::GooglePlusV3 ||
                                   resolved == Platform::GooglePlayGames;
                if (code1 != C::AUTH_EMPTY_CHARACTER || !binds) {
                    if (callBack) callBack(code1, message1, data1);
                    return;
                }
                Chat::Utils::ZelThreadMgr::RunInMainThread(
                    [this, resolved, callBack, code1, message1, data1] {
                        CheckAutoBindingAnonymous(
                            resolved, [callBack, code1, message1, data1](C code2, const std::string& message2,
                                                                         const std::any& data2) {
                                if (!callBack) return;
                                if (code2 == C::AUTH_NOT_SUPPORT_ERROR)
                                    return callBack(code1, message1, data1);
                                callBack(code2, message2, data2);
                            });
                    },
                    false);
            });
    });
}

void SDKAuthImplement::LoginV3Domestic(Platform platform, AuthCallBack callBack, const std::any&) {
    Log(Engine::Format("Auth Platform:{0} LoginV3Domestic", Name(platform)));
    SDKLogin::Login(
        platform,
        [this, platform, callBack](ResultCode code, const std::string& msg, const std::any& data) {
            if (code == ResultCode::Cancel) {
                if (callBack) callBack(C::AUTH_USER_CANCEL, msg, data);
            } else if (code == ResultCode::OK) {
                CurrentPlatform = platform;
                PrivateAuthorize(platform,
                                 [this, platform, callBack](bool success, const std::string& message,
                                                            const std::any& result) {
                                     HandleInnerAuthorizeResult(platform, success, message, result, callBack);
                                 });
            } else if (msg == "user canceled") {
                if (callBack) callBack(C::AUTH_USER_CANCEL, msg, data);
            } else if (platform == Platform::Anonymous) {
                SDKAuth::SetAuthAccountInfo(DataText(data));
                RespondsLoginError(Platform::Anonymous, msg, DataText(data), callBack);
            } else if (callBack) {
                callBack(C::AUTH_THIRD_CHANNEL_LOGIN_ERROR, msg, data);
            }
        },
        false, DataText(Extension));
}

void SDKAuthImplement::HandleInnerAuthorizeResult(Platform platform, bool success, const std::string& message,
                                                  const std::any& result, AuthCallBack callBack) {
    if (!success) return RespondsLoginError(platform, message, DataText(result), callBack);
    if (platform == Platform::Anonymous) {
        if (callBack) callBack(C::AUTH_SUCCESS, message, result);
        return;
    }
    CheckTheAccountHasCharacter(CurrentAccountID(), std::move(callBack));
}

void SDKAuthImplement::RespondsLoginError(Platform platform, const std::string& message,
                                          const std::string& data, AuthCallBack callBack) {
    auto record = SDKAuth::AuthResultInfo();
    const int errorCode = record ? record->error_code : 1;
    Batch("cp_pay_init_callback",
          Engine::Format("code: {0}, message: {1}, data: {2}", errorCode, message, data), platform);
    const bool passwordError = errorCode == 5005 || errorCode == 5006 || errorCode == 6014;
    C answer = C::AUTH_UNKNOWN_ERROR;
    if (passwordError && platform == Platform::OneClickLogin) {
        answer = C::AUTH_ONE_CLICK_LOGIN_PASSWORD_INVALID;
    } else if (passwordError && platform == Platform::Email) {
        answer = C::AUTH_MAILBOX_LOGIN_PASSWORD_INVALID;
    } else if (passwordError && platform == Platform::Phone) {
        answer = C::AUTH_PHONE_LOGIN_PASSWORD_INVALID;
    } else if (errorCode == 9006 || errorCode == 9011) {
        if (callBack) callBack(static_cast<C>(errorCode), message, data);
        return;
    }
    if (answer != C::AUTH_UNKNOWN_ERROR) {
        LogOutV3(AuthCallBack(), std::any());
        if (callBack) callBack(answer, message, data);
        return;
    }
    // Every other code, the password codes of other platforms included, is an unknown error.
    if (IsNeedLogOut(platform)) LogOutV3(AuthCallBack(), std::any());
    if (callBack) callBack(C::AUTH_UNKNOWN_ERROR, message, data);
    LoginSupport::Upload("zel_login", AuthV3CallbackCodeName(C::AUTH_UNKNOWN_ERROR),
                         "ZEL login failed, message:" + message + ", data:" + data, Name(platform));
}

bool SDKAuthImplement::InternalCheckPhoneBind(Platform platform, Platform specificPlatform,
                                              const AuthCallBack& callBack, const std::string& message,
                                              const std::any& result) {
    if (platform != Platform::Android || V3SDKManager::Instance().AuthResultInfo()->IsBindPhone) return false;
    if (specificPlatform != Platform::OpenWeixin && specificPlatform != Platform::Anonymous) return false;
    if (!LoginSupport::LateBoundFlag(Platform::Android, "Zel.AndroidLoginProxy", "IsNeedCheckPhone"))
        return false;
    SDKLogin::Logout(Platform::Android, SDKLogin::LoginCallBack());
    if (callBack) callBack(C::AUTH_ACCOUNT_UNBOUND_PHONE, message, result);
    return true;
}

bool SDKAuthImplement::CheckCertificationStatus(Platform, std::function<void(bool)> callBack) {
    if (CurrentPlatform == Platform::Android && ZelSdk::GetChannelClassName() == "internal" &&
        LoginSupport::LateBoundFlag(Platform::Android, "Zel.AndroidLoginProxy", "IsNeedCertification") &&
        SDKAuth::GetCertificationInfo().Status != CertifiedStatus::Certified) {
        InternalSDK::RealName([callBack](C code, const std::string& msg, const std::any& data) {
            Log(Engine::Format("Finish callback android real name.code={0} msg={1} data={2}",
                               AuthV3CallbackCodeName(code), msg, DataText(data)));
            if (callBack) callBack(code == C::AUTH_SUCCESS);
        });
        return true;
    }
    if (callBack) callBack(true);
    return false;
}

void SDKAuthImplement::CheckTheAccountHasCharacter(const std::string& accountID, AuthCallBack callBack) {
    SDKGateway::CharacterList(accountID, [callBack](bool success, const std::string& message,
                                                    const std::string& content) {
        C code = C::AUTH_UNKNOWN_ERROR;
        std::string text;
        if (!success) {
            text = "Character list fail! message=" + message;
        } else {
            bool unreadable = false;
            const Object parsed = LoginSupport::ParseJson(content, &unreadable);
            const ObjectMap* dict = parsed.GetMap();
            if (unreadable) {
                text = "CheckTheAccountHasCharacter json error! message=" + message;
            } else if (!dict || !dict->contains("characters")) {
                text = "Get Character list error! message=" + message;
            } else if (const ObjectList* list = dict->at("characters").GetList(); list && !list->empty()) {
                code = C::AUTH_SUCCESS;
                text = "Has character! message=" + message;
            } else {
                code = C::AUTH_EMPTY_CHARACTER;
                text = "Character list is empty! message=" + message;
            }
        }
        Batch("cp_pay_init_callback", text, Platform::Default);
        if (callBack) callBack(code, text, content);
    });
}

void SDKAuthImplement::CheckAutoBindingAnonymous(Platform platform, AuthCallBack callBack) {
    if (!SDKAuthParameterTool::GetCustomParamsBool(AuthParameterKey::AutoBinding)) {
        if (callBack) callBack(C::AUTH_NOT_SUPPORT_ERROR, "Not config", std::any());
        return;
    }
    auto channel = GetChannelPlatformInitParameter();
    auto param = std::make_shared<SDKAuthInitparameter>();
    param->Platform = Platform::Anonymous;
    param->Udid = channel ? channel->Udid.value_or("") : std::string();
    param->Account = channel ? channel->Account.value_or("") : std::string();
    param->Password = channel ? channel->Password.value_or("") : std::string();
    SDKAuth::InitAndLoginV3(
        param,
        [this, platform, callBack](C code, const std::string& message, const std::any&) {
            Log(Engine::Format("Auto binding anonymous login finished.code={0} message={1}",
                               AuthV3CallbackCodeName(code), message));
            // Binding onto a session that did not become the anonymous account would link
            // the provider to whatever account is signed in; the provider's half-set session
            // is signed out before the failure is answered.
            if (code != C::AUTH_SUCCESS && code != C::AUTH_EMPTY_CHARACTER) {
                LogOutV3(AuthCallBack());
                if (callBack) callBack(code, message, std::string());
                return;
            }
            RespondsBindAccountAuthorize(platform, callBack);
        },
        true);
}

}  // namespace Zel
