#include "sdk/login/Channels/SDKAuthGoogle.hpp"

#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "sdk/core/Native/NativeCallbacks.hpp"
#include "sdk/core/Threading/ThreadManager.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/login/Channels/BrowserSignIn.hpp"
#include "sdk/login/LoginSupport.hpp"
#include "sdk/login/OAuth/ProviderClients.hpp"
#include "sdk/login/SDKAuth.hpp"
#include "sdk/login/SDKAuthImplement.hpp"

namespace Zel {

using Login::Platform;
using Login::ResultCode;
using LoginSupport::Log;

namespace {

bool BoolArg(const std::vector<Engine::JavaValue>& args, size_t i) {
    return i < args.size() && std::holds_alternative<bool>(args[i]) && std::get<bool>(args[i]);
}

void Answer(const Login::Proxy::LoginCallBack& cb, bool ok, const std::string& msg, const std::any& data) {
    if (cb) cb(ok ? ResultCode::OK : ResultCode::Error, msg, data);
}

// The adapter registered for GooglePlusV3, when it is this class.
SDKAuthGoogle* Registered() { return dynamic_cast<SDKAuthGoogle*>(Login::Proxy::P(Platform::GooglePlusV3)); }

}  // namespace

SDKAuthGoogle::ZelGLoginListener::ZelGLoginListener() : Engine::JavaProxy(JavaInterface) {
    On("onInitResult", [](const std::vector<Engine::JavaValue>& args) -> Engine::JavaValue {
        const bool success = BoolArg(args, 0);
        Log(std::string("SDKAuthGoogle onInitResult:") + (success ? "True" : "False"));
        if (mAuthGoogle) mAuthGoogle->isInit = success;
        const std::string message = NativeDetail::TextArg(args, 1), data = NativeDetail::TextArg(args, 2);
        ThreadManager::RunInMainThread([success, message, data] {
            if (mAuthGoogle) Answer(mAuthGoogle->mInitCallback, success, message, data);
        });
        return std::monostate{};
    });
    On("onLoginResult", [](const std::vector<Engine::JavaValue>& args) -> Engine::JavaValue {
        const bool success = BoolArg(args, 0);
        std::string id = NativeDetail::TextArg(args, 1), idToken = NativeDetail::TextArg(args, 2),
                    email = NativeDetail::TextArg(args, 3), extension = NativeDetail::TextArg(args, 4);
        ThreadManager::RunInMainThread([=] {
            if (mAuthGoogle) mAuthGoogle->onLoginResult(success, id, idToken, email, extension);
        });
        return std::monostate{};
    });
    On("onLogoutResult", [](const std::vector<Engine::JavaValue>& args) -> Engine::JavaValue {
        const bool success = BoolArg(args, 0);
        Log(std::string("SDKAuthGoogle onLogoutResult:") + (success ? "True" : "False"));
        const std::string data = NativeDetail::TextArg(args, 1);
        try {
            ThreadManager::RunInMainThread([success, data] {
                if (mAuthGoogle) Answer(mAuthGoogle->mLogoutCallback, success, data, std::string());
            });
        } catch (...) {
        }
        return std::monostate{};
    });
}

SDKAuthGoogle::SDKAuthGoogle() : Proxy(Platform::GooglePlusV3) { Register(this); }

void SDKAuthGoogle::BootstrapInit() {
    if (!mAuthGoogle) mAuthGoogle = new SDKAuthGoogle();
}

void SDKAuthGoogle::Init(LoginCallBack cb, const std::string& arg0, const std::string&, bool) {
    Log("Google Login init.");
    mInitCallback = std::move(cb);
    mClientId = arg0;
    SDKAuthImplement& impl = SDKAuthImplement::Instance();
    if (auto param = impl.GetPlatformInitParameter(Platform::GooglePlusV3)) {
        const ObjectMap* args = param->Args ? &*param->Args : nullptr;
        mClientSecret = SafeGetString(args, "ClientSecret");
        mUrlScheme = SafeGetString(args, "UrlScheme");
        mRedirectURL = param->RedirectURL.value_or("");
    } else {
        mClientSecret.clear();
        mUrlScheme.clear();
        mRedirectURL.clear();
    }
    if (mClientId.empty()) mClientId = DataText(impl.Extension);
    try {
        Log("SDKAuthGoogle Init");
        Engine::JavaClass java(JavaClassName);
        mListener = std::make_shared<ZelGLoginListener>();
        Engine::JavaObject activity = Utils::CommonUtil::GetAndroidCurrentActivity();
        java.CallStatic("Initialize", activity, mClientId, mListener);
    } catch (const std::exception& e) {
        // The Java side will not answer: the caller hears the failure instead of waiting.
        const std::string failure = std::string("Google Auth NativeInit error.e=") + e.what();
        LoginSupport::LogError(failure);
        LoginCallBack pending = std::move(mInitCallback);
        mInitCallback = nullptr;
        Answer(pending, false, failure, std::string());
    }
}

void SDKAuthGoogle::Login(LoginCallBack cb, bool force, const std::string& pers) {
    try {
        Log("Google Login start.");
        mLoginCallback = std::move(cb);
        Log("SDKAuthGoogle Login");
        Engine::JavaObject activity = Utils::CommonUtil::GetAndroidCurrentActivity();
        if (Utils::CommonUtil::Instance().isGooglePlayServicesAvailable(activity)) {
            Engine::JavaClass java(JavaClassName);
            if (pers == Utils::GlobalUtil::isBind || SDKAuth::IsSwitchAccount()) {
                java.CallStatic("SwitchAccount");
            } else {
                java.CallStatic("Login", force);
            }
        } else if (mAuthGoogle) {
            LoginCallBack pending = std::move(mAuthGoogle->mLoginCallback);
            mAuthGoogle->mLoginCallback = nullptr;
            Answer(pending, false, std::string(Utils::GlobalUtil::sGoogleServiceNotAvailable), std::string());
        }
    } catch (const std::exception& e) {
        // The Java side will not answer: the caller hears the failure instead of waiting.
        const std::string failure = std::string("Google Auth NativeLogin error: ") + e.what();
        LoginSupport::LogError(failure);
        LoginCallBack pending = std::move(mLoginCallback);
        mLoginCallback = nullptr;
        Answer(pending, false, failure, std::string());
    }
}

void SDKAuthGoogle::onLoginResult(bool success, const std::string& id, const std::string& idToken,
                                  const std::string& Email, const std::string& Extension) {
    std::string message;
    if (success) {
        Log("SDKAuthGoogle onLoginResult success");
        if (SDKAuthGoogle* registered = Registered()) {
            registered->mUserId = id + "@" + mAuthGoogle->mClientId;
            registered->mToken = idToken;
        }
        auto info = std::make_shared<SDKAuthChannelUserInfo>();
        if (SDKAuthGoogle* registered = Registered()) {
            info->UserId = registered->mUserId;
            info->Token = registered->mToken;
        }
        info->Email = Email;
        info->JsonString = Extension;
        const Object parsed = LoginSupport::ParseJson(Extension);
        const ObjectMap* dict = parsed.GetMap();
        info->UserName = SafeGetString(dict, "displayName");
        info->FirstName = SafeGetString(dict, "givenName");
        info->LastName = SafeGetString(dict, "familyName");
        info->AvatarURL = SafeGetString(dict, "photoUrl");
        info->ServerAuthCode = SafeGetString(dict, "phoserverAuthCodetoUrl");
        UpdateProfile([&](Profile& p) {
            p.mEmail = Email;
            p.mUserName = *info->UserName;
        });
        mAuthGoogle->UserInfo = info;
        message = Extension;
        // The message reaches the dispatcher's trace and the JSON text the user table stores in
        // the clear: the one-time server code stays out of both (ServerAuthCode keeps it).
        if (dict && !info->ServerAuthCode->empty()) {
            Object masked = parsed;
            masked.GetMap()->InsertOrAssign("phoserverAuthCodetoUrl", Object("***"));
            message = Qvn::TMiniJSON::Serialize(masked);
            info->JsonString = message;
        }
    } else {
        std::string code;
        for (char c : Extension)
            if (c >= '0' && c <= '9') code += c;
        Log("SDKAuthGoogle onLoginResult failed:" + code);
        if (code == "12501") {
            message = "user canceled";
        } else if (code == "12500" || code == "10") {
            message = sCertificateHint;
        } else {
            message = Extension;
        }
    }
    LoginCallBack pending = std::move(mAuthGoogle->mLoginCallback);
    mAuthGoogle->mLoginCallback = nullptr;
    Answer(pending, success, message, std::string());
}

void SDKAuthGoogle::Logout(LoginCallBack cb) {
    Log("Google Logout.");
    if (!isInit) {
        Answer(cb, true, "None initialed.", std::string());
        return;
    }
    mLogoutCallback = std::move(cb);
    mToken = std::string();
    mUserId = std::string();
    try {
        Log("SDKAuthGoogle Logout");
        Engine::JavaClass java(JavaClassName);
        java.CallStatic("Logout");
    } catch (const std::exception& e) {
        // The Java side will not answer: the caller hears the failure instead of waiting.
        const std::string failure = std::string("Google Auth NativeLogout error: ") + e.what();
        LoginSupport::LogError(failure);
        LoginCallBack pending = std::move(mLogoutCallback);
        mLogoutCallback = nullptr;
        Answer(pending, false, failure, std::string());
    }
}

void SDKAuthGoogle::RefreshAccessToken(LoginCallBack cb, bool) {
    Answer(cb, false, "Not support refresh token.", std::string());
}

void SDKAuthGoogle::GetUserInfoWithThirdChannel(LoginCallBack cb, const std::any&) {
    Answer(cb, true, "success", UserInfo);
}

Engine::Task<void> SDKAuthGoogle::OAuthLogin() {
    std::string failure;
    try {
        auto client = std::make_shared<OAuth::Clients::GoogleAuth>(
            LoginSupport::BrowserConfig(mClientId, mClientSecret, "openid email profile", mRedirectURL));
        const LoginSupport::BrowserSignInAnswer signIn =
            co_await LoginSupport::BrowserSignIn(client, mUrlScheme);
        const OAuth::OAuth2::AccessTokenResponse& answer = signIn.token;
        const std::shared_ptr<OAuth::IUserInfo>& user = signIn.user;
        if (!user) throw std::runtime_error("no user info");
        Log("SDKAuthGoogle onLoginResult success");
        SDKAuthGoogle* registered = Registered();
        if (registered) {
            registered->mUserId = user->id() + "@" + mClientId;
            registered->mToken = answer.idToken.value_or("");
        }
        const std::string email = user->email().value_or("");
        UpdateProfile([&](Profile& p) { p.mEmail = email; });
        auto info = std::make_shared<SDKAuthChannelUserInfo>();
        if (registered) {
            info->UserId = registered->mUserId;
            info->Token = registered->mToken;
        }
        info->Email = email;
        info->UserName = user->name();
        info->AvatarURL = user->picture();
        UserInfo = info;
        LoginCallBack pending = std::move(mLoginCallback);
        mLoginCallback = nullptr;
        Answer(pending, true, "success", std::string());
        co_return;
    } catch (const std::exception& e) {
        failure = e.what();
    }
    LoginCallBack pending = std::move(mLoginCallback);
    mLoginCallback = nullptr;
    Answer(pending, false, "Google OAuth Login error " + failure, std::string());
}

}  // namespace Zel
