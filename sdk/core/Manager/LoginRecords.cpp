#include "sdk/core/Manager/LoginRecords.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <stdexcept>

#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "common/Runtime/Utils/TryDeserialize.hpp"
#include "engine/Log.hpp"
#include "engine/Text/Format.hpp"
#include "engine/Text/StrictNumber.hpp"
#include "sdk/core/Manager/ZelGameTime.hpp"
#include "sdk/core/Types/RecordFields.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"

namespace Zel {
namespace {

using RecordFields::Required;
using RecordFields::Text;
using RecordFields::ToBool;
using RecordFields::ToInt32;
using RecordFields::ToInt64;

std::atomic<SDKAuthResultInfo::AuthorisedHook>& TheAuthorisedHook() {
    static std::atomic<SDKAuthResultInfo::AuthorisedHook> hook{nullptr};
    return hook;
}

std::string Trimmed(std::string text) {
    auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), blank));
    text.erase(std::find_if_not(text.rbegin(), text.rend(), blank).base(), text.end());
    return text;
}

std::optional<ObjectList> ListOrNone(const Object& value) {
    if (const auto* list = value.GetList()) return *list;
    return std::nullopt;
}

std::string TokenForm(const std::string& token) { return token.empty() ? "(empty)" : "(set)"; }

std::string ListForm(const std::optional<ObjectList>& list) {
    return list ? Qvn::TMiniJSON::Serialize(Object(*list)) : std::string();
}

}  // namespace

// ---- SDKAuthResultInfo ----

void SDKAuthResultInfo::SetAuth2Info(Login::Platform platform, const std::string& content) {
    try {
        const Object parsed = Qvn::TMiniJSON::Deserialize(content);
        SetAuth2Info(platform, parsed.GetMap());
    } catch (const std::exception& e) {
        Engine::Log::Error(Engine::Format("Exception set auth2 info in sdk manager.user.e={0} platform={1}",
                                          e.what(), Login::PlatformName(platform)));
    }
}

void SDKAuthResultInfo::ReadAntiAddiction(const ObjectMap& info) {
    anti_status = ToInt32(Required(info, "status"));
    anti_is_adult = ToBool(Required(info, "is_adult"));
    anti_play_left_seconds = ToInt64(Required(info, "play_left_seconds"));
    anti_play_end_at = ToInt64(Required(info, "play_end_at"));
    anti_fail_count = ToInt32(Required(info, "fail_count"));
    anti_is_holiday = ToBool(Required(info, "is_holiday"));
    anti_status_latest = ToInt32(Required(info, "status_latest"));
    isPlayAllowTime = ToBool(Required(info, "is_play_allow_time"));
}

void SDKAuthResultInfo::SetAuth2Info(Login::Platform platform, const ObjectMap* dict) {
    if (!dict) {
        Engine::Log::Error("SetAuth2Info is null");
        return;
    }
    jwt = Text(*dict, "jwt");
    V3SDKManager::Instance().SetRefreshToken(Text(*dict, "refresh_token"));
    account_id_str = Text(*dict, "account_id_str");
    account_name = Text(*dict, "account_name");
    ext_info = Text(*dict, "ext_info");
    try {
        if (dict->contains("is_bind_phone_number")) IsBindPhone = ToBool(dict->at("is_bind_phone_number"));
        if (dict->contains("account_id")) account_id = ToInt64(dict->at("account_id"));
        if (dict->contains("allowed_scopes")) allowed_scopes = ListOrNone(dict->at("allowed_scopes"));
        if (dict->contains("expire_at")) expire_at = ToInt64(dict->at("expire_at"));
        if (dict->contains("is_cn_player")) is_cn_player = ToBool(dict->at("is_cn_player"));
        if (dict->contains("session_id")) anti_session_id = Text(*dict, "session_id");
        if (dict->contains("anti_addiction_info")) {
            const ObjectMap* info = dict->at("anti_addiction_info").GetMap();
            if (!info) throw std::invalid_argument("anti_addiction_info is no object");
            ReadAntiAddiction(*info);
            ZelGameTime::UpdateAntiTime(Text(*info, "base_time_unix"));
        }
        if (dict->contains("opened_services")) {
            opened_services = ListOrNone(dict->at("opened_services"));
            if (opened_services && !opened_services->empty())
                V3SDKManager::Instance().ServiceStatus()->SetSDKServiceStatus(*opened_services);
        }
        ZelGameTime::UpdateTime(Text(*dict, "server_time_now_unix"));
    } catch (const std::exception& e) {
        Engine::Log::Error(Engine::Format("Parse auth info exception {0}", e.what()));
    }
    if (auto hook = TheAuthorisedHook().load()) hook(platform);
}

void SDKAuthResultInfo::SetAuthorisedHook(AuthorisedHook hook) { TheAuthorisedHook().store(hook); }

