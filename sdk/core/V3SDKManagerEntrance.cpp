// V3SDKManager's gateway entrance and client configuration.

#include <nlohmann/json.hpp>

#include "common/Runtime/Utils/OutsideJson.hpp"
#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "common/Runtime/Utils/TryDeserialize.hpp"
#include "engine/Text/Format.hpp"
#include "sdk/core/Http/Http2.hpp"
#include "sdk/core/Manager/EntranceResult.hpp"
#include "sdk/core/Manager/SDKGateway.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"

namespace Zel {
namespace {

using sdkzel::Runtime::Manager::EntranceResult;

void Log(const std::string& text) {
    if (auto* log = Utils::LogUtil::I()) log->Log(text, "V3SDKManager");
}

}  // namespace

void V3SDKManager::GetEntrance(EntranceCallBack entranceCallBack, const std::string& udid) {
    SDKGateway::GetEntrance(std::move(entranceCallBack), udid);
}

void V3SDKManager::GetPackagedEntrance(EntranceResultCallback callback, const std::string& udid) {
    SDKGateway::GetEntrance(
        [callback](bool success, const std::string& message, const std::string& content) {
            // The callback's own exception is answered too: the caller hears it as a failed
            // answer (the entrance client reads a config it refuses this way).
            try {
                Log(Engine::Format("GetEntrance success={0} message={1} content={2}", success, message,
                                   content));
                if (!success) {
                    if (callback) callback(false, message, std::nullopt);
                    return;
                }
                if (IsBlank(content)) {
                    if (callback) callback(false, "result is empty", std::nullopt);
                    return;
                }
                const Object parsed = Qvn::TMiniJSON::Deserialize(content);
                const ObjectMap* dict = parsed.GetMap();
                if (!dict || dict->empty()) {
                    if (callback) callback(false, "parse json error", std::nullopt);
                    return;
                }
                if (auto it = dict->find("error_code"); it != dict->end()) {
                    auto msg = dict->find("error_msg");
                    if (callback)
                        callback(
                            false,
                            msg != dict->end() && msg->second.GetString() ? *msg->second.GetString() : "",
                            std::nullopt);
                    return;
                }
                const EntranceResult result =
                    EntranceResult::FromJson(Qvn::ParseOutsideJson(content, Qvn::kOutsideJsonDepth));
                if (callback) callback(true, message, result);
            } catch (const std::exception& e) {
                const std::string text = std::string("get entrance cause exception, e=") + e.what();
                Log(text);
                if (callback) callback(false, text, std::nullopt);
            }
        },
        udid);
}

std::optional<ClientConfig> ClientConfig::FromAnswer(const std::optional<std::string>& content,
                                                     std::string* error) {
    auto fail = [error](std::string why) {
        *error = std::move(why);
        return std::nullopt;
    };
    if (!content) return fail("null content");
    if (IsBlank(*content)) return fail("empty data");
    const Object parsed = Qvn::TryDeserialize(*content).value_or(Object());
    const ObjectMap* dict = parsed.GetMap();
    if (!dict) return fail("null dic");
    if (dict->contains("error_code")) return fail(*content);
    ClientConfig config;
    for (auto [key, field] : {std::pair<const char*, std::string*>{"s3_ak", &config.S3AK},
                              {"s3_sk", &config.S3SK},
                              {"s3_session_token", &config.S3SessionToken}}) {
        auto it = dict->find(key);
        if (it == dict->end() || it->second.IsNull()) return fail("incomplete client config");
        *field = TextForm(it->second).value_or("");
    }
    auto it = dict->find("config");
    if (it == dict->end() || it->second.IsNull()) return fail("incomplete client config");
    config.Config = Qvn::TMiniJSON::Serialize(it->second);
    return config;
}

void V3SDKManager::GetClientConfig(const std::string& udid, ClientConfigCallBack callBack) {
    SDKGateway::GetClientConfig(
        udid, [callBack](bool success, const std::string& message, const std::string& content) {
            if (!callBack) return;
            std::string error;
            const std::optional<std::string> answered =
                Http2::BroughtContent(success, message) ? std::optional<std::string>(content) : std::nullopt;
            std::optional<ClientConfig> config = ClientConfig::FromAnswer(answered, &error);
            if (!config) return callBack(false, error, std::nullopt);
            callBack(true, message, config);
        });
}

}  // namespace Zel
