#pragma once
// The plain records into which an account login answer can be read: the account and its
// play-time state. Every member is optional in the JSON; an absent or null one keeps its
// default.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Zel::Model {

struct AntiAddictionInfo {
    int32_t Status = 0;
    int32_t StatusLatest = 0;
    bool IsAdult = false;
    int64_t PlayLeftSeconds = 0;
    int64_t PlayEndAt = 0;
    int32_t FailCount = 0;
    bool IsHoliday = false;
    bool IsPlayAllowTime = false;
};

struct AccountLoginModel {
    std::string AccessToken;
    std::string Jwt;
    std::string IdToken;
    std::string AccountIdStr;
    int64_t AccountId = 0;
    std::string AccountName;
    std::vector<std::string> AllowedScopes;
    int64_t ExpireAt = 0;
    int64_t AccCreateAt = 0;
    bool IsCnPlayer = false;
    std::string SessionId;
    // None when the answer has no "anti_addiction_info".
    std::shared_ptr<Model::AntiAddictionInfo> AntiAddictionInfo;
    bool IsBindPhoneNumber = false;
    std::string ExtInfo;
    std::string PhonePassword;

    // Reads a JSON object text; throws std::exception (with the reason) for text that is
    // no JSON object or a member whose value does not convert.
    static AccountLoginModel FromJson(const std::string& json);
};

}  // namespace Zel::Model
