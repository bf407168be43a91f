#pragma once
// The login dispatcher's callback types that the SDK core hands to the channel SDK and
// the play-time rules. The dispatcher itself belongs to the login layer.

#include <functional>
#include <string>

#include "sdk/login/LoginTypes.hpp"

namespace Zel {

class SDKLogin {
public:
    // The host's exit callback: the channel asks the game to stop (code, message).
    using ExitCallBack = std::function<void(Login::ResultCode code, const std::string& msg)>;
    // The host's reaction to a log-out the channel asks for; called on the main thread.
    using LogoutRequestedCallback = std::function<void()>;
};

}  // namespace Zel
