#include "sdk/login/Channels/HmsLoginProxy.hpp"

#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "engine/Text/Format.hpp"
#include "sdk/core/Native/NativeCallbacks.hpp"
#include "sdk/core/Threading/ThreadManager.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/login/LoginSupport.hpp"
#include "sdk/login/SDKAuthImplement.hpp"

namespace Zel {

using Login::Platform;
using Login::ResultCode;
using LoginSupport::Log;

namespace {

void Answer(const Login::Proxy::LoginCallBack& cb, ResultCode code, const std::string& msg,
            const std::any& data) {
    if (cb) cb(code, msg, data);
}

ResultCode CodeOf(int code) { return code == HmsLoginProxy::Success ? ResultCode::OK : ResultCode::Error; }

// The adapter registered for HuaweiHms, when it is this class.
HmsLoginProxy* Registered() { return dynamic_cast<HmsLoginProxy*>(Login::Proxy::P(Platform::HuaweiHms)); }

// A text result of the account object; null reads as empty text.
std::string AccountText(Engine::JavaObject& account, const char* method) {
    const Engine::JavaValue value = account.CallWithArgs(method, {});
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    return std::string();
}

}  // namespace

void HmsLoginProxy::CallHms(const char* method, std::vector<Engine::JavaValue> args) {
    if (!_hmsSDK) _hmsSDK.emplace(JavaClassName);
    _hmsSDK->Invoke(method, std::move(args));
}

Engine::JavaValue HmsLoginProxy::Activity() {
    // GetAndroidCurrentActivity logs its own failure as an error and gives a null object.
    if (!_activity) _activity = Utils::CommonUtil::GetAndroidCurrentActivity();
    return _activity->Ref();
}

void HmsLoginProxy::ResetForTests() {
    _hmsSDK.reset();
    _activity.reset();
}

HmsLoginProxy::HmsInitListener::HmsInitListener(ExitCallBack callBack)
    : Engine::JavaProxy(JavaListener), m_callBack(std::move(callBack)) {
    struct Event {
        const char* name;
        ResultCode code;
    };
    static constexpr Event kEvents[] = {{"onAntiAddiction", ResultCode::AntiAddiction},
                                        {"onRejectPrivacyAgreement", ResultCode::RejectPrivacyProtocol},
                                        {"onMustUpdateExit", ResultCode::MustUpdate}};
    for (const Event& event : kEvents) {
        On(event.name, [this, event](const std::vector<Engine::JavaValue>&) -> Engine::JavaValue {
            Log(std::string("HmsInitListener ") + event.name);
            ExitCallBack cb = m_callBack;
            ThreadManager::RunInMainThread([cb, event] {
                if (cb) cb(event.code, event.name);
            });
            return std::monostate{};
        });
    }
}

HmsLoginProxy::HmsAuthListener::HmsAuthListener() : Engine::JavaProxy(JavaListener) {
    On("onInitCallBack", [](const std::vector<Engine::JavaValue>& args) -> Engine::JavaValue {
        const int code = NativeDetail::IntArg(args, 0);
        const std::string message = NativeDetail::TextArg(args, 1);
        Log(Engine::Format("HmsAuthListener onInitCallBack code: {0}, message: {1}", code, message));
        ThreadManager::RunInMainThread([code, message] {
            if (_inst) _inst->OnInitAnswer(code, message);
        });
        return std::monostate{};
    });
    On("onLoginCallBack", [](const std::vector<Engine::JavaValue>& args) -> Engine::JavaValue {
        const int code = NativeDetail::IntArg(args, 0);
        const std::string message = NativeDetail::TextArg(args, 1);
        const Engine::JavaValue account = args.size() > 2 ? args[2] : Engine::JavaValue{};
        // The object's own text ("Class@id") names the account without its tokens.
        Log(Engine::Format("HmsAuthListener onLoginCallBack code: {0}, message: {1}, data: {2}", code,
                           message, Engine::JavaValueText(account)));
        ThreadManager::RunInMainThread([code, message, account] {
            if (_inst) _inst->OnLoginAnswer(code, message, account);
        });
        return std::monostate{};
    });
    On("onLogoutCallBack", [](const std::vector<Engine::JavaValue>& args) -> Engine::JavaValue {
        const int code = NativeDetail::IntArg(args, 0);
        const std::string message = NativeDetail::TextArg(args, 1);
        Log(Engine::Format("HmsAuthListener onLogoutCallBack code: {0}, message: {1}", code, message));
        ThreadManager::RunInMainThread([code, message] {
            if (_inst) _inst->OnLogoutAnswer(code, message);
        });
        return std::monostate{};
    });
}

HmsLoginProxy::HmsLoginProxy() : Proxy(Platform::HuaweiHms) { Register(this); }

void HmsLoginProxy::BootstrapInit() {
    if (!_inst) _inst = new HmsLoginProxy();
}

void HmsLoginProxy::InitSDK(ExitCallBack cb) {
    Log("HMS...init");
    try {
        CallHms("init", {Activity(), std::make_shared<HmsInitListener>(cb)});
    } catch (const std::exception& e) {
        if (cb) cb(ResultCode::Error, e.what());
    }
}

void HmsLoginProxy::Init(LoginCallBack callBack, const std::string&, const std::string&, bool) {
    Log("HMS Login...init.");
    _initCallBack = std::move(callBack);
    const auto record = SDKAuthImplement::Instance().GetPlatformInitParameter(Platform::HuaweiHms);
    _appId = record ? record->AppId.value_or("") : std::string();
    try {
        CallHms("initialize", {Activity(), std::string("login"), std::make_shared<HmsAuthListener>()});
    } catch (const std::exception& e) {
        Answer(_initCallBack, ResultCode::Error, e.what(), std::string());
    }
}

void HmsLoginProxy::Login(LoginCallBack callBack, bool, const std::string&) {
    Log("HMS Login...login.");
    _loginCallBack = std::move(callBack);
    try {
        CallHms("login", {});
    } catch (const std::exception& e) {
        Answer(_loginCallBack, ResultCode::Error, e.what(), std::string());
    }
}

void HmsLoginProxy::Logout(LoginCallBack callBack) {
    Log("HMS Login...logout.");
    _logoutCallBack = std::move(callBack);
    try {
        CallHms("signOut", {});
    } catch (const std::exception& e) {
        Answer(_logoutCallBack, ResultCode::Error, e.what(), std::string());
    }
}

void HmsLoginProxy::RefreshAccessToken(LoginCallBack callBack, bool) {
    Answer(callBack, ResultCode::Error, "Not support refresh token.", std::string());
}

void HmsLoginProxy::GetUserInfoWithThirdChannel(LoginCallBack, const std::any&) {}

void HmsLoginProxy::OnInitAnswer(int code, const std::string& message) {
    Answer(_initCallBack, CodeOf(code), message, std::string());
}

void HmsLoginProxy::OnLoginAnswer(int code, const std::string& message,
                                  const Engine::JavaValue& authAccount) {
    if (code != Success) {
        Answer(_loginCallBack, ResultCode::Error, message, std::string());
        return;
    }
    const auto* ref = std::get_if<Engine::JavaRef>(&authAccount);
    std::string userId, token;
    try {
        if (!ref) throw Engine::JavaException("java.lang.NullPointerException", "no account given");
        Engine::JavaObject account(*ref);
        userId = AccountText(account, "getEmail") + "_" + _appId;
        ObjectMap tokens;
        tokens.InsertOrAssign("id_token", Object(AccountText(account, "getIdToken")));
        tokens.InsertOrAssign("authorization_code", Object(AccountText(account, "getAuthorizationCode")));
        token = Qvn::TMiniJSON::Serialize(Object(std::move(tokens)));
    } catch (const std::exception& e) {
        // An account that cannot be read is no sign-in: the credential stays as it was.
        Answer(_loginCallBack, ResultCode::Error, e.what(), std::string());
        return;
    }
    if (HmsLoginProxy* registered = Registered()) {
        registered->mUserId = userId;
        registered->mToken = token;
    }
    Answer(_loginCallBack, ResultCode::OK, message, *ref);
}

void HmsLoginProxy::OnLogoutAnswer(int code, const std::string& message) {
    Answer(_logoutCallBack, CodeOf(code), message, std::string());
}

}  // namespace Zel
