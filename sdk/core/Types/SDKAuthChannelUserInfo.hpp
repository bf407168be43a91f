#pragma once
// One channel sign-in as an adapter reports it, and one row of the local user table.
// Texts are nullable: absent is distinct from empty text.

#include <cstdint>
#include <optional>
#include <string>

namespace Zel {

struct SDKAuthChannelUserInfo {
    int32_t LoginType = 0;       // a Login::Platform value
    int64_t LoginTimeStamp = 0;  // whole seconds since 1970-01-01 UTC
    std::optional<std::string> Token;
    std::optional<std::string> UserId;
    std::optional<std::string> IdToken;
    std::optional<std::string> ServerAuthCode;
    std::optional<std::string> ExpiresTime;
    std::optional<std::string> RefreshToken;
    std::optional<std::string> AppLinkUrl;
    std::optional<std::string> Email;
    std::optional<std::string> UserName;
    std::optional<std::string> FirstName;
    std::optional<std::string> LastName;
    std::optional<std::string> NickName;
    std::optional<std::string> AvatarURL;
    std::optional<std::string> UserSex;
    std::optional<std::string> UserProfile;
    std::optional<std::string> JsonString;
};

}  // namespace Zel
