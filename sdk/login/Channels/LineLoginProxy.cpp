#include "sdk/login/Channels/LineLoginProxy.hpp"

#include "engine/Text/Format.hpp"
#include "sdk/core/Native/NativeCallbacks.hpp"
#include "sdk/core/Threading/ThreadManager.hpp"
#include "sdk/login/LoginSupport.hpp"
#include "sdk/login/SDKAuthImplement.hpp"

namespace Zel {

using Login::Platform;
using Login::ResultCode;
using LoginSupport::Log;

namespace {

void Answer(const Login::Proxy::LoginCallBack& cb, bool ok, const std::string& msg, const std::any& data) {
    if (cb) cb(ok ? ResultCode::OK : ResultCode::Error, msg, data);
}

// Answers on a later drain of the main-thread queue, whatever thread asks.
void AnswerLater(Login::Proxy::LoginCallBack cb, bool ok, std::string msg, std::any data) {
    ThreadManager::RunInMainThread([cb = std::move(cb), ok, msg = std::move(msg), data = std::move(data)] {
        Answer(cb, ok, msg, data);
    });
}

int64_t LongArg(const std::vector<Engine::JavaValue>& args, size_t i) {
    if (i >= args.size()) return 0;
    if (auto* l = std::get_if<int64_t>(&args[i])) return *l;
    if (auto* n = std::get_if<int32_t>(&args[i])) return *n;
    return 0;
}

}  // namespace

LineLoginProxy::LineListener::LineListener() : Engine::JavaProxy(JavaInterface) {}

LineLoginProxy::LineLoginProxy() : Proxy(Platform::Line) { Register(this); }

void LineLoginProxy::BootstrapInit() {
    if (!_inst) _inst = new LineLoginProxy();
}

void LineLoginProxy::Init(LoginCallBack cb, const std::string&, const std::string&, bool) {
    Log("Line Start Init!");
    SDKAuthImplement& impl = SDKAuthImplement::Instance();
    std::string channelId, universalLink;
    if (auto param = impl.GetPlatformInitParameter(Platform::Line)) {
        channelId = param->AppId.value_or("");
        universalLink = param->UniversalLink.value_or("");
    }
    if (channelId.empty()) channelId = DataText(impl.Extension);
    if (channelId.empty()) {
        Log("Line SDK channelID is empty.");
        Answer(cb, false, "Line SDK channelID is empty.", std::any());
        return;
    }
    try {
        Engine::JavaClass java(JavaClassName);
        java.CallStatic("setup", channelId, universalLink);
    } catch (const std::exception& e) {
        // Without the package no sign-in can work: say so instead of a false OK.
        const std::string failure = std::string("Line SDK setup failed: ") + e.what();
        LoginSupport::LogError(failure);
        Answer(cb, false, failure, std::any());
        return;
    }
    isInit = true;
    Answer(cb, true, "", std::any());
    Log("Line End Init!");
}

void LineLoginProxy::Login(LoginCallBack cb, bool, const std::string&) {
    // Each call has its own listener: its answers go to that call's callback.
    std::shared_ptr<Engine::JavaProxy> listener = std::make_shared<LineListener>();
    // onLoginSuccess(accessToken, expiresInSeconds, idToken, refreshToken, userId, displayName,
    // pictureUrl) or onLoginError(code, message), on the package's thread.
    listener->On("onLoginSuccess", [cb](const std::vector<Engine::JavaValue>& args) -> Engine::JavaValue {
        Log("SDKAuthLine Login Success");
        std::string idToken = NativeDetail::TextArg(args, 2);
        bool unreadable = false;
        const Object parsed = LoginSupport::ParseJson(idToken, &unreadable);
        if (!unreadable && parsed.GetMap()) idToken = SafeGetString(parsed.GetMap(), "rawString");
        const std::string userId = NativeDetail::TextArg(args, 4);
        const std::string displayName = NativeDetail::TextArg(args, 5);
        LineLoginProxy* self = _inst;
        if (self) {
            self->mToken = idToken;
            self->mUserId = userId;
        }
        const std::string expires = std::to_string(LongArg(args, 1));
        UpdateProfile([&](Profile& p) {
            p.mExpiresTime = expires;
            p.mUserName = displayName;
        });
        auto info = std::make_shared<SDKAuthChannelUserInfo>();
        info->Token = idToken;
        info->UserId = userId;
        info->UserName = displayName;
        info->AvatarURL = NativeDetail::TextArg(args, 6);
        info->RefreshToken = NativeDetail::TextArg(args, 3);
        if (self) self->UserInfo = info;
        AnswerLater(cb, true, "success", std::string());
        return std::monostate{};
    });
    listener->On("onLoginError", [cb](const std::vector<Engine::JavaValue>& args) -> Engine::JavaValue {
        const int32_t code = NativeDetail::IntArg(args, 0);
        const std::string message = NativeDetail::TextArg(args, 1);
        ThreadManager::RunInMainThread([cb, code, message] {
            Log(Engine::Format("SDKAuthLine Login Failed,code:{0},messgae:{1}", code, message));
            Answer(cb, false, message, std::string());
        });
        return std::monostate{};
    });
    try {
        Engine::JavaClass java(JavaClassName);
        java.CallStatic("login", std::vector<std::string>{"profile", "openid"}, listener);
    } catch (const std::exception& e) {
        // The package will not answer: the caller hears the failure instead of waiting.
        const std::string failure = std::string("SDKAuthLine Login error: ") + e.what();
        LoginSupport::LogError(failure);
        AnswerLater(cb, false, failure, std::string());
    }
}

void LineLoginProxy::Logout(LoginCallBack cb) {
    if (!isInit) {
        Answer(cb, true, "None initialed.", std::string());
        return;
    }
    mToken = std::string();
    mUserId = std::string();
    // Each call has its own listener: its answers go to that call's callback.
    std::shared_ptr<Engine::JavaProxy> listener = std::make_shared<LineListener>();
    // onLogoutResult(success) on the package's thread.
    listener->On("onLogoutResult", [cb](const std::vector<Engine::JavaValue>& args) -> Engine::JavaValue {
        const bool success =
            !args.empty() && std::holds_alternative<bool>(args[0]) && std::get<bool>(args[0]);
        AnswerLater(cb, success, "", std::any());
        return std::monostate{};
    });
    try {
        Engine::JavaClass java(JavaClassName);
        java.CallStatic("logout", listener);
    } catch (const std::exception& e) {
        LoginSupport::LogError(std::string("SDKAuthLine Logout error: ") + e.what());
        AnswerLater(cb, false, "", std::any());
    }
}

void LineLoginProxy::RefreshAccessToken(LoginCallBack cb, bool) {
    static constexpr const char* text = "ZelLog...Line...RefreshAccessToken not support";
    Log(text);
    AnswerLater(std::move(cb), false, text, std::string());
}

void LineLoginProxy::GetUserInfoWithThirdChannel(LoginCallBack cb, const std::any&) {
    Answer(cb, true, "success", UserInfo);
}

}  // namespace Zel
