/*
 * Runs the Twitter sign-in through a static Java class and turns its listener's answers into
 * callback answers. BootstrapInit makes the adapter, Init checks the configured credentials and
 * gives Java a listener, and Login then starts the sign-in. Init and Login store their callback in
 * a member first, because the result comes later through the listener and is answered from there.
 * Logout and RefreshAccessToken are answered on the spot, without Java.
 */
#include "sdk/login/Channels/TwitterLogin.hpp"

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

// Both handlers copy their arguments into values before posting, because the queued lambda may run
// after the argument list is gone. The adapter pointer is read when the lambda runs, not when it
// is posted.
TwitterLogin::ZelTwitterLoginListener::ZelTwitterLoginListener() : Engine::JavaProxy(JavaInterface) {
    On("onInitResult", [](const std::vector<Engine::JavaValue>& args) -> Engine::JavaValue {
        const bool success = JavaChannel::BoolArg(args, 0);
        Log(std::string("SDKAuthTwitter onInitResult:") + (success ? "True" : "False"));
        const std::string message = NativeDetail::TextArg(args, 1), data = NativeDetail::TextArg(args, 2);
        ThreadManager::RunInMainThread([success, message, data] {
            if (mAuthTwitter) Answer(mAuthTwitter->mInitCallBack, OkOrError(success), message, data);
        });
        return std::monostate{};
    });
    On("onLoginResult", [](const std::vector<Engine::JavaValue>& args) -> Engine::JavaValue {
        const bool success = JavaChannel::BoolArg(args, 0);
        std::string message = NativeDetail::TextArg(args, 1), token = NativeDetail::TextArg(args, 2);
        ThreadManager::RunInMainThread([success, message, token] {
            if (mAuthTwitter) mAuthTwitter->onLoginResult(success, message, token);
        });
        return std::monostate{};
    });
}

TwitterLogin::TwitterLogin() : Proxy(Platform::Twitter) { Register(this); }

// The constructor registers the object, so making it is enough. The check takes no lock, so calls
// must not overlap.
void TwitterLogin::BootstrapInit() {
    if (!mAuthTwitter) mAuthTwitter = new TwitterLogin();
}

// The text arguments are ignored: id, secret and redirect address come from the platform's stored
// parameter, and a missing parameter reads as three empty strings.
void TwitterLogin::Init(LoginCallBack cb, const std::string&, const std::string&, bool) {
    mInitCallBack = std::move(cb);
    Log("Twitter Start Init...");
    auto param = SDKAuthImplement::Instance().GetPlatformInitParameter(Platform::Twitter);
    _clientId = param ? param->AppId.value_or("") : "";
    _clientSecret = param ? param->AppKey.value_or("") : "";
    _redirectURL = param ? param->RedirectURL.value_or("") : "";
    // The first empty value in the order id, secret, redirect address names the error: with the id
    // set and the other two empty, the secret is reported. Java is not called then.
    const char* missing = nullptr;
    if (_clientId.empty()) {
        missing = "Twitter Init error:AppId (Client Id) is Null";
    } else if (_clientSecret.empty()) {
        missing = "Twitter Init error:AppKey(Client Secret) is Null";
    } else if (_redirectURL.empty()) {
        missing = "Twitter Init error:RedirectURL is Null";
    }
    if (missing) {
        Answer(mInitCallBack, ResultCode::Error, missing, std::any());
        return;
    }
    try {
        Engine::JavaClass java(JavaClassName);
        mListener = std::make_shared<ZelTwitterLoginListener>();
        java.CallStatic("Initialize", JavaChannel::KeptActivity(mActivity), _clientId, _redirectURL,
                        _clientSecret, std::static_pointer_cast<Engine::JavaProxy>(mListener));
    } catch (const std::exception& e) {
        // The Java side will not answer: the caller hears the failure instead of waiting.
        const std::string failure = std::string("Twitter Init error:") + e.what();
        LoginSupport::LogError(failure);
        Answer(mInitCallBack, ResultCode::Error, failure, std::any());
    }
}

void TwitterLogin::Login(LoginCallBack cb, bool, const std::string&) {
    mLoginCallBack = std::move(cb);
    Log("Twitter Start Login...");
    try {
        Engine::JavaClass java(JavaClassName);
        java.CallStatic("Login");
    } catch (const std::exception& e) {
        // Not initialised or no Java class: the sign-in fails now instead of never.
        const std::string failure = std::string("Twitter Login error:") + e.what();
        LoginSupport::LogError(failure);
        LoginCallBack pending = std::move(mLoginCallBack);
        mLoginCallBack = nullptr;
        Answer(pending, ResultCode::Error, failure, std::string());
    }
}

// Stores the credential before answering, so the callback can already read it through Token(). A
// failed sign-in leaves the earlier token and user id untouched.
void TwitterLogin::onLoginResult(bool success, const std::string& message, const std::string& accessToken) {
    if (success) {
        Log("SDKAuthTwitter onLoginResult success");
        // The adapter in the registry gets the result. If the slot is empty or holds another type,
        // the cast gives null and nothing is stored, but the callback is still answered.
        if (auto* registered = dynamic_cast<TwitterLogin*>(Proxy::P(Platform::Twitter))) {
            registered->mUserId = std::string(AuthByAccessToken);
            registered->mToken = accessToken;
        }
    } else {
        Log("SDKAuthTwitter onLoginResult Failed,message is : " + message);
    }
    // The member is emptied before the answer, so a callback that starts another Login does not
    // have its new callback wiped afterwards.
    LoginCallBack pending = std::move(mLoginCallBack);
    mLoginCallBack = nullptr;
    Answer(pending, OkOrError(success), message, std::string());
}

void TwitterLogin::Logout(LoginCallBack cb) {
    mLogOutCallBack = std::move(cb);
    Answer(mLogOutCallBack, ResultCode::OK, "success", std::string());
}

void TwitterLogin::RefreshAccessToken(LoginCallBack cb, bool) {
    Answer(cb, ResultCode::Error, "Not support refresh token.", std::string());
}

}  // namespace Zel
