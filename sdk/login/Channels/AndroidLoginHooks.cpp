// The internal channel's login screen hooks: the library draws the screen, the account
// logic behind it (guest first where the Auth service needs an account token, SMS codes,
// the phone sign-in, account switch, bound platforms) runs here. Every hook queues its
// handling on the SDK's main-thread queue; results reach the screen only through the
// library's notices.

#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "engine/Text/Format.hpp"
#include "sdk/channel/InternalSDK.hpp"
#include "sdk/core/Native/NativeCallbacks.hpp"
#include "sdk/core/Threading/ZelThreadMgr.hpp"
#include "sdk/core/V3SDKManager.hpp"
#include "sdk/login/AccountInfo.hpp"
#include "sdk/login/Channels/AndroidLoginProxy.hpp"
#include "sdk/login/Channels/JavaChannelSupport.hpp"
#include "sdk/login/LoginSupport.hpp"
#include "sdk/login/SDKAuth.hpp"
#include "sdk/login/SDKAuthImplement.hpp"

namespace Zel {

using C = AuthV3CallbackCode;
using Chat::Utils::ZelThreadMgr;
using Engine::JavaValue;
using Login::Platform;
using Login::ResultCode;
using LoginSupport::Log;

namespace {

constexpr const char* kCodeSent = "获取验证码成功";
constexpr const char* kCodeLimit = "获取验证码已达上限，请稍后重试";
constexpr const char* kCodeFailed = "获取验证码失败，请稍后重试";
constexpr const char* kCodeGuestFailed = "获取验证码失败，请稍后重试~";
constexpr const char* kWrongCode = "登录失败，请输入正确的验证码";
constexpr const char* kLoginFailed = "登录失败，请稍后重试";
constexpr const char* kPhoneInitFailed = "登录失败，请稍后重试~";

std::shared_ptr<SDKAuthInitparameter> AndroidRecord() {
    return SDKAuthImplement::Instance().GetPlatformInitParameter(Platform::Android);
}

// One call on the library's InternalSDK singleton; the class or the call may fail, which
// the screen simply lacks then.
template <class... A>
void CallInternal(const char* method, const A&... args) {
    try {
        Engine::JavaClass cls(AndroidLoginProxy::InternalSDKClassName);
        Engine::JavaObject instance = cls.CallStatic<Engine::JavaObject>("getInstance");
        instance.Call<JavaValue>(method, args...);
    } catch (const std::exception&) {
    }
}

}  // namespace

// ---------------------------------------------------------------- installers

void AndroidLoginProxy::SetInternalTouristLoginVisible(bool visible) {
    Log(Engine::Format("SetInternalTouristLoginVisible...visible: {0}", visible ? "True" : "False"));
    CallInternal("setShowTouristLogin", visible);
}

void AndroidLoginProxy::SetInternalVerifyCodeListener() {
    CallInternal("setVerifyCodeListener", std::make_shared<VerifyCodeListener>());
}

void AndroidLoginProxy::SetInternalSwitchAccountListener(LoginCallBack cb) {
    CallInternal("setSwitchAccountListener", std::make_shared<SwitchAccountListener>(std::move(cb)));
}

void AndroidLoginProxy::SetAccountBindListener() {
    CallInternal("setAccountBindListener", std::make_shared<AccountBindListener>());
}

// ---------------------------------------------------------------- verification codes

VerifyCodeListener::VerifyCodeListener() : Engine::JavaProxy("com.kvo.listener.IVerifyCodeListener") {
    On("getVerifyCode", [](const std::vector<JavaValue>& args) -> JavaValue {
        const std::string phoneNo = NativeDetail::TextArg(args, 0);
        ZelThreadMgr::RunInMainThread([phoneNo] { GetVerifyCode(phoneNo); });
        return std::monostate{};
    });
    On("phoneCodeVerify", [](const std::vector<JavaValue>& args) -> JavaValue {
        const std::string phone = NativeDetail::TextArg(args, 0);
        const std::string code = NativeDetail::TextArg(args, 1);
        ZelThreadMgr::RunInMainThread([phone, code] { PhoneCodeVerify(phone, code); });
        return std::monostate{};
    });
}

void VerifyCodeListener::GetVerifyCode(const std::string& phoneNo) {
    Log("getVerifyCode pn: " + phoneNo);
    auto record = AndroidRecord();
    if (!record) {
        // Nothing to sign the guest in with.
        InternalSDK::NotifyGetPhoneCodeResult(false, kCodeGuestFailed);
        return;
    }
    record->Platform = Platform::Anonymous;
    SDKAuth::InitAndLoginV3(
        record,
        [phoneNo](C code, const std::string&, const std::any&) {
            if (code != C::AUTH_SUCCESS) {
                InternalSDK::NotifyGetPhoneCodeResult(false, kCodeGuestFailed);
                return;
            }
            SDKAuth::RequestPhoneCode(phoneNo, [](C answer, const std::string&, const std::any& data) {
                const bool sent = answer == C::AUTH_SUCCESS;
                if (sent)
                    Log(kCodeSent);
                else
                    Log(Engine::Format("获取验证码失败，{0}", DataText(data)));
                const char* text = sent                                                   ? kCodeSent
                                   : answer == C::AUTH_GET_VERIFICATION_CODE_EXCEED_LIMIT ? kCodeLimit
                                                                                          : kCodeFailed;
                InternalSDK::NotifyGetPhoneCodeResult(sent, text);
            });
        },
        true);
}

void VerifyCodeListener::PhoneCodeVerify(const std::string& phone, const std::string& code) {
    // The code stays out of the log.
    Log("phoneCodeVerify p: " + phone);
    auto record = AndroidRecord();
    if (!record) {
        InternalSDK::NotifyPhoneCodeLoginFailed();
        InternalSDK::ShowToast(kLoginFailed);
        return;
    }
    record->Platform = Platform::Phone;
    record->Phone = phone;
    record->Code = code;
    if (!IsBlank(V3SDKManager::Instance().AccountToken())) {
        PrivatePhoneCodeLogin(record);
        return;
    }
    // The code check is an account request: a guest account first.
    auto guest = std::make_shared<SDKAuthInitparameter>();
    guest->Platform = Platform::Anonymous;
    guest->Udid = record->Udid;
    guest->Account = record->Account;
    guest->Password = record->Password;
    SDKAuth::InitAndLoginV3(
        guest,
        [record](C answer, const std::string&, const std::any&) {
            if (answer == C::AUTH_SUCCESS) {
                PrivatePhoneCodeLogin(record);
                return;
            }
            InternalSDK::NotifyPhoneCodeLoginFailed();
            InternalSDK::ShowToast(kLoginFailed);
        },
        true);
}

void VerifyCodeListener::PrivatePhoneCodeLogin(std::shared_ptr<SDKAuthInitparameter> record) {
    SDKAuth::InitV3(record, [record](C answer, const std::string&, const std::any&) {
        if (answer != C::AUTH_SUCCESS) {
            InternalSDK::NotifyPhoneCodeLoginFailed();
            InternalSDK::ShowToast(kPhoneInitFailed);
            return;
        }
        SDKLogin::Login(
            record->Platform,
            [record](ResultCode code, const std::string&, const std::any& data) {
                if (code != ResultCode::Error) {
                    InternalSDK::NotifyPhoneCodeLoginSuccess(DataText(data));
                    return;
                }
                InternalSDK::NotifyPhoneCodeLoginFailed();
                const bool wrongCode = record->Platform == Platform::Phone &&
                                       SDKAuthImplement::IsErrorCodeMatched(
                                           DataText(data), {C::AUTH_PHONE_LOGIN_CODE_NOT_MATCH});
                InternalSDK::ShowToast(wrongCode ? kWrongCode : kLoginFailed);
            },
            false, "");
    });
}

// ---------------------------------------------------------------- account switch

SwitchAccountListener::SwitchAccountListener(SDKLogin::LoginCallBack callBack)
    : Engine::JavaProxy("com.kvo.listener.ISwitchAccountListener"), _callBack(std::move(callBack)) {
    On("onSwitchAccount", [this](const std::vector<JavaValue>&) -> JavaValue {
        SDKLogin::LoginCallBack cb = _callBack;
        ZelThreadMgr::RunInMainThread([cb] {
            try {
                auto record = AndroidRecord();
                if (!record) return;
                record->Platform = Platform::Android;
                SDKAuth::InitAndLoginV3(
                    record,
                    [cb](C answer, const std::string&, const std::any& data) {
                        // A failed switch is reported to no one.
                        if (answer == C::AUTH_SUCCESS)
                            JavaChannel::Answer(cb, ResultCode::OK, "login success", data);
                    },
                    true);
            } catch (const std::exception&) {
            }
        });
        return std::monostate{};
    });
}

// ---------------------------------------------------------------- bind relation

AccountBindListener::AccountBindListener() : Engine::JavaProxy("com.kvo.listener.IAccountBindListener") {
    On("requestAccountBindRelation", [](const std::vector<JavaValue>&) -> JavaValue {
        ZelThreadMgr::RunInMainThread([] {
            Log("requestAccountBindRelation");
            SDKAuth::FindAccount([](C answer, const std::string&, const std::any& data) {
                std::vector<std::string> platforms;
                const auto* info = std::any_cast<AccountInfo>(&data);
                if (answer == C::AUTH_SUCCESS && info && info->Accounts) {
                    for (const ChannelAccount& account : *info->Accounts)
                        platforms.push_back(LoginSupport::Name(account.UserType));
                }
                InternalSDK::NotifyAccountBindRelation(platforms);
            });
        });
        return std::monostate{};
    });
}

}  // namespace Zel
