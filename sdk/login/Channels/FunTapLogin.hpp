#pragma once
// The FunTap sign-in channel adapter (platform FunTap): signs in through the maker's Java
// class with the FunTap app key and leaves the FunTap token in mToken and the user id in
// mUserId. The listener's answers are handed to the main thread (ThreadManager).

#include <memory>
#include <string>

#include "engine/Java/JavaBridge.hpp"
#include "sdk/login/LoginProxy.hpp"

namespace Zel {

class FunTapLogin : public Login::Proxy {
public:
    static constexpr const char* JavaClassName = "com.kvo.sdkauth.funtap.FunTapLogin";

    class FunTapLoginInterface : public Engine::JavaProxy {
    public:
        static constexpr const char* JavaInterface = "com.kvo.sdkauth.funtap.FunTapInterface";
        FunTapLoginInterface();
    };

    // Makes and registers the one adapter (once).
    static void BootstrapInit();
    static FunTapLogin* Inst() { return _instance; }

    void Init(LoginCallBack cb, const std::string& arg0, const std::string& arg1, bool debugMode) override;
    void Login(LoginCallBack cb, bool force, const std::string& pers) override;
    void Logout(LoginCallBack cb) override;
    void RefreshAccessToken(LoginCallBack cb, bool force) override;
    // Drops the kept activity, for tests that swap the Java side.
    void ResetForTests() { mActivity.Dispose(); }

    // True once the Java initialisation was called.
    bool JavaReady() const { return mJavaReady; }

    std::string appKey;

private:
    FunTapLogin();
    // Calls a Java method without arguments; an exception answers `cb` with its message.
    void CallJava(const char* method, const LoginCallBack& cb);
    static inline FunTapLogin* _instance = nullptr;
    LoginCallBack mInitCallback, mLoginCallback, mLogoutCallback;
    // Set once the Java initialisation was called: the sign-in and sign-out need it.
    bool mJavaReady = false;
    std::shared_ptr<FunTapLoginInterface> mListener;
    // Taken once from the engine and kept.
    Engine::JavaObject mActivity;
};

}  // namespace Zel
