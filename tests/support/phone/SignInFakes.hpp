#pragma once
// Scripted fakes of the sign-in vendors' Android libraries: the Facebook SDK package, the
// maker's Google sign-in class and its Play Games class. Install after
// JavaFakes::InstallPlayer() (the Google adapters take the current activity).
//
// Each library answers its listener on the fake Java thread (JavaThreads), as its script
// says; `Never` leaves the call unanswered. Every call is in the class's call journal.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/Java/JavaBridge.hpp"

namespace TestPhone::SignInFakes {

enum class Outcome { Success, Failure, Cancelled, Never };

// ---- Facebook SDK package ----
inline constexpr const char* FacebookSdkClass = "com.kvo.sdkauth.facebook.FacebookSdk";
inline constexpr const char* FacebookListener = "com.kvo.sdkauth.facebook.FacebookListener";

// An access token as the package hands it over: {"token","userId","expires"} with the
// expiry in milliseconds since 1970-01-01 UTC.
struct FacebookToken {
    std::string token = "fb-access-1";
    std::string userId = "10001";
    int64_t expiresMs = 1767225600000;  // 2026-01-01T00:00:00Z
    std::string Json() const;
};

// Static methods: isInitialized(), init(listener) -> onInitComplete(), isLoggedIn(),
// logOut(), logInWithReadPermissions(String[], listener) -> onLoginResult(token JSON or
// null, error, cancelled), refreshCurrentAccessToken(listener) -> onRefreshResult(token
// JSON or null, error), graphGet(path, listener) -> onGraphResult(error, answer JSON),
// getCurrentAccessToken() -> token JSON or null, getAppId(), getAppIds() -> String[].
struct FacebookScript {
    bool initialized = false;
    bool loggedIn = false;
    std::string appId = "fbapp1";
    std::vector<std::string> appIds = {"fbapp1"};
    FacebookToken token;
    // Success signs in and answers the token; Failure answers `error`; Cancelled answers
    // the cancelled flag.
    Outcome login = Outcome::Success;
    // Success answers the current token when signed in (null otherwise); Failure answers
    // null and `error`.
    Outcome refresh = Outcome::Success;
    std::string error;
    // The Graph answer; Failure answers `graphError`.
    Outcome graph = Outcome::Success;
    std::string graphAnswer =
        R"({"first_name":"Ann","last_name":"Lee","email":"ann@example.test","id":"10001"})";
    std::string graphError = "graph refused";
};
void InstallFacebook(const FacebookScript& script = {});
// The permissions of every sign-in asked for, in order.
std::vector<std::vector<std::string>> FacebookPermissions();
// Changes what the package reports as signed in (a sign-in elsewhere, an expiry).
void SetFacebookLoggedIn(bool loggedIn);

// ---- Google sign-in class ----
inline constexpr const char* GoogleLoginClass = "com.vorlund.zeldemo.android.googlelogin.ZelGLoginInterface";
inline constexpr const char* GoogleLoginListener =
    "com.vorlund.zeldemo.android.googlelogin.ZelGLoginListener";

// Static Initialize(activity, clientId, listener) -> onInitResult(success, message, data);
// Login(again) and SwitchAccount() -> onLoginResult(success, id, idToken, email,
// extension); Logout() -> onLogoutResult(success, data). The listener of the last
// Initialize answers every call.
struct GoogleScript {
    bool initSuccess = true;
    std::string initMessage = "init ok", initData = "{}";
    Outcome login = Outcome::Success;
    std::string id = "g-1", idToken = "g-id-token-1", email = "ann@example.test";
    // On success the profile JSON, on failure the error text.
    std::string extension =
        R"({"displayName":"Ann Lee","givenName":"Ann","familyName":"Lee","photoUrl":"https://photo.example.test/a.png","phoserverAuthCodetoUrl":"g-code-1"})";
    bool logoutSuccess = true;
    std::string logoutData = "signed out";
};
void InstallGoogle(const GoogleScript& script = {});

// ---- Play Games class ----
inline constexpr const char* PlayGamesClass = "com.kvo.sdkauth.googleplaygames.GooglePlayGames";

// One native-callback answer: OnAndroidNativeCallback(code, msg, data).
struct NativeAnswer {
    int32_t code = 2000;
    std::string msg = "ok";
    std::optional<std::string> data;
    bool never = false;
};
// Instance methods of an object made with no arguments: init(activity, args JSON or null,
// callback), requestServerSideAccess(activity, forceRefresh, callback) (data: the code),
// loadCurrentPlayer(activity, callback) -> true (data: the player JSON),
// checkAuthenticated(activity, callback) -> true.
struct PlayGamesScript {
    NativeAnswer init{2000, "init ok", "{}"};
    NativeAnswer access{2000, "access ok", "pg-code-1"};
    NativeAnswer player{2000, "player ok", R"({"id":"pg-player-1","displayName":"Ann"})"};
    NativeAnswer authenticated{2000, "authenticated", "true"};
};
void InstallPlayGames(const PlayGamesScript& script = {});

}  // namespace TestPhone::SignInFakes
