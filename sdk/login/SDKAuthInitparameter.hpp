#pragma once
// The parameters with which the game initialises one login platform.

#include <map>
#include <optional>
#include <string>

#include "sdk/core/Results/TextForm.hpp"
#include "sdk/core/Types/LoginTypes.hpp"

namespace Zel {

struct SDKAuthInitparameter {
    Login::Platform Platform = Login::Platform::Default;
    std::optional<ObjectMap> ClientInfo;
    std::optional<std::string> Account;
    std::optional<std::string> Password;
    std::optional<std::string> Udid;
    std::optional<std::string> AppId;
    std::optional<std::string> AppKey;
    std::optional<std::string> IsoCountryCode;
    std::optional<std::string> Permissions;
    bool InitSuccess = false;
    std::optional<std::string> Phone = std::string();
    std::optional<std::string> Code = std::string();
    std::optional<std::string> MailAddress;
    std::optional<std::string> BoundSns = std::string();
    std::optional<std::string> RedirectURL = std::string();
    std::optional<std::string> UniversalLink = std::string();
    bool RevokeOldRefreshTokens = false;
    std::optional<std::map<std::string, std::string>> Extras;
    std::optional<ObjectMap> Args;

    // One diagnostic line for the batch log (uploaded): the password, the code and the app
    // key (a client secret for the Twitter and browser sign-ins) are masked, the client
    // info is not listed.
    std::string ToString() const;
};

}  // namespace Zel
