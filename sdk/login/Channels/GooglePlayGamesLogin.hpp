#pragma once
// The Play Games sign-in channel adapter (platform GooglePlayGames): signs in with the
// maker's Java Play Games class, takes a one-time server auth code and the player id, and
// leaves them as the channel credential: mUserId is the player id and mToken the compact
// JSON {"server_auth_code": code}, which the Auth service exchanges itself. It keeps no
// profile (GetUserInfoWithThirdChannel never answers).
//
// The Java class answers on its Java thread: the init answer is given there, the sign-in
// answer is queued to the SDK's main-thread queue.

#include <memory>
#include <optional>
#include <string>

#include "engine/Java/JavaBridge.hpp"
#include "sdk/core/Results/Callbacks.hpp"
#include "sdk/core/Results/DictObject.hpp"
#include "sdk/login/LoginProxy.hpp"

namespace Zel {

// The Play Games initialisation arguments (the client id under "id").
class GooglePlayGamesLoginArgs : public DictObject<std::string, Object> {
public:
    GooglePlayGamesLoginArgs() = default;
    explicit GooglePlayGamesLoginArgs(const ObjectMap* dict) : DictObject(dict) {}
    GooglePlayGamesLoginArgs& SetClientId(const std::optional<std::string>& clientId);
    std::optional<std::string> GetClientId() const;
};

// The Java Play Games object; each result arrives as (success, code, message, data) on the
// Java thread. Code 2000 is success.
class AndroidGooglePlayGames {
public:
    static constexpr const char* JavaClassName = "com.kvo.sdkauth.googleplaygames.GooglePlayGames";
    using LoginData = std::shared_ptr<DictObject<std::string, Object>>;

    // A failure to make the Java object is logged; every call then fails (code -1).
    AndroidGooglePlayGames();
    void Init(const GooglePlayGamesLoginArgs* initArgs, OnZelSDKFinish<std::string> callback);
    // Server access, then the current player: data "token" (the code) and "id".
    void Login(OnZelSDKFinish<LoginData> callback);
    void RequestServerSideAccess(bool forceRefreshToken, OnZelSDKFinish<std::string> callback);
    void LoadCurrentPlayer(OnZelSDKFinish<std::string> callback);
    void CheckAuthenticated(OnZelSDKFinish<std::string> callback);

private:
    Engine::JavaObject m_object;
};

class GooglePlayGamesLogin : public Login::Proxy {
public:
    static constexpr int32_t kSuccessCode = 2000;

    // Makes and registers the one adapter (once); the Java object is made first.
    static void BootstrapInit();
    static GooglePlayGamesLogin* Inst() { return _googlePlayGamesLogin; }

    void Init(LoginCallBack cb, const std::string& arg0, const std::string& arg1, bool debugMode) override;
    void Login(LoginCallBack cb, bool force, const std::string& pers) override;
    void Logout(LoginCallBack cb) override;
    void RefreshAccessToken(LoginCallBack cb, bool force) override;

private:
    GooglePlayGamesLogin();
    void OnLoginFinish(const LoginCallBack& cb, bool success, int32_t errorCode, const std::string& errMsg,
                       const AndroidGooglePlayGames::LoginData& data);
    static inline GooglePlayGamesLogin* _googlePlayGamesLogin = nullptr;
    std::unique_ptr<AndroidGooglePlayGames> _androidGooglePlayGames;
};

}  // namespace Zel
