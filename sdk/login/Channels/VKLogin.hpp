#pragma once
// The VK sign-in channel adapter (platform VK): signs in through the maker's Java class and
// leaves the VK access token in mToken and the VK user id in mUserId. It keeps both on the
// device (the token in the protected store), so a later run can take them back at
// RefreshAccessToken. The listener's answers are handed to the main thread (ThreadManager).

#include <memory>
#include <string>

#include "engine/Java/JavaBridge.hpp"
#include "sdk/login/LoginProxy.hpp"

namespace Zel {

class VKLogin : public Login::Proxy {
public:
    static constexpr const char* JavaClassName = "com.kvo.sdkauth.vk.VKLogin";
    static constexpr const char* PREFS_LAST_UserID = "login_vk_last_userId";
    static constexpr const char* PREFS_LAST_AccessToken = "login_vk_last_accessToken";

    class ZelVKLoginInterface : public Engine::JavaProxy {
    public:
        static constexpr const char* JavaInterface = "com.kvo.sdkauth.vk.VKLoginInterface";
        ZelVKLoginInterface();
    };

    // Makes and registers the one adapter (once).
    static void BootstrapInit();
    static VKLogin* Inst() { return _instance; }

    void Init(LoginCallBack cb, const std::string& arg0, const std::string& arg1, bool debugMode) override;
    void Login(LoginCallBack cb, bool force, const std::string& pers) override;
    void Logout(LoginCallBack cb) override;
    void RefreshAccessToken(LoginCallBack cb, bool force) override;
    // Drops the kept activity, for tests that swap the Java side.
    void ResetForTests() { mActivity.Dispose(); }

    // True once the Java initialisation was called.
    bool JavaReady() const { return mJavaReady; }

private:
    VKLogin();
    void CacheData(const std::string& userId, const std::string& token);
    void ClearData();
    static inline VKLogin* _instance = nullptr;
    LoginCallBack mInitCallback, mLoginCallback, mLogoutCallback;
    // Set once the Java initialisation was called: the sign-in and sign-out need it.
    bool mJavaReady = false;
    std::shared_ptr<ZelVKLoginInterface> mListener;
    // Taken once from the engine and kept.
    Engine::JavaObject mActivity;
};

}  // namespace Zel
