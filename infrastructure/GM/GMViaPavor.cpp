/*
 * Posts a GM command as JSON to the endpoint configured for the current environment and waits for
 * the reply. Server and player ids come from the current player; the server id is used again to
 * pick the matching entry from the reply. A missing endpoint or a failed request comes back in
 * Error, while a malformed reply throws.
 */
#include "infrastructure/GM/GMViaPavor.hpp"

#include <nlohmann/json.hpp>

#include "engine/Http/HttpRequest.hpp"
#include "engine/Text/JsonDepth.hpp"
#include "infrastructure/App/AppInfos.hpp"
#include "infrastructure/App/GameApp.hpp"
#include "infrastructure/GM/PavorGMAPISettings.hpp"

namespace K5 {

namespace {
constexpr size_t kMaxDepth = 32;
}

Engine::Task<std::shared_ptr<GMResult>> GMViaPavor::Request(std::string command,
                                                            std::vector<std::string> args) {
    auto player = Qvn::GameApp::I()->PlayerInfo();
    // Without player info both ids are sent as 0.
    const int32_t serverId = player ? player->ServerID() : 0;
    const int64_t playerId = player ? player->PlayerID() : 0;
    // The members in the order of the request record.
    nlohmann::ordered_json body;
    body["server_ids"] = nlohmann::ordered_json::array({serverId});
    body["cmd"] = command;
    body["players"] = nlohmann::ordered_json::array({playerId});
    body["args"] = args;

    auto result = std::make_shared<GMResult>();
    const std::string env = Qvn::AppInfos::Env();
    auto settings = Qvn::Settings::ProjectSettings::Get<PavorGMAPISettings>();
    // The default iterator only gives the conditional a value when settings are absent; the test
    // below checks settings first, so it is not compared then.
    auto host = settings ? settings->hosts.find(env) : decltype(settings->hosts.end()){};
    if (!settings || host == settings->hosts.end()) {
        result->Error = "GM host not found for env: " + env;
        co_return result;
    }
    auto request = Engine::Http::Request::Create("POST", host->second);
    request->SetRequestHeader("Content-Type", "application/json");
    const std::string text = body.dump();
    request->SetRawBody(std::vector<uint8_t>(text.begin(), text.end()));
    request->Send();
    co_await request->WaitAsync();
    if (!request->Succeeded()) {
        result->Error = request->Error();
        co_return result;
    }
    // An answer that is not JSON throws out of the request, as the caller expects; so does
    // one nested deeper than any answer of the service (the parser recurses).
    const std::string reply = request->Text();
    const nlohmann::json answer = Engine::ParseOutsideJsonOrThrow(
        reply, kMaxDepth, "GM answer nested deeper than " + std::to_string(kMaxDepth) + " levels");
    // Missing or differently shaped members are skipped rather than thrown on, which leaves Result
    // empty.
    if (answer.is_object())
        if (auto data = answer.find("data"); data != answer.end() && data->is_array())
            for (const auto& entry : *data) {
                if (!entry.is_object()) continue;
                auto id = entry.find("serverId");
                // The integer check comes before get, which would throw on a value such as a
                // string.
                if (id == entry.end() || !id->is_number_integer() || id->get<int64_t>() != serverId) continue;
                // The message is delivered in Result although it sits under "error"; Error is left
                // for lookup and transport failures.
                if (auto error = entry.find("error"); error != entry.end() && error->is_object())
                    if (auto msg = error->find("msg"); msg != error->end() && msg->is_string())
                        result->Result = msg->get<std::string>();
                // The first entry for this server ends the scan, with or without a message.
                break;
            }
    co_return result;
}

}  // namespace K5
