#pragma once
// Scripted fakes of more sign-in vendors' Android libraries: the LINE SDK package and the
// maker's Twitter, VK and FunTap sign-in classes. Install after JavaFakes::InstallPlayer()
// (the adapters take the current activity).
//
// Each library answers its listener on the fake Java thread (JavaThreads); an answer that is
// not scripted (std::nullopt) leaves the call unanswered. Every call is in the class's call
// journal.

#include <cstdint>
#include <optional>
#include <string>

#include "engine/Java/JavaBridge.hpp"

namespace TestPhone::SignInFakes2 {

// ---- LINE SDK package ----
inline constexpr const char* LineSdkClass = "com.kvo.sdkauth.line.LineSdk";

// Static setup(channelId, universalLink); login(String[] scopes, listener) ->
// onLoginSuccess(accessToken, expiresInSeconds (long), idToken, refreshToken, userId,
// displayName, pictureUrl) or onLoginError(code, message); logout(listener) ->
// onLogoutResult(success).
struct LineScript {
    bool loginSuccess = true;
    std::string accessToken = "line-access-1", idToken = "line-id-token-1", refreshToken = "line-refresh-1";
    int64_t expiresIn = 2592000;
    std::string userId = "U1001", displayName = "Ann", pictureUrl = "https://picture.example.test/ann.png";
    int32_t errorCode = 3;
    std::string errorMessage = "line refused";
    bool logoutSuccess = true;
};
void InstallLine(const LineScript& script = {});

// ---- Twitter sign-in class ----
inline constexpr const char* TwitterClass = "com.vorlund.zel.login.twitter.ZelTwitterLoginManager";

// Static Initialize(activity, clientId, redirectURL, clientSecret, listener) ->
// onInitResult(success, message, data); Login() -> onLoginResult(success, message,
// accessToken). The listener of the last Initialize answers.
struct TwitterScript {
    bool initSuccess = true;
    std::string initMessage = "init ok", initData = "{}";
    std::optional<bool> loginSuccess = true;
    std::string loginMessage = "login ok", accessToken = "tw-access-1";
};
void InstallTwitter(const TwitterScript& script = {});

// ---- VK and FunTap sign-in classes ----
inline constexpr const char* VKClass = "com.kvo.sdkauth.vk.VKLogin";
inline constexpr const char* FunTapClass = "com.kvo.sdkauth.funtap.FunTapLogin";

// Static initSDK(activity, listener) (VK) or initSDK(activity, appKey, listener) (FunTap)
// -> initCallback(code, message); login() -> loginCallback(code, message, userId, token);
// logout() -> logoutCallback(code, message) (VK) or onLogoutResult(code, message) (FunTap).
// The listener of the last initSDK answers.
struct CodeScript {
    int32_t initCode = 0;
    std::string initMessage = "init ok";
    std::optional<int32_t> loginCode = 0;
    std::string loginMessage = "login ok", userId = "u-1", token = "token-1";
    int32_t logoutCode = 0;
    std::string logoutMessage = "logout ok";
    // The Java sign-in and sign-out throw instead.
    bool callsThrow = false;
};
void InstallVK(const CodeScript& script = {});
void InstallFunTap(const CodeScript& script = {});

}  // namespace TestPhone::SignInFakes2
