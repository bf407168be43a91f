#include "apps/DemoPhone/NetworkFakes.hpp"

#include <cctype>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "engine/Http/HttpRequest.hpp"
#include "engine/Text/Base64.hpp"
#include "engine/Text/JsonText.hpp"

using namespace Engine;

namespace DemoPhone::NetworkFakes {
namespace {

const std::map<std::string, std::string>& Methods() {
    static const std::map<std::string, std::string> methods = {
        {"Get", "GET"},       {"Head", "HEAD"},   {"Post", "POST"},   {"Put", "PUT"},
        {"Delete", "DELETE"}, {"Patch", "PATCH"}, {"Merge", "MERGE"}, {"Options", "OPTIONS"},
    };
    return methods;
}

std::shared_ptr<JavaProxy> ProxyArg(const std::vector<JavaValue>& args, size_t i) {
    if (i >= args.size()) return nullptr;
    auto* proxy = std::get_if<std::shared_ptr<JavaProxy>>(&args[i]);
    return proxy ? *proxy : nullptr;
}

// A refusal inside the call goes to the Java thread (the caller may hold a lock).
void Answer(const std::shared_ptr<JavaProxy>& listener, const nlohmann::json& answer) {
    if (!listener) return;
    JavaThreads::Post(
        [listener, text = answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)] {
            listener->Invoke("onHttpTextResponse", {text});
        });
}

// The answer of a finished transfer, written straight as text with the keys in the order the
// document form sorts them (and a header's last value), without building that document: it
// is made for every request, on the thread that finished the transfer.
std::string TransferAnswer(const Http::Request& done) {
    const long status = done.ResponseCode();
    const bool answered = done.State() == Http::RequestState::Finished && status > 0;
    const bool success = answered && status >= 200 && status < 300;
    std::string out = "{";
    const std::string body = answered ? done.Text() : std::string();
    if (!body.empty()) {
        out += "\"data\":";
        Engine::JsonText::AppendString(
            out, Base64::Encode({reinterpret_cast<const uint8_t*>(body.data()), body.size()}));
        out += ',';
    }
    out += "\"httpCode\":" + std::to_string(answered ? status : 0) + ",\"message\":";
    Engine::JsonText::AppendString(
        out, answered ? (success ? "OK" : "HTTP " + std::to_string(status)) : done.Error());
    if (answered) {
        std::map<std::string, std::string> headers;
        const Http::Headers received = done.ResponseHeaders();
        for (const auto& [name, value] : received.Items())
            if (!name.empty() && name[0] != ':') headers[name] = value;
        out += ",\"responseHeaders\":{";
        for (auto it = headers.begin(); it != headers.end(); ++it) {
            if (it != headers.begin()) out += ',';
            Engine::JsonText::AppendString(out, it->first);
            out += ':';
            Engine::JsonText::AppendString(out, it->second);
        }
        out += '}';
    }
    if (done.NeverSent()) out += ",\"sent\":false";
    out += success ? ",\"success\":true}" : ",\"success\":false}";
    return out;
}

nlohmann::json Failure(const std::string& message) {
    // Refused before anything went out.
    return {{"success", false}, {"httpCode", 0}, {"message", message}, {"sent", false}};
}

Http::Request::Progress ProgressTo(const std::shared_ptr<JavaProxy>& listener) {
    if (!listener) return {};
    return [listener](uint64_t done, uint64_t total) {
        JavaThreads::RunOnCallingThread([listener, done, total] {
            listener->Invoke("onHttpProgressChange",
                             {static_cast<int64_t>(done), static_cast<int64_t>(total), JavaValue()});
        });
    };
}

void Perform(const Options& options, const std::vector<JavaValue>& args) {
    const auto answer = ProxyArg(args, 1);
    const auto* description = args.empty() ? nullptr : std::get_if<std::string>(&args[0]);
    if (!description) return Answer(answer, Failure("no request description"));
    const auto json = nlohmann::json::parse(*description, nullptr, false);
    if (!json.is_object() || !json.contains("url") || !json["url"].is_string() || !json.contains("method") ||
        !json["method"].is_string())
        return Answer(answer, Failure("bad request description"));
    const auto method = Methods().find(json["method"].get<std::string>());
    if (method == Methods().end())
        return Answer(answer, Failure("unsupported method " + json["method"].dump()));
    const std::string url = json["url"].get<std::string>();
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0)
        return Answer(answer, Failure("unsupported url"));
    std::shared_ptr<Http::Request> request;
    try {
        request = Http::Request::Create(method->second, url);
    } catch (const std::exception& e) {
        return Answer(answer, Failure(e.what()));
    }
    if (json.contains("paramsBytesBase64")) {
        const auto& body = json["paramsBytesBase64"];
        auto bytes = body.is_string() ? Base64::Decode(body.get<std::string>()) : std::nullopt;
        if (!bytes) return Answer(answer, Failure("paramsBytesBase64 is not Base64"));
        request->SetRawBody(std::move(*bytes));
    }
    if (json.contains("headers") && json["headers"].is_object()) {
        for (const auto& [name, value] : json["headers"].items()) {
            const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
            if (request->SetRequestHeader(name, text) != Http::SettingResult::Applied)
                return Answer(answer, Failure("bad header " + name));
        }
    }
    if (!options.caFile.empty()) request->SetCaFile(options.caFile);
    request->SetConnectTimeoutMs(options.connectTimeoutMs);
    request->SetTimeout(options.totalTimeoutS);
    request->SetUploadProgress(ProgressTo(ProxyArg(args, 2)));
    request->SetDownloadProgress(ProgressTo(ProxyArg(args, 3)));
    // The request itself is held by the transfer while this runs; the answer goes to the
    // listener on the thread that finished the transfer.
    request->OnDoneOnNetworkThread([done = request.get(), answer] {
        if (!answer) return;
        JavaThreads::RunOnCallingThread(
            [answer, text = TransferAnswer(*done)] { answer->Invoke("onHttpTextResponse", {text}); });
    });
    request->Send();
}

}  // namespace

void InstallNetworkManager(Options options) {
    auto manager = JavaBridge::Register(NetworkManagerClass);
    manager->SetSecretArguments("zelRequestTextHttp", {0});
    manager->SetInstanceMethod("zelRequestTextHttp",
                               [options](const JavaRef&, const std::vector<JavaValue>& args) -> JavaValue {
                                   Perform(options, args);
                                   return true;
                               });
}

}  // namespace DemoPhone::NetworkFakes
