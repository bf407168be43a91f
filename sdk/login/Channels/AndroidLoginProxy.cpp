#include "sdk/login/Channels/AndroidLoginProxy.hpp"

#include <mutex>

#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "engine/Log.hpp"
#include "engine/Prefs.hpp"
#include "engine/Text/Format.hpp"
#include "engine/Text/StrictNumber.hpp"
#include "sdk/channel/InternalSDK.hpp"
#include "sdk/channel/ZelSdk.hpp"
#include "sdk/core/Http/Http2.hpp"
#include "sdk/core/Names/Names.hpp"
#include "sdk/core/Native/NativeCallbacks.hpp"
#include "sdk/core/Threading/ZelThreadMgr.hpp"
#include "sdk/core/Utils/ReflectionUtils.hpp"
#include "sdk/login/Channels/JavaChannelSupport.hpp"
#include "sdk/login/Channels/KeptCredential.hpp"
#include "sdk/login/LoginSupport.hpp"
#include "sdk/login/SDKAuth.hpp"
#include "sdk/login/SDKAuthImplement.hpp"
#include "sdk/login/SDKAuthParameterTool.hpp"

namespace Zel {

using Chat::Utils::ZelThreadMgr;
using Engine::JavaValue;
using JavaChannel::Answer;
using Login::Platform;
using Login::ResultCode;
using LoginSupport::Log;
using LoginSupport::LogError;

namespace {

// The login configuration key of the WeChat OAuth address (no built-in default).
constexpr const char* kWechatAddressKey = "wechat_oauth_address";
constexpr const char* kNoWechatAddress = "wechat_oauth_address is not set";

bool IsHttpsAddress(const std::string& address) {
    return address.starts_with("https://") && address.size() > 8;
}

struct WechatSetting {
    std::mutex mutex;
    std::string address;
};
WechatSetting& Wechat() {
    static WechatSetting* setting = new WechatSetting();
    return *setting;
}

// A platform by its exact member name or its decimal value.
std::optional<Platform> ParsePlatform(const std::string& text) {
    if (auto named = Login::PlatformFromName(text)) return named;
    auto number = Engine::ParseStrictInt64(text);
    if (!number || *number < INT32_MIN || *number > INT32_MAX) return std::nullopt;
    return static_cast<Platform>(*number);
}

std::shared_ptr<SDKAuthInitparameter> AndroidRecord() {
    return SDKAuthImplement::Instance().GetPlatformInitParameter(Platform::Android);
}

// Queues the answer on the SDK's main-thread queue, as the library's answers are.
void Queue(SDKLogin::LoginCallBack cb, ResultCode code, std::string msg, std::any data) {
    ZelThreadMgr::RunInMainThread([cb = std::move(cb), code, msg = std::move(msg), data = std::move(data)] {
        Answer(cb, code, msg, data);
    });
}

// The channel library answers nothing when it cannot be reached; the caller hears it here.
bool LibraryReachable(const SDKLogin::LoginCallBack& cb) {
    if (ZelSdk::GetInstance()) return true;
    static constexpr const char* kUnavailable = "Android channel library unavailable.";
    LogError(kUnavailable);
    Answer(cb, ResultCode::Error, kUnavailable, std::any());
    return false;
}

// Starts one library action whose answer comes through its listener: `prepare` gives the
// action and the listener. A failure while starting is logged and answered at once.
template <class Prepare>
void StartAction(const SDKLogin::LoginCallBack& cb, const char* errorPrefix, Prepare prepare) {
    try {
        auto [action, listener] = prepare();
        if (!LibraryReachable(cb)) return;
        ZelSdk::Call(action, listener);
    } catch (const std::exception& e) {
        const std::string text = errorPrefix + std::string(e.what());
        LogError(text);
        Answer(cb, ResultCode::Error, text, std::any());
    }
}

std::string JavaText(Engine::JavaObject& object, const char* method) {
    return object.Call<std::optional<std::string>>(method).value_or("");
}

// One member of a parsed JSON object as text ("" when missing).
std::string Member(const Object& parsed, const char* key) {
    return SDKAuthImplement::SafeGetString(parsed.GetMap(), key);
}

}  // namespace

// ---------------------------------------------------------------- listeners

ZelLoginInitListener::ZelLoginInitListener(SDKLogin::LoginCallBack callBack)
    : Engine::JavaProxy("com.kvozel.listener.ILoginInitListener"), _callBack(std::move(callBack)) {
    On("onSuccess", [this](const std::vector<JavaValue>&) -> JavaValue {
        Queue(_callBack, ResultCode::OK, "Login init succeed.", std::any());
        return std::monostate{};
    });
    On("onFailed", [this](const std::vector<JavaValue>& args) -> JavaValue {
        Queue(_callBack, ResultCode::Error, NativeDetail::TextArg(args, 0), std::any());
        return std::monostate{};
    });
}

ZelLoginOutListener::ZelLoginOutListener(SDKLogin::LoginCallBack callBack)
    : Engine::JavaProxy("com.kvozel.listener.ILogoutListener"), _callBack(std::move(callBack)) {
    On("onSuccess", [this](const std::vector<JavaValue>&) -> JavaValue {
        Queue(_callBack, ResultCode::OK, "LoginOut succeed.", std::any());
        return std::monostate{};
    });
    On("onFailed", [this](const std::vector<JavaValue>& args) -> JavaValue {
        Queue(_callBack, ResultCode::Error, NativeDetail::TextArg(args, 0), std::any());
        return std::monostate{};
    });
}

ZelLoginRefreshTokenListener::ZelLoginRefreshTokenListener(SDKLogin::LoginCallBack callBack)
    : Engine::JavaProxy("com.kvozel.listener.ILoginRefreshTokenListener"), _callBack(std::move(callBack)) {
    On("onTokenRefreshed", [this](const std::vector<JavaValue>& args) -> JavaValue {
        Queue(_callBack, ResultCode::OK, "Token refreshed.", NativeDetail::TextArg(args, 0));
        return std::monostate{};
    });
    On("onFailed", [this](const std::vector<JavaValue>& args) -> JavaValue {
        Queue(_callBack, ResultCode::Error, NativeDetail::TextArg(args, 0), std::any());
        return std::monostate{};
    });
}

ZelLoginListener::ZelLoginListener(SDKLogin::LoginCallBack callBack)
    : Engine::JavaProxy("com.kvozel.listener.ILoginListener"), _callBack(std::move(callBack)) {
    On("onSuccess", [this](const std::vector<JavaValue>& args) -> JavaValue {
        const JavaValue userInfo = args.empty() ? JavaValue() : args[0];
        auto self = std::static_pointer_cast<ZelLoginListener>(shared_from_this());
        ZelThreadMgr::RunInMainThread([self, userInfo] { self->OnSignIn(userInfo); });
        return std::monostate{};
    });
    On("onFailed", [this](const std::vector<JavaValue>& args) -> JavaValue {
        const std::string message = NativeDetail::TextArg(args, 0);
        SDKLogin::LoginCallBack cb = _callBack;
        ZelThreadMgr::RunInMainThread([cb, message] {
            Log("ZelLoginListener...onFailed.: " + message);
            Answer(cb, ResultCode::Error, "login fail message: " + message, std::string());
        });
        return std::monostate{};
    });
    On("onCancel", [this](const std::vector<JavaValue>&) -> JavaValue {
        SDKLogin::LoginCallBack cb = _callBack;
        ZelThreadMgr::RunInMainThread([cb] {
            Log("ZelLoginListener...onCancel.");
            Answer(cb, ResultCode::Cancel, "login cancel", std::string());
        });
        return std::monostate{};
    });
}

void ZelLoginListener::OnSignIn(const JavaValue& userInfo) {
    std::optional<std::string> loginType;
    std::string token, uid;
    try {
        const auto* ref = std::get_if<Engine::JavaRef>(&userInfo);
        if (!ref) throw Engine::JavaException("java.lang.NullPointerException", "no user info given");
        Engine::JavaObject info(*ref);
        loginType = info.Call<std::optional<std::string>>("getLoginType");
        token = JavaText(info, "getToken");
        uid = JavaText(info, "getUid");
    } catch (const std::exception& e) {
        // A user info that cannot be read is no sign-in.
        LogError(std::string("ZelLoginListener...onSuccess...exception: ") + e.what());
        Answer(_callBack, ResultCode::Error, e.what(), std::any());
        return;
    }

    std::optional<Platform> parsed;
    if (loginType) {
        parsed = ParsePlatform(*loginType);
        // The engine's own error log, as a failed enumeration parse would be.
        if (!parsed) Engine::Log::Error("Fail parse login type to platform: " + *loginType);
    }
    const Platform platform =
        parsed && *parsed != Platform::Default ? *parsed : ZelSdk::GetPlatformFromCcn(Platform::Unknown);
    Log(Engine::Format("ZelLoginListener...onSuccess...platform: {0}", LoginSupport::Name(platform)));

    switch (platform) {
        case Platform::Phone:
            // The phone adapter already holds the phone credential.
            Answer(_callBack, ResultCode::OK, "login success", token);
            return;
        case Platform::Anonymous: {
            auto record = AndroidRecord();
            if (!record) {
                Answer(_callBack, ResultCode::Error, "Android init record missing.", std::any());
                return;
            }
            record->Platform = Platform::Anonymous;
            DoLogin(record);
            return;
        }
        case Platform::OpenWeixin:
            Engine::Prefs::SetString(AndroidLoginProxy::PREFS_WECHAT_APP_ID, uid);
            Engine::Prefs::Save();
            if (AndroidLoginProxy* adapter = AndroidLoginProxy::Inst())
                adapter->GetWechatAccessToken(token, _callBack);
            return;
        default:
            break;
    }
    Login::Proxy* target = Login::Proxy::P(platform);
    if (!target) {
        Log(Engine::Format("Proxies has no {0}", LoginSupport::Name(platform)));
        target = AndroidLoginProxy::Inst();
    }
    if (target) AndroidLoginProxy::SetCredential(*target, uid, token);
    Answer(_callBack, ResultCode::OK, "login success", token);
}

void ZelLoginListener::DoLogin(std::shared_ptr<SDKAuthInitparameter> record) {
    SDKLogin::LoginCallBack cb = _callBack;
    SDKAuth::InitV3(record, [record, cb](AuthV3CallbackCode code, const std::string& message,
                                         const std::any& data) {
        if (code != AuthV3CallbackCode::AUTH_SUCCESS) {
            Answer(cb, ResultCode::Error, message, data);
            return;
        }
        SDKLogin::Login(
            record->Platform,
            [record, cb](ResultCode loginCode, const std::string& loginMessage, const std::any& loginData) {
                if (loginCode == ResultCode::Error) {
                    const bool codeSignIn =
                        record->Platform == Platform::Phone || record->Platform == Platform::Email;
                    const bool wrongCode =
                        codeSignIn &&
                        SDKAuthImplement::IsErrorCodeMatched(
                            DataText(loginData), {AuthV3CallbackCode::AUTH_PHONE_LOGIN_CODE_NOT_MATCH});
                    InternalSDK::ShowToast(wrongCode ? "登录失败，请输入正确的验证码"
                                                     : "登录失败，请稍后重试");
                }
                Answer(cb, loginCode, loginMessage, loginData);
            },
            false, "");
    });
}

// ---------------------------------------------------------------- the adapter

AndroidLoginProxy::AndroidLoginProxy() : Proxy(Platform::Android) {
    _isNeedCertification = std::string();
    _isCheckPhoneBind = std::string();
    Register(this);
}

void AndroidLoginProxy::BootstrapInit() {
    if (_inst) return;
    _inst = new AndroidLoginProxy();
    auto& reflection = Utils::ReflectionUtils::Instance();
    auto self = [](void* proxy) {
        return static_cast<AndroidLoginProxy*>(static_cast<Login::Proxy*>(proxy));
    };
    reflection.RegisterMethod(TypeName, "NotifyNineGameAuthorizeSucceed",
                              [self](void* proxy, const std::vector<std::any>&) {
                                  if (auto* adapter = self(proxy)) adapter->NotifyNineGameAuthorizeSucceed();
                                  return std::any();
                              });
    reflection.RegisterMethod(TypeName, "NotifyOneClickAuthorizeSucceed",
                              [self](void* proxy, const std::vector<std::any>&) {
                                  if (auto* adapter = self(proxy)) adapter->NotifyOneClickAuthorizeSucceed();
                                  return std::any();
                              });
    reflection.RegisterMethod(TypeName, "IsNeedCertification", [](void*, const std::vector<std::any>&) {
        return std::any(IsNeedCertification());
    });
    reflection.RegisterMethod(TypeName, "IsNeedCheckPhone", [](void*, const std::vector<std::any>&) {
        return std::any(IsNeedCheckPhone());
    });
}

std::optional<std::string> AndroidLoginProxy::SetWechatOAuthAddress(const std::string& address) {
    if (!address.empty() && !IsHttpsAddress(address)) return "wechat_oauth_address must be an https address";
    std::lock_guard lock(Wechat().mutex);
    Wechat().address = address;
    return std::nullopt;
}

std::string AndroidLoginProxy::WechatOAuthAddress() {
    {
        std::lock_guard lock(Wechat().mutex);
        if (!Wechat().address.empty()) return Wechat().address;
    }
    const std::string configured = SDKAuthParameterTool::GetValueWithKey(std::string(kWechatAddressKey));
    return IsHttpsAddress(configured) ? configured : std::string();
}

void AndroidLoginProxy::CheckWechatOAuthAddress() {
    if (SDKAuthParameterTool::GetValue(AuthParameterKey::WechatAppId).value_or("").empty()) return;
    const std::string configured = SDKAuthParameterTool::GetValueWithKey(std::string(kWechatAddressKey));
    // A build's configuration mistake: on the console whether or not the SDK's own log is on.
    if (!configured.empty() && !IsHttpsAddress(configured))
        Engine::Log::Error("wechat_oauth_address must be an https address: the WeChat token refresh is off.");
    else if (WechatOAuthAddress().empty())
        Engine::Log::Error(
            "WeChat is configured but wechat_oauth_address is not set: the WeChat token refresh is off.");
}

void AndroidLoginProxy::SetCredential(Login::Proxy& target, const std::string& userId,
                                      const std::string& token) {
    // Named through this class, the members reach any adapter's base part.
    std::optional<std::string> Login::Proxy::*user = &AndroidLoginProxy::mUserId;
    std::optional<std::string> Login::Proxy::*credential = &AndroidLoginProxy::mToken;
    target.*user = userId;
    target.*credential = token;
}

void AndroidLoginProxy::Init(LoginCallBack cb, const std::string&, const std::string&, bool) {
    Log("AndroidLoginProxy...Init");
    StartAction(cb, "Exception init android login.e=", [this, &cb] {
        const std::string support =
            SDKAuthParameterTool::GetValue(AuthParameterKey::SupportPlatform).value_or("");
        if (!support.empty()) _isShowAnonymous = support.find("anonymous") != std::string::npos;
        const std::string realName =
            SDKAuthParameterTool::GetValue(AuthParameterKey::CheckRealName).value_or("");
        if (!realName.empty()) _isNeedCertification = realName;
        const std::string phoneBind =
            SDKAuthParameterTool::GetValue(AuthParameterKey::CheckPhoneBind).value_or("");
        if (!phoneBind.empty()) _isCheckPhoneBind = phoneBind;
        CheckWechatOAuthAddress();
        return std::make_pair(ZelSdk::Action::LoginInit,
                              std::shared_ptr<Engine::JavaProxy>(std::make_shared<ZelLoginInitListener>(cb)));
    });
}

void AndroidLoginProxy::Login(LoginCallBack cb, bool, const std::string& pers) {
    Log("AndroidLoginProxy...Login, pers: " + pers);
    StartAction(cb, "Exception login android.e=", [&cb] {
        return std::make_pair(ZelSdk::Action::Login,
                              std::shared_ptr<Engine::JavaProxy>(std::make_shared<ZelLoginListener>(cb)));
    });
}

void AndroidLoginProxy::Logout(LoginCallBack cb) {
    Log("AndroidLoginProxy...Logout");
    StartAction(cb, "Exception logout android.e=", [&cb] {
        return std::make_pair(ZelSdk::Action::Logout,
                              std::shared_ptr<Engine::JavaProxy>(std::make_shared<ZelLoginOutListener>(cb)));
    });
}

void AndroidLoginProxy::RefreshAccessToken(LoginCallBack cb, bool) {
    if (ZelSdk::GetChannelClassName() == CHANNEL_INTERNAL) {
        InternalRefresh(cb);
        return;
    }
    StartAction(cb, "Exception refresh android login access token.e=", [&cb] {
        return std::make_pair(
            ZelSdk::Action::LoginRefreshToken,
            std::shared_ptr<Engine::JavaProxy>(std::make_shared<ZelLoginRefreshTokenListener>(cb)));
    });
}

void AndroidLoginProxy::GetUserInfoWithThirdChannel(LoginCallBack, const std::any&) {}

void AndroidLoginProxy::InternalRefresh(const LoginCallBack& cb) {
    Log("AndroidLogin...RefreshAccessToken");
    auto record = AndroidRecord();
    Log("AndroidLogin...RefreshAccessToken  " + (record ? record->ToString() : std::string()));

    SetInternalTouristLoginVisible(_isShowAnonymous);
    SetInternalVerifyCodeListener();
    SetInternalSwitchAccountListener(cb);
    SetAccountBindListener();

    const std::string cached = InternalSDK::GetInternalCacheLoginType();
    if (IsBlank(cached)) {
        Log("internal has no login cache");
        Queue(cb, ResultCode::Error, "internal has no login cache", std::any());
        return;
    }
    try {
        Log("RefreshAccessToken...loginType: " + cached);
        const std::optional<Platform> parsed = ParsePlatform(cached);
        if (!parsed) throw std::invalid_argument("Requested value '" + cached + "' was not found.");
        const Platform platform = *parsed;
        if (platform == Platform::OpenWeixin || platform == Platform::Anonymous ||
            platform == Platform::Phone || platform == Platform::OneClickLogin) {
            ObjectMap extra;
            extra.InsertOrAssign("login_type", Object(LoginSupport::Name(platform)));
            ZelSdk::Call(ZelSdk::Action::SetLoginExtraInfo,
                         Qvn::TMiniJSON::Serialize(Object(std::move(extra))));
        }
        ZelSdk::CallWithOutActivity(ZelSdk::Action::setLoginListener, std::make_shared<ZelLoginListener>(cb));
        switch (platform) {
            case Platform::OpenWeixin:
                RefreshWechatAccessToken(cb);
                return;
            case Platform::Anonymous:
            case Platform::Phone: {
                if (!record) throw std::runtime_error("no init record stored for Android");
                auto& impl = SDKAuthImplement::Instance();
                if (!impl.mInitializeed) impl.mInitializeed.emplace();
                (*impl.mInitializeed)[platform] = record;
                SDKLogin::RefreshAccessToken(platform, cb, false, std::any());
                return;
            }
            case Platform::OneClickLogin:
                OneClickRefresh(cb);
                return;
            default:
                Queue(cb, ResultCode::Error,
                      Engine::Format("RefreshAccessToken don't support {0}", LoginSupport::Name(platform)),
                      std::any());
                return;
        }
    } catch (const std::exception& e) {
        Log(Engine::Format("AndroidLogin...RefreshAccessToken...exception: {0}", e.what()));
        Queue(cb, ResultCode::Error, "has no getLastAccountInfo", std::any());
    }
}

void AndroidLoginProxy::OneClickRefresh(const LoginCallBack& cb) {
    Login::Proxy* oneClick = Login::Proxy::P(Platform::OneClickLogin);
    if (!oneClick) throw std::runtime_error("Proxies has no OneClickLogin");
    const std::string address = Engine::Prefs::GetString(PREFS_LAST_ONE_CLICK_ADDRESS);
    const std::string credential = KeptCredential::Read(PREFS_LAST_ONE_CLICK_PASSWORD);
    SetCredential(*oneClick, address, credential);
    if (!IsBlank(address) && !IsBlank(credential)) {
        Log("One click login RefreshAccessToken...success");
        Queue(cb, ResultCode::OK, "Token refreshed.", mToken.value_or(""));
        return;
    }
    Log("One click login RefreshAccessToken...failed, msg:Not Exit Local one click login data");
    Queue(cb, ResultCode::Error, "Not Exit Local one click login data", std::any());
}

bool AndroidLoginProxy::IsNeedCertification() {
    return _inst && LoginSupport::Lower(_inst->_isNeedCertification) == "true";
}

bool AndroidLoginProxy::IsNeedCheckPhone() {
    return _inst && LoginSupport::Lower(_inst->_isCheckPhoneBind) == "true";
}

void AndroidLoginProxy::NotifyOneClickAuthorizeSucceed() {
    Log("AndroidLogin NotifyOneClickAuthorizeSucceed");
    auto record = SDKAuth::AuthResultInfo();
    if (!record) return;
    SaveOneClickLoginInfo(record->GetAccountPhoneNumber().value_or(""), record->phone_password);
}

void AndroidLoginProxy::SaveOneClickLoginInfo(const std::string& accountAddress,
                                              const std::string& password) {
    if (IsBlank(accountAddress) || IsBlank(password)) return;
    const std::string credential = KeptCredential::CredentialText(password);
    Engine::Prefs::SetString(PREFS_LAST_ONE_CLICK_ADDRESS, accountAddress);
    KeptCredential::Write(PREFS_LAST_ONE_CLICK_PASSWORD, credential);
    Engine::Prefs::Save();
    if (Login::Proxy* oneClick = Login::Proxy::P(Platform::OneClickLogin))
        SetCredential(*oneClick, accountAddress, credential);
}

void AndroidLoginProxy::NotifyNineGameAuthorizeSucceed() {
    Log("AndroidLogin NotifyNineGameAuthorizeSucceed");
    const std::string prefix = LoginSupport::Lower(LoginSupport::Name(Platform::NineGame)) + ":";
    std::string uid;
    if (auto record = SDKAuth::AuthResultInfo(); record && record->account_name.starts_with(prefix)) {
        uid = record->account_name;
        for (size_t at = uid.find(prefix); at != std::string::npos; at = uid.find(prefix, at))
            uid.erase(at, prefix.size());
    }
    Log("nine game uid: " + uid);
    ZelSdk::SetUserInfoUid(uid);
}

// ---------------------------------------------------------------- WeChat

void AndroidLoginProxy::GetWechatAccessToken(const std::string& code, LoginCallBack loginCallBack) {
    Log("ZelLoginListener...onSuccess...GetWechatAccessToken");
    auto& impl = SDKAuthImplement::Instance();
    auto record = AndroidRecord();
    const std::string udid = record ? record->Udid.value_or("") : std::string();
    impl.BindAuthorize(
        impl.ClientID(), "AUTH_BY_CODE", code, udid, Platform::OpenWeixin,
        [loginCallBack](bool success, const std::string& message, const std::any& data) {
            // The data holds tokens: only the flag and the message are logged.
            Log(Engine::Format("GetWechatAccessToken...success: {0}, message: {1}",
                               success ? "True" : "False", message));
            const Object answer = success ? LoginSupport::ParseJson(DataText(data)) : Object();
            const std::string extText = Member(answer, "ext_info");
            if (!success || extText.size() < 2) {
                Answer(loginCallBack, ResultCode::Error, message, data);
                return;
            }
            const Object ext = LoginSupport::ParseJson(extText);
            const std::string accessToken = Member(ext, "access_token");
            const std::string refreshToken = Member(ext, "refresh_token");
            const std::string openId = Member(ext, "openid");
            KeptCredential::Write(PREFS_LAST_WECHAT_REFRESH_TOKEN, refreshToken);
            Engine::Prefs::Save();
            Login::Proxy* wechat = Login::Proxy::P(Platform::OpenWeixin);
            if (!wechat) {
                Answer(loginCallBack, ResultCode::Error, message, data);
                return;
            }
            SetCredential(*wechat, openId, accessToken);
            const bool usable = openId.size() >= 2 && accessToken.size() >= 2;
            Answer(loginCallBack, usable ? ResultCode::OK : ResultCode::Error, message, data);
        },
        std::nullopt);
}

void AndroidLoginProxy::RefreshWechatAccessToken(LoginCallBack cb) {
    const std::string appId = Engine::Prefs::GetString(PREFS_WECHAT_APP_ID);
    const std::string refreshToken = KeptCredential::Read(PREFS_LAST_WECHAT_REFRESH_TOKEN);
    if (refreshToken.empty()) {
        Answer(cb, ResultCode::Error, "refreshToken is empty", std::string());
        return;
    }
    const std::string address = WechatOAuthAddress();
    if (address.empty()) {
        LogError(std::string(kNoWechatAddress) + ": WeChat token not refreshed.");
        Answer(cb, ResultCode::Error, kNoWechatAddress, std::string());
        return;
    }
    const std::string url = address + "/sns/oauth2/refresh_token?appid=" + appId +
                            "&grant_type=refresh_token&refresh_token=" + refreshToken;
    Http2::Get(url, ServerName::Undefined,
               [cb](bool success, const std::string& message, const std::string& content) {
                   if (!success) {
                       Answer(cb, ResultCode::Error, message, content);
                       return;
                   }
                   const Object answer = LoginSupport::ParseJson(content);
                   const std::string accessToken = Member(answer, "access_token");
                   const std::string newRefreshToken = Member(answer, "refresh_token");
                   const std::string openId = Member(answer, "openid");
                   if (accessToken.size() < 2 || newRefreshToken.size() < 2) {
                       Answer(cb, ResultCode::Error, std::string(), std::string());
                       return;
                   }
                   KeptCredential::Write(PREFS_LAST_WECHAT_REFRESH_TOKEN, newRefreshToken);
                   Engine::Prefs::Save();
                   Login::Proxy* wechat = Login::Proxy::P(Platform::OpenWeixin);
                   if (!wechat) {
                       Answer(cb, ResultCode::Error, std::string(), std::string());
                       return;
                   }
                   SetCredential(*wechat, openId, accessToken);
                   Answer(cb, ResultCode::OK, "success", content);
               });
}

}  // namespace Zel
