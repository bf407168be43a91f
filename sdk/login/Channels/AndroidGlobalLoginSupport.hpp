#pragma once
// What the two source files of the global Android channel adapter share.

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sdk/login/Channels/ChannelSignInCache.hpp"
#include "sdk/login/LoginProxy.hpp"
#include "sdk/login/SDKAuthInitparameter.hpp"

namespace Zel::GlobalLoginDetail {

extern const ChannelSignInCache::Keys kKeys;

// A missing callback is skipped.
void Answer(const Login::Proxy::LoginCallBack& cb, Login::ResultCode code, const std::string& msg,
            const std::any& data);
// Answers at the main thread's next drain (ZelThreadMgr), also from the main thread.
void QueueAnswer(Login::Proxy::LoginCallBack cb, Login::ResultCode code, std::string msg, std::any data);
// The channel library's custom parameter; absent without the library or when its call fails.
std::optional<std::string> ChannelKey(const char* key);
// The text's length; -1 when absent.
int Length(const std::optional<std::string>& text);
std::string GameId();
// The app's game id equals `id` (lower case) without regard to letter case.
bool GameIdIs(std::string_view id);
// The providers that sign in again without the picker.
bool DirectProvider(Login::Platform platform);
// Play Games arguments with the channel's client id (its length traced).
ObjectMap GooglePlayGamesArgs();

}  // namespace Zel::GlobalLoginDetail
