/*
 * Signs in to VK through a static Java class and keeps the last user id and token for later runs.
 * Init hands Java a listener and opens the way for Login and Logout, whose answers come back
 * through that listener to the stored callbacks. A successful sign-in goes through CacheData,
 * Logout goes through ClearData, and RefreshAccessToken reads back what these two left. The three
 * must therefore agree on the two keys and on empty text meaning that nothing is kept.
 */
#include "sdk/login/Channels/VKLogin.hpp"

#include "engine/Prefs.hpp"
#include "sdk/core/Native/NativeCallbacks.hpp"
#include "sdk/core/Threading/ThreadManager.hpp"
#include "sdk/login/Channels/JavaChannelSupport.hpp"
#include "sdk/login/Channels/KeptCredential.hpp"
#include "sdk/login/LoginSupport.hpp"

namespace Zel {

using JavaChannel::Answer;
using JavaChannel::OkOrError;
using Login::Platform;
using Login::ResultCode;
using LoginSupport::Log;
using NativeDetail::IntArg;
using NativeDetail::TextArg;

VKLogin::ZelVKLoginInterface::ZelVKLoginInterface() : Engine::JavaProxy(JavaInterface) {
    // The lambda looks the member up at each call and gives its address, or null while no adapter
    // exists.
    JavaChannel::OnCodeAnswer(*this, "initCallback", "SDKAuthVK onInitResult:", [] {
        return _instance ? &_instance->mInitCallback : nullptr;
    });
    On("loginCallback", [](const std::vector<Engine::JavaValue>& args) -> Engine::JavaValue {
        const int32_t code = IntArg(args, 0);
        const std::string message = TextArg(args, 1), userId = TextArg(args, 2), token = TextArg(args, 3);
        Log("SDKAuthVK onLoginResult:" + message);
        ThreadManager::RunInMainThread([code, message, userId, token] {
            if (!_instance) return;
            // Code 0 is the success case. The data is stored before the answer, so the callback
            // already sees the new Token() and UserId(); another code leaves the kept data as it
            // was.
            if (code == 0) _instance->CacheData(userId, token);
            Answer(_instance->mLoginCallback, JavaChannel::SignInCode(code), message, std::string());
        });
        return std::monostate{};
    });
    JavaChannel::OnCodeAnswer(*this, "logoutCallback", "SDKAuthVK logoutCallback:", [] {
        return _instance ? &_instance->mLogoutCallback : nullptr;
    });
}

VKLogin::VKLogin() : Proxy(Platform::VK) { Register(this); }

void VKLogin::BootstrapInit() {
    if (!_instance) _instance = new VKLogin();
}

void VKLogin::Init(LoginCallBack cb, const std::string&, const std::string&, bool) {
    mInitCallback = std::move(cb);
    try {
        Engine::JavaClass java(JavaClassName);
        mListener = std::make_shared<ZelVKLoginInterface>();
        java.CallStatic("initSDK", JavaChannel::KeptActivity(mActivity),
                        std::static_pointer_cast<Engine::JavaProxy>(mListener));
        // Reached only if the Java call did not throw. It records that the call was made, not that
        // Java reported success through initCallback.
        mJavaReady = true;
    } catch (const std::exception& e) {
        // The Java side will not answer: the caller hears the failure instead of waiting.
        const std::string failure = std::string("VK Init error:") + e.what();
        LoginSupport::LogError(failure);
        Answer(mInitCallback, ResultCode::Error, failure, std::string());
    }
}

void VKLogin::Login(LoginCallBack cb, bool, const std::string&) {
    mLoginCallback = std::move(cb);
    if (!mJavaReady) return;
    try {
        Engine::JavaClass java(JavaClassName);
        java.CallStatic("login");
    } catch (const std::exception& e) {
        const std::string failure = e.what();
        LoginSupport::LogError("VK Login error:" + failure);
        Answer(mLoginCallback, ResultCode::Error, failure, std::string());
    }
}

void VKLogin::Logout(LoginCallBack cb) {
    mLogoutCallback = std::move(cb);
    // Done before the ready check and the Java call, so the kept sign-in is gone even if Java is
    // not ready or throws.
    ClearData();
    if (!mJavaReady) return;
    try {
        Engine::JavaClass java(JavaClassName);
        java.CallStatic("logout");
    } catch (const std::exception& e) {
        const std::string failure = e.what();
        LoginSupport::LogError("VK Logout error:" + failure);
        Answer(mLogoutCallback, ResultCode::Error, failure, std::string());
    }
}

// Works from the kept values alone, without Java, and needs both: user id "42" with an empty token
// gives Error, and mToken and mUserId keep their values.
void VKLogin::RefreshAccessToken(LoginCallBack cb, bool) {
    const std::string userId = Engine::Prefs::GetString(PREFS_LAST_UserID);
    const std::string token = KeptCredential::Read(PREFS_LAST_AccessToken);
    if (!userId.empty() && !token.empty()) {
        mToken = token;
        mUserId = userId;
        Log("vk login hit cache, userId=" + userId);
        Answer(cb, ResultCode::OK, "vk refresh token success, hit cache.", std::string());
    } else {
        Answer(cb, ResultCode::Error, "vk refresh token failed.", std::string());
    }
}

void VKLogin::CacheData(const std::string& userId, const std::string& token) {
    Log("vk login success cacheData, userId=" + userId);
    mToken = token;
    mUserId = userId;
    Engine::Prefs::SetString(PREFS_LAST_UserID, userId);
    KeptCredential::Write(PREFS_LAST_AccessToken, token);
    Engine::Prefs::Save();
}

// Empty strings are written and the keys stay; RefreshAccessToken takes them as nothing kept.
// Token() then holds a present but empty string, not an absent value.
void VKLogin::ClearData() {
    mToken = std::string();
    mUserId = std::string();
    Engine::Prefs::SetString(PREFS_LAST_UserID, "");
    KeptCredential::Write(PREFS_LAST_AccessToken, "");
    Engine::Prefs::Save();
}

}  // namespace Zel
