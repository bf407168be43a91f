#include "sdk/core/Manager/SDKGateway.hpp"

#include <atomic>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "common/Runtime/Utils/TryDeserialize.hpp"
#include "engine/Text/Format.hpp"
#include "sdk/core/Collector/CollectorServerUtil.hpp"
#include "sdk/core/Collector/UploadLogUtil.hpp"
#include "sdk/core/Device/Foundation.hpp"
#include "sdk/core/Device/ZqOpenUDID.hpp"
#include "sdk/core/Http/Http2.hpp"
#include "sdk/core/Http/QueryBuilder.hpp"
#include "sdk/core/Manager/LoginRecords.hpp"
#include "sdk/core/Manager/ZelGameTime.hpp"
#include "sdk/core/Names/Names.hpp"
#include "sdk/core/Names/ZelSwitch.hpp"
#include "sdk/core/Results/Codes.hpp"
#include "sdk/core/SDKAppInfo.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"

namespace Zel {
namespace {

using M = SDKCore::Method;
std::atomic<bool> g_heartBeatErrorUploaded{false};

void Log(const std::string& text) {
    if (auto* log = Utils::LogUtil::I()) log->Log(text, "SDKGateway");
}

ObjectMap Params(std::initializer_list<std::pair<const char*, std::string>> items) {
    ObjectMap map;
    for (const auto& [name, value] : items) map.InsertOrAssign(name, Object(value));
    return map;
}

std::string Compact(const nlohmann::ordered_json& json) {
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The collector's request: signed URL, JSON body.
void PostToCollector(const std::string& path, const std::string& clientId, const std::string& body,
                     SDKCore::RequestCallBack callback) {
    std::string url = SDKCore::ProcessUrl(QueryBuilder::Append(
        Names::SharedInstance().GetServerUrl(ServerName::Collector) + path, {{"client_id", clientId}}));
    // Signed over the decoded query, so it holds for any escaping of the values.
    url =
        QueryBuilder::Append(url, {{"sign", CollectorServerUtil::GenerateReqSign(url, std::nullopt, body)}});
    SDKCore::Post(url, ServerName::Collector, std::optional<std::string>(body), std::move(callback),
                  {{"Content-Type", "application/json"}});
}

}  // namespace

bool SDKGateway::SuccessFlag(const std::string& content) {
    const Object parsed = Qvn::TryDeserialize(content).value_or(Object());
    const ObjectMap* dict = parsed.GetMap();
    if (!dict) return false;
    auto it = dict->find("success");
    if (it == dict->end()) return false;
    if (const bool* flag = it->second.Get<bool>()) return *flag;
    if (const int64_t* n = it->second.Get<int64_t>()) return *n != 0;
    if (const double* d = it->second.Get<double>()) return *d != 0;
    if (const std::string* text = it->second.GetString()) {
        std::string lower = *text;
        for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return lower == "true";
    }
    return false;
}

SDKGateway::HeartBeatAnswer SDKGateway::ReadHeartBeatAnswer(const std::string& content) {
    HeartBeatAnswer answer;
    const Object parsed = Qvn::TryDeserialize(content).value_or(Object());
    const ObjectMap* dict = parsed.GetMap();
    if (!dict) return answer;
    if (auto it = dict->find("success"); it != dict->end())
        if (const bool* flag = it->second.Get<bool>()) answer.success = *flag;
    if (auto it = dict->find("server_time_now_unix"); it != dict->end())
        if (const std::string* text = it->second.GetString()) answer.serverTimeNow = *text;
    return answer;
}

void SDKGateway::ResetForTests() { g_heartBeatErrorUploaded = false; }

void SDKGateway::CharacterCreate(const std::string& accountID, const std::string& serverID,
                                 GatewayCallback callBack, const std::string& metaInfo) {
    Log("Gateway CharacterCreate.");
    ObjectMap param = Params({{"account_id", accountID}, {"server_id", serverID}});
    if (!metaInfo.empty()) param.InsertOrAssign("meta_info", Object(metaInfo));
    SDKCore::ZELAccountRequest(ServerName::GateWay, "/character/create", M::Post, std::move(param),
                               std::move(callBack));
}

void SDKGateway::CharacterList(const std::string& accountID, GatewayCallback callBack,
                               const std::string& accountName) {
    Log("Gateway CharacterList.");
    if (accountID.empty() && accountName.empty()) {
        if (callBack) callBack(false, "AccountID 和 AccountName 不能同时为空,必须有一个参数", "");
        return;
    }
    ObjectMap param =
        accountID.empty() ? Params({{"account_name", accountName}}) : Params({{"account_id", accountID}});
    SDKCore::ZELAccountRequest(ServerName::GateWay, "/characters", M::Post, std::move(param),
                               std::move(callBack));
}

void SDKGateway::CharacterQueryOrCreate(GatewayCallback callback,
                                        const std::optional<ObjectMap>& clientInfo) {
    Log("Gateway CharacterQueryOrCreate.");
    ObjectMap param;
    if (clientInfo)
        for (const auto& [name, value] : *clientInfo)
            if (name != "client_id") param.InsertOrAssign(name, value);
    SDKCore::ZELAccountRequest(ServerName::GateWay, "/characters/query/or/create", M::Get, std::move(param),
                               std::move(callback));
}

void SDKGateway::BindCharacterList(const std::string& accountID, const std::string& accesstoken,
                                   GatewayCallback callBack, const std::string& accountName) {
    Log("Gateway BindCharacterList.");
    if (accountID.empty() && accountName.empty()) {
        if (callBack) callBack(false, "AccountID 和 AccountName 不能同时为空,必须有一个参数", "");
        return;
    }
    SDKCore::TextTable param = {{"access_token", accesstoken}};
    if (!accountID.empty())
        param.emplace_back("account_id", accountID);
    else
        param.emplace_back("account_name", accountName);
    SDKCore::Post(Names::SharedInstance().GetServerUrl(ServerName::GateWay) + "/characters",
                  ServerName::GateWay, param, std::move(callBack));
}

void SDKGateway::CharacterAuthorize(const std::string& characterID, const std::string& scope,
                                    GatewayCallback callBack, bool needCharacterIDs,
                                    const std::optional<std::string>& deviceID) {
    Log("Gateway CharacterAuthorize");
    const std::string device = deviceID ? *deviceID : ZqOpenUDID::GetDeviceUniqueIdentifier();
    ObjectMap param = Params({{"current_character_id", characterID},
                              {"need_character_ids", needCharacterIDs ? "true" : "false"},
                              {"scope", scope},
                              {"device_id", device},
                              {"bundle_id", Utils::CommonUtil::GetBundleId()}});
    Log("Gateway CharacterAuthorize...start request.characterID=" + characterID);
    SDKCore::ZELAccountRequest(
        ServerName::GateWay, "/authorize/character", M::Post, std::move(param),
        [characterID, callBack](bool success, const std::string& message, const std::string& content) {
            Log(Engine::Format(
                "Gateway CharacterAuthorize...request finished, success:{0}, message:{1} characterID={2}",
                success, message, characterID));
            if (callBack) callBack(success, message, content);
            if (success) UploadLogExtraInfo();
            Utils::CommonUtil::Instance().InitLogHeartBeat();
        });
}

void SDKGateway::SwitchCharacter(const std::string& serverId, const std::string& characterId,
                                 GatewayCallback callBack) {
    if (!characterId.empty()) {
        CharacterAuthorize(characterId, "auth,pay,message", std::move(callBack), false);
    } else if (!serverId.empty()) {
        CharacterCreate(V3SDKManager::Instance().AccountId(), serverId, std::move(callBack));
    } else if (callBack) {
        callBack(false, "serverId and characterId cannot both be empty and must have a value", "");
    }
}

std::string SDKGateway::GetLogExtraInfo() {
    try {
        auto number = [](float value) { return TextForm(value).value_or(""); };
        const int32_t rooted = Foundation::DeviceRootState();
        nlohmann::ordered_json info;
        info["pf_open_udid"] = Foundation::GetUDID();
        info["open_udid"] = Http2::CurrentUdid();
        info["platform"] = Foundation::PlatformName();
        info["bundle_id"] = Utils::CommonUtil::GetBundleId();
        info["app_version"] = Foundation::AppVersion();
        info["os_version"] = Foundation::OSVersion();
        info["device_name"] = Foundation::DeviceInfo();
        info["locale_country"] = Foundation::LocaleCountryCode();
        info["locale_language"] = Foundation::LocaleLanguageCode();
        info["device_state"] = rooted == -1 ? std::string() : std::to_string(rooted);
        info["google_aid"] = Foundation::GoogleAdvertisingID();
        info["android_id"] = ZqOpenUDID::GetAndroidID();
        info["device_id"] = ZqOpenUDID::GetDeviceUniqueIdentifier();
        info["mac_address"] = Foundation::MACAddress();
        info["latitude"] = number(Foundation::Latitude());
        info["longitude"] = number(Foundation::Longitude());
        info["altitude"] = number(Foundation::Altitude());
        info["network_type"] = Foundation::GetNetworkState();
        info["third_part_device_id"] = "";
        info["firebase_instance_id"] = Foundation::FireBaseInstanceID();
        info["oaid"] = "";
        return Compact(info);
    } catch (const std::exception& e) {
        Log(std::string("GetLogExtraInfo error ") + e.what());
        return "";
    }
}

void SDKGateway::UploadLogExtraInfo(OnZelFinish<std::string> callback) {
    const std::string extra = GetLogExtraInfo();
    SDKCore::ZELCharacterRequest(
        ServerName::GateWay, "/authorize/character/extrainfo", M::Post, Params({{"extra_info", extra}}),
        [callback, extra](bool success, const std::string& message, const std::string& content) {
            Log(Engine::Format("Finish upload character log extra info.{0} message={1} data={2} extra={3}",
                               success, message, content, extra));
            if (callback)
                callback(success, success ? Codes::CODE_SUCCEED : Codes::CODE_FAIL, message, content);
        });
}

void SDKGateway::SendHeartBeatLog(const std::string& countryCode) {
    SDKCore::ZELCharacterRequest(
        ServerName::GateWay, "/character/heartbeat", M::Post, Params({{"locale_country", countryCode}}),
        [countryCode](bool success, const std::string& message, const std::string& content) {
            const HeartBeatAnswer answer = ReadHeartBeatAnswer(content);
            if (success && (!answer.success || content.empty()) &&
                ZelSwitch::GetSwitch("enable_upload_character_heartbeat_error", false) &&
                !g_heartBeatErrorUploaded) {
                Log("doing character heartbeat error log");
                std::string game = V3SDKManager::Instance().appInfo().GameId;
                for (auto& c : game) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                if (game == "r8v5") {
                    UploadLogUtil::Instance().UploadCallbackIgnoreEnableLogSwitch(
                        "CharacterHeartBeatError", "", "errMsg: " + message, "",
                        "data: " + content + ", countryCode: " + countryCode);
                    g_heartBeatErrorUploaded = true;
                }
            }
            ZelGameTime::UpdateTime(answer.serverTimeNow);
        });
}

void SDKGateway::GetEntrance(GatewayCallback callBack, const std::string& udid) {
    Log("GetEntrance enter, udid = " + udid);
    try {
        const SDKAppInfo& info = V3SDKManager::Instance().appInfo();
        const std::string url =
            QueryBuilder::Append(Names::SharedInstance().GetServerUrl(ServerName::GateWay) + "/entrance",
                                 {{"client_id", info.GameId + ":" + info.GameVersion},
                                  {"bundle_id", Utils::CommonUtil::GetBundleId()}});
        Http2::Headers headers;
        if (!IsBlank(udid)) headers["udid"] = udid;
        Http2::Get(
            url, ServerName::GateWay,
            [callBack](bool success, const std::string& message, const std::string& content) {
                Log(Engine::Format("GetEntrance finish,success is {0},message is {1}", success, message));
                if (callBack) callBack(success, message, content);
            },
            headers);
    } catch (const std::exception& e) {
        Log(std::string("GetEntrance error = ") + e.what());
        if (callBack) callBack(false, std::string("Exception get Entrance.e=") + e.what(), "");
    }
}

void SDKGateway::GetClientConfig(const std::string& udid, GatewayCallback callback) {
    try {
        const SDKAppInfo& info = V3SDKManager::Instance().appInfo();
        const std::string url =
            QueryBuilder::Append(Names::SharedInstance().GetServerUrl(ServerName::GateWay) + "/client/config",
                                 {{"client_id", info.GameId + ":" + info.GameVersion}, {"udid", udid}});
        Http2::Get(url, ServerName::GateWay, callback);
    } catch (const std::exception& e) {
        if (callback) callback(false, std::string("Exception get ClientConfig.e=") + e.what(), "");
    }
}

void SDKGateway::UploadLogInfo(const std::string& action, const std::string& code, const std::string& msg,
                               const std::string& platform, const std::string& commonParam,
                               GatewayCallback callback) {
    try {
        nlohmann::ordered_json body;
        body["action"] = action;
        body["code"] = code;
        body["msg"] = msg;
        body["platform"] = platform;
        body["common_param"] = commonParam;
        PostToCollector("/sdklog/upload", V3SDKManager::Instance().appInfo().ClientId(), Compact(body),
                        std::move(callback));
    } catch (const std::exception& e) {
        Log(Engine::Format("UploadLogInfo error. e={0}, action:{1}, code:{2}, msg:{3}, platform:{4}",
                           e.what(), action, code, msg, platform));
    }
}

void SDKGateway::UploadBatchLog(const std::vector<BatchRecord>& paramDictList, GatewayCallback callback) {
    try {
        if (paramDictList.empty()) throw std::invalid_argument("empty batch log list");
        std::string body = "[";
        for (const auto& record : paramDictList) {
            nlohmann::ordered_json object = nlohmann::ordered_json::object();
            for (const auto& [name, value] : record) object[name] = value;
            if (body.size() > 1) body += ",";
            body += Compact(object);
        }
        body += "]";
        const SDKAppInfo& info = V3SDKManager::Instance().appInfo();
        PostToCollector("/sdklog/batchupload", info.GameId + ":" + info.GameVersion, body,
                        [callback](bool success, const std::string& message, const std::string& content) {
                            if (callback) callback(success && SuccessFlag(content), message, content);
                        });
    } catch (const std::exception& e) {
        Log(std::string("UploadBatchLog error. e=") + e.what());
        if (callback) callback(false, e.what(), "");
    }
}

}  // namespace Zel
