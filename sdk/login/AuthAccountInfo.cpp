#include "sdk/login/AuthAccountInfo.hpp"

#include <exception>

#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "sdk/core/Types/RecordFields.hpp"
#include "sdk/core/Utils/LogUtil.hpp"

namespace Zel {
namespace {

constexpr const char* kTag = "AuthAccountInfo";
constexpr std::string_view kPhonePrefix = "phone:";

void Log(const std::string& text) {
    if (auto* log = Utils::LogUtil::I()) log->Log(text, kTag);
}
void LogError(const std::string& text) {
    if (auto* log = Utils::LogUtil::I()) log->LogError(text);
}

}  // namespace

void AuthAccountInfo::SetAuthAccountInfo(const std::optional<std::string>& content) {
    if (!content || content->empty()) {
        Log("Auth content is null while set auth account info.");
        return;
    }
    try {
        const Object parsed = Qvn::TMiniJSON::Deserialize(*content);
        SetAuth2Info(parsed.GetMap());
    } catch (const std::exception& e) {
        LogError(std::string("Exception set auth account info.") + e.what());
    }
}

void AuthAccountInfo::SetAuth2Info(const ObjectMap* dict) {
    using namespace RecordFields;
    if (!dict) {
        Log("SetAuth2Info is null");
        return;
    }
    jwt = Text(*dict, "jwt");
    account_id_str = Text(*dict, "account_id_str");
    account_name = Text(*dict, "account_name");
    account_email = Text(*dict, "account_email");
    acc_create_at = Text(*dict, "acc_create_at");
    phone_password = Text(*dict, "phone_password");
    ext_info = Text(*dict, "ext_info");
    auto find = [dict](const char* key) -> const Object* {
        auto it = dict->find(key);
        return it == dict->end() ? nullptr : &it->second;
    };
    try {
        if (const Object* v = find("is_bind_phone_number")) IsBindPhone = ToBool(*v);
        if (const Object* v = find("account_id")) account_id = ToInt64(*v);
        if (const Object* v = find("allowed_scopes")) {
            allowed_scopes = v->GetList() ? std::optional<ObjectList>(*v->GetList()) : std::nullopt;
        }
        if (const Object* v = find("expire_at")) expire_at = ToInt64(*v);
        forbid_type = Text(*dict, "forbid_type");
        // Null counts as no number here, as the reader's text conversion of null does.
        const Object* until = find("forbid_until");
        forbid_until = until && !until->IsNull() ? TextToInt64(until->ToText()) : 0;
        const Object* code = find("error_code");
        error_code = code ? (code->IsNull() ? 0 : TextToInt32(code->ToText())) : -1;
        if (const Object* v = find("error_msg")) error_msg = TextForm(*v).value_or("");
    } catch (const std::exception& e) {
        LogError(e.what());
    }
}

std::optional<std::string> AuthAccountInfo::GetAccountPhoneNumber() const {
    if (!account_name.starts_with(kPhonePrefix)) return std::nullopt;
    std::string number = account_name;
    for (size_t at = number.find(kPhonePrefix); at != std::string::npos; at = number.find(kPhonePrefix, at))
        number.erase(at, kPhonePrefix.size());
    return number;
}

std::string AuthAccountInfo::ToString() const {
    return std::string("jwt = ") + (jwt.empty() ? "" : "***") + "\n" + "account_id_str = " + account_id_str +
           "\n" + "account_id = " + std::to_string(account_id) + "\n" + "account_name = " + account_name +
           "\n" +
           "allowed_scopes = " + (allowed_scopes ? Qvn::TMiniJSON::Serialize(Object(*allowed_scopes)) : "") +
           "\n" + "expire_at = " + std::to_string(expire_at) + "\n" + "ext_info = " + ext_info + "\n";
}

}  // namespace Zel
