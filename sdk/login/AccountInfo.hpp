#pragma once
// The result of an account lookup: the sign-in providers bound to the account and the
// account's extra information.

#include <optional>
#include <string>
#include <vector>

#include "sdk/core/Types/LoginTypes.hpp"

namespace Zel {

struct ChannelAccount {
    Login::Platform UserType = Login::Platform::Unknown;
    std::string UserTypeString;
    std::string UserName;
    std::string LastLogin;
    std::string CreateTime;
};

// The lookup fills every field; a fresh record holds nothing.
struct AccountInfo {
    std::optional<std::vector<ChannelAccount>> Accounts;
    std::optional<std::string> IdCard;
    std::optional<std::string> IdName;
    std::optional<std::string> Language;
    std::optional<std::string> Others;
    std::optional<std::string> PhoneNumber;
    std::optional<std::string> Region;
};

}  // namespace Zel
