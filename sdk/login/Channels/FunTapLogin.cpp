#include "sdk/login/Channels/FunTapLogin.hpp"

#include "sdk/core/Native/NativeCallbacks.hpp"
#include "sdk/core/Threading/ThreadManager.hpp"
#include "sdk/login/Channels/JavaChannelSupport.hpp"
#include "sdk/login/LoginSupport.hpp"
#include "sdk/login/SDKAuthImplement.hpp"

namespace Zel {

using JavaChannel::Answer;
using JavaChannel::OkOrError;
using Login::Platform;
using Login::ResultCode;
using LoginSupport::Log;
using NativeDetail::IntArg;
using NativeDetail::TextArg;

FunTapLogin::FunTapLoginInterface::FunTapLoginInterface() : Engine::JavaProxy(JavaInterface) {
    JavaChannel::OnCodeAnswer(*this, "initCallback", "SDKAuthFunTap onInitResult:", [] {
        return _instance ? &_instance->mInitCallback : nullptr;
    });
    On("loginCallback", [](const std::vector<Engine::JavaValue>& args) -> Engine::JavaValue {
        const int32_t code = IntArg(args, 0);
        const std::string message = TextArg(args, 1), userId = TextArg(args, 2), token = TextArg(args, 3);
        Log("SDKAuthFunTap onLoginResult:" + message);
        ThreadManager::RunInMainThread([code, message, userId, token] {
            if (code == 0) {
                if (auto* registered = dynamic_cast<FunTapLogin*>(Proxy::P(Platform::FunTap))) {
                    registered->mUserId = userId;
                    registered->mToken = token;
                }
            }
            if (_instance)
                Answer(_instance->mLoginCallback, JavaChannel::SignInCode(code), message, std::string());
        });
        return std::monostate{};
    });
    JavaChannel::OnCodeAnswer(*this, "onLogoutResult", "SDKAuthFunTap onLogoutResult:", [] {
        return _instance ? &_instance->mLogoutCallback : nullptr;
    });
}

FunTapLogin::FunTapLogin() : Proxy(Platform::FunTap) { Register(this); }

void FunTapLogin::BootstrapInit() {
    if (!_instance) _instance = new FunTapLogin();
}

void FunTapLogin::Init(LoginCallBack cb, const std::string&, const std::string&, bool) {
    mInitCallback = std::move(cb);
    auto param = SDKAuthImplement::Instance().GetPlatformInitParameter(Platform::FunTap);
    appKey = param ? param->AppKey.value_or("") : "";
    if (appKey.empty()) {
        Answer(mInitCallback, ResultCode::Error, "FunTap Init error:AppKey is Null", std::any());
        return;
    }
    try {
        Engine::JavaClass java(JavaClassName);
        mListener = std::make_shared<FunTapLoginInterface>();
        java.CallStatic("initSDK", JavaChannel::KeptActivity(mActivity), appKey,
                        std::static_pointer_cast<Engine::JavaProxy>(mListener));
        mJavaReady = true;
    } catch (const std::exception& e) {
        // The Java side will not answer: the caller hears the failure instead of waiting.
        const std::string failure = std::string("FunTap Init error:") + e.what();
        LoginSupport::LogError(failure);
        Answer(mInitCallback, ResultCode::Error, failure, std::string());
    }
}

void FunTapLogin::CallJava(const char* method, const LoginCallBack& cb) {
    if (!mJavaReady) return;
    try {
        Engine::JavaClass java(JavaClassName);
        java.CallStatic(method);
    } catch (const std::exception& e) {
        LoginSupport::LogError(std::string("FunTap ") + method + " error:" + e.what());
        Answer(cb, ResultCode::Error, e.what(), std::string());
    }
}

void FunTapLogin::Login(LoginCallBack cb, bool, const std::string&) {
    mLoginCallback = std::move(cb);
    CallJava("login", mLoginCallback);
}

void FunTapLogin::Logout(LoginCallBack cb) {
    mLogoutCallback = std::move(cb);
    CallJava("logout", mLogoutCallback);
}

void FunTapLogin::RefreshAccessToken(LoginCallBack cb, bool) {
    Answer(cb, ResultCode::Error, "Not support refresh token.", std::string());
}

}  // namespace Zel
