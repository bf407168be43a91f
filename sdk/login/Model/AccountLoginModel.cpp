#include "sdk/login/Model/AccountLoginModel.hpp"

#include <stdexcept>

#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "sdk/core/Results/TextForm.hpp"
#include "sdk/core/Types/RecordFields.hpp"

namespace Zel::Model {
namespace {

// The member's value, or nullptr when absent or null.
const Object* Member(const ObjectMap& dict, const char* key) {
    auto it = dict.find(key);
    return it == dict.end() || it->second.IsNull() ? nullptr : &it->second;
}

void ReadText(const ObjectMap& dict, const char* key, std::string& out) {
    if (const Object* v = Member(dict, key)) {
        const std::string* text = v->GetString();
        if (!text) throw std::invalid_argument(std::string("\"") + key + "\" is no text");
        out = *text;
    }
}
void ReadInt(const ObjectMap& dict, const char* key, int64_t& out) {
    if (const Object* v = Member(dict, key)) out = RecordFields::ToInt64(*v);
}
void ReadInt(const ObjectMap& dict, const char* key, int32_t& out) {
    if (const Object* v = Member(dict, key)) out = RecordFields::ToInt32(*v);
}
void ReadFlag(const ObjectMap& dict, const char* key, bool& out) {
    if (const Object* v = Member(dict, key)) out = RecordFields::ToBool(*v);
}

}  // namespace

AccountLoginModel AccountLoginModel::FromJson(const std::string& json) {
    const Object parsed = Qvn::TMiniJSON::Deserialize(json);
    const ObjectMap* dict = parsed.GetMap();
    if (!dict) throw std::invalid_argument("account answer is no JSON object");
    AccountLoginModel model;
    ReadText(*dict, "access_token", model.AccessToken);
    ReadText(*dict, "jwt", model.Jwt);
    ReadText(*dict, "id_token", model.IdToken);
    ReadText(*dict, "account_id_str", model.AccountIdStr);
    ReadInt(*dict, "account_id", model.AccountId);
    ReadText(*dict, "account_name", model.AccountName);
    if (const Object* v = Member(*dict, "allowed_scopes")) {
        const ObjectList* list = v->GetList();
        if (!list) throw std::invalid_argument("\"allowed_scopes\" is no list");
        for (const Object& item : *list) {
            const std::string* text = item.GetString();
            if (!text) throw std::invalid_argument("\"allowed_scopes\" holds a value that is no text");
            model.AllowedScopes.push_back(*text);
        }
    }
    ReadInt(*dict, "expire_at", model.ExpireAt);
    ReadInt(*dict, "acc_create_at", model.AccCreateAt);
    ReadFlag(*dict, "is_cn_player", model.IsCnPlayer);
    ReadText(*dict, "session_id", model.SessionId);
    if (const Object* v = Member(*dict, "anti_addiction_info")) {
        const ObjectMap* info = v->GetMap();
        if (!info) throw std::invalid_argument("\"anti_addiction_info\" is no object");
        auto anti = std::make_shared<Model::AntiAddictionInfo>();
        ReadInt(*info, "status", anti->Status);
        ReadInt(*info, "status_latest", anti->StatusLatest);
        ReadFlag(*info, "is_adult", anti->IsAdult);
        ReadInt(*info, "play_left_seconds", anti->PlayLeftSeconds);
        ReadInt(*info, "play_end_at", anti->PlayEndAt);
        ReadInt(*info, "fail_count", anti->FailCount);
        ReadFlag(*info, "is_holiday", anti->IsHoliday);
        ReadFlag(*info, "is_play_allow_time", anti->IsPlayAllowTime);
        model.AntiAddictionInfo = std::move(anti);
    }
    ReadFlag(*dict, "is_bind_phone_number", model.IsBindPhoneNumber);
    ReadText(*dict, "ext_info", model.ExtInfo);
    ReadText(*dict, "phone_password", model.PhonePassword);
    return model;
}

}  // namespace Zel::Model
