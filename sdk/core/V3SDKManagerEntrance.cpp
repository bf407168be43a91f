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
            // The answer is decided first; the callback runs once, after and outside the
            // handling, so an exception of its own is never answered a second time.
            bool ok = false;
            std::string text;
            std::optional<EntranceResult> result;
            try {
                Log(Engine::Format("GetEntrance success={0} message={1} content={2}", success, message,
                                   content));
                if (!success) {
                    text = message;
                } else if (IsBlank(content)) {
                    text = "result is empty";
                } else {
                    const Object parsed = Qvn::TMiniJSON::Deserialize(content);
                    const ObjectMap* dict = parsed.GetMap();
                    if (!dict || dict->empty()) {
                        text = "parse json error";
                    } else if (auto it = dict->find("error_code"); it != dict->end()) {
                        auto msg = dict->find("error_msg");
                        text = msg != dict->end() && msg->second.GetString() ? *msg->second.GetString() : "";
                    } else {
                        result =
                            EntranceResult::FromJson(Qvn::ParseOutsideJson(content, Qvn::kOutsideJsonDepth));
                        ok = true;
                        text = message;
                    }
                }
            } catch (const std::exception& e) {
                Log(std::string("get entrance cause exception, e=") + e.what());
                ok = false;
                result.reset();
                text = std::string("get entrance cause exception, e=") + e.what();
            }
            if (callback) callback(ok, text, result);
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
