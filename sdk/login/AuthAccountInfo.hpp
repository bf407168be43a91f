#pragma once
// The account record of the last server authorisation, as the login facade keeps it.
// The parsers never throw: failures are logged and the fields keep what was read before.

#include <cstdint>
#include <optional>
#include <string>

#include "sdk/core/Results/TextForm.hpp"

namespace Zel {

class AuthAccountInfo {
public:
    std::string jwt;
    std::string account_id_str;
    int64_t account_id = 0;
    std::string account_name;
    std::string account_email;
    std::string acc_create_at;
    std::string phone_password;
    std::optional<ObjectList> allowed_scopes = ObjectList{};
    int64_t expire_at = 0;
    std::string ext_info;
    std::string forbid_type;
    int64_t forbid_until = 0;
    int32_t error_code = 0;
    std::string error_msg;
    bool IsBindPhone = false;

    void SetAuthAccountInfo(const std::optional<std::string>& content);
    void SetAuth2Info(const ObjectMap* dict);
    // The number of a "phone:" account, or nothing.
    std::optional<std::string> GetAccountPhoneNumber() const;
    // Diagnostic lines; the account token is masked.
    std::string ToString() const;
};

}  // namespace Zel