bool SDKAuthResultInfo::SetRealNameInfo(const std::string& content) {
    // A text the reader refuses is no dictionary either.
    const Object parsed = Qvn::TryDeserialize(content).value_or(Object());
    const ObjectMap* dict = parsed.GetMap();
    if (!dict) {
        if (auto* log = Utils::LogUtil::I()) log->Log("SetRealNameInfo error,dict is null");
        return false;
    }
    try {
        ReadAntiAddiction(*dict);
        ZelGameTime::UpdateAntiTime(Text(*dict, "base_time_unix"));
        return true;
    } catch (const std::exception& e) {
        if (auto* log = Utils::LogUtil::I())
            log->Log(std::string("SetRealNameInfo error,exception is ") + e.what());
        return false;
    }
}

AntiAddictionInfo SDKAuthResultInfo::GetAntiAddictionInfo() const {
    AntiAddictionInfo info;
    info.IsChinaPlayer = is_cn_player;
    info.Status = static_cast<CertifiedStatus>(anti_status);
    info.IsAdult = anti_is_adult;
    info.PlayLeftSecond = anti_play_left_seconds;
    info.PlayEndAt = anti_play_end_at;
    info.SessionId = anti_session_id;
    info.FailCount = anti_fail_count;
    info.IsHoliday = anti_is_holiday;
    info.StatusLatest = static_cast<CertifiedStatus>(anti_status_latest);
    info.isPlayAllowTime = isPlayAllowTime;
    return info;
}

std::optional<std::string> SDKAuthResultInfo::GetAccountPhoneNumber() const {
    std::string name = account_name;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    name = Trimmed(name);
    if (!name.starts_with("phone:")) return std::nullopt;
    for (size_t at; (at = name.find("phone:")) != std::string::npos;) name.erase(at, 6);
    return name;
}

std::string SDKAuthResultInfo::ToString() const {
    return "jwt = " + TokenForm(jwt) + "\naccount_id_str = " + account_id_str +
           "\naccount_id = " + std::to_string(account_id) + "\naccount_name = " + account_name +
           "\nallowed_scopes = " + ListForm(allowed_scopes) +
           "\nopened_services = " + ListForm(opened_services) + "\nexpire_at = " + std::to_string(expire_at) +
           "\next_info = " + ext_info + "\n";
}

// ---- SDKGateWayResultInfo ----

void SDKGateWayResultInfo::SetGateway2Info(const std::string& content) {
    try {
        const Object parsed = Qvn::TMiniJSON::Deserialize(content);
        SetGateway2Info(parsed.GetMap());
    } catch (const std::exception& e) {
        Engine::Log::Error(e.what());
    }
}

void SDKGateWayResultInfo::SetGateway2Info(const ObjectMap* dict) {
    if (!dict) {
        Engine::Log::Error("SetAuth2Info is null");
        return;
    }
    character_jwt_token = Text(*dict, "jwt");
    Utils::GlobalUtil::sCharacterJwtToken.Set(character_jwt_token);
    character_id_token = Text(*dict, "id_token");
    account_id = Text(*dict, "account_id");
    if (auto it = dict->find("device_token_duration"); it != dict->end() && !it->second.IsNull()) {
        try {
            device_token_duration = ToInt64(it->second);
        } catch (const std::exception& e) {
            Engine::Log::Error(std::string("Error parse device token duration.") + e.what());
        }
    }
    if (auto it = dict->find("expire_at"); it != dict->end()) {
        try {
            expire_at = ToInt64(it->second);
        } catch (const std::exception& e) {
            Engine::Log::Error(e.what());
        }
    }
}

std::string SDKGateWayResultInfo::ToString() const {
    return "character_jwt_token = " + TokenForm(character_jwt_token) +
           "\ncharacter_id_token = " + TokenForm(character_id_token) + "\naccount_id = " + account_id +
           "\nexpire_at = " + std::to_string(expire_at) + "\ndata = " + data + "\n";
}

std::string SDKCharacterInfo::ToString() const {
    return "CharacterId = " + CharacterId + "\nServerId = " + ServerId + "\nAllianceId = " + AllianceId +
           "\nAllianceName = " + AllianceName + "\nJWTToken = " + TokenForm(JWTToken) +
           "\nNickName = " + NickName + "\nIconUrl = " + IconUrl + "\nIconFrame = " + IconFrame + "\n";
}

void SDKServiceStatus::SetSDKServiceStatus(const ObjectList& openedServices) {
    const std::string text = Qvn::TMiniJSON::Serialize(Object(openedServices));
    auto close = [&text](bool& flag, const char* word) {
        if (text.find(word) == std::string::npos) flag = false;
    };
    close(AuthServiceOpened, "auth");
    close(PayServiceOpened, "pay");
    close(MessageServiceOpened, "message");
    close(ChatServiceOpened, "chat");
    close(MailServiceOpened, "mail");
    close(TranslateServiceOpened, "translate");
    close(FileServerServiceOpened, "fileserver");
}

}  // namespace Zel
