#include "sdk/core/Http/ZelHttpManager.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>

#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "common/Runtime/Utils/TryDeserialize.hpp"
#include "engine/Http/HttpRequest.hpp"
#include "engine/Text/Base64.hpp"
#include "sdk/core/Collector/HttpStatsManager.hpp"
#include "sdk/core/Http/FailOver.hpp"
#include "sdk/core/Http/Http2.hpp"
#include "sdk/core/Native/AndroidObject.hpp"
#include "sdk/core/Results/DictObject.hpp"
#include "sdk/core/Threading/ZelThreadMgr.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"

namespace Zel::Network::Http {
namespace {

using Chat::Utils::ZelThreadMgr;
using HeaderTable = ZelHttpRequest::HeaderTable;

void Log(const std::string& text) {
    if (auto* log = Utils::LogUtil::I()) log->Log(text, "ZelHttpManager");
}

std::string Trim(std::string text) {
    auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), blank));
    text.erase(std::find_if_not(text.rbegin(), text.rend(), blank).base(), text.end());
    return text;
}

std::shared_ptr<ZelHttpResponse> FailureResponse(const std::string& message) {
    auto response = std::make_shared<ZelHttpResponse>();
    response->Succeed = false;
    response->HttpCode = ZelHttpManager::HttpCodeNone;
    response->Message = message;
    response->NeverSent = true;
    return response;
}

// Always through the SDK's main-thread queue, never in place.
void Deliver(const ZelHttpResponseCallBack& callback, std::shared_ptr<ZelHttpResponse> response) {
    if (!callback) return;
    ZelThreadMgr::RunInMainThread([callback, response = std::move(response)] { callback(response); });
}

// Text to values: a list gives its texts, an absent value none, another value its text.
HeaderTable ToHeaderTable(const ObjectMap& values) {
    HeaderTable out;
    for (const auto& [name, value] : values) {
        std::vector<std::string> texts;
        if (const auto* list = value.GetList()) {
            for (const auto& item : *list) texts.push_back(TextForm(item).value_or(""));
        } else if (!value.IsNull()) {
            texts.push_back(value.ToText());
        }
        out[name] = std::move(texts);
    }
    return out;
}

// The answer listener: parses on the Java thread, finishes the statistics, hands the
// response to the main thread; a second answer is ignored.
class TextResponseProxy final : public Engine::JavaProxy {
public:
    TextResponseProxy(ZelHttpResponseCallBack callback,
                      std::shared_ptr<HttpStatsManager::HttpStatsRequest> stats)
        : Engine::JavaProxy("com.zel.network.OnHttpTextResponse") {
        On("onHttpTextResponse",
           [this, callback = std::move(callback),
            stats = std::move(stats)](const std::vector<Engine::JavaValue>& args) -> Engine::JavaValue {
               if (m_answered.exchange(true)) return {};
               const auto* text = args.empty() ? nullptr : std::get_if<std::string>(&args[0]);
               auto response = text ? ZelHttpManager::ParseResponse(*text) : nullptr;
               if (stats) {
                   if (!response)
                       stats->OnFinish(0, "failed with code exception.");
                   else
                       stats->OnFinish(response->HttpCode, response->Succeed
                                                               ? std::optional<std::string>("Succeed")
                                                               : response->Message);
               }
               Deliver(callback, std::move(response));
               return {};
           });
    }

private:
    std::atomic<bool> m_answered{false};
};

class ProgressProxy final : public Engine::JavaProxy {
public:
    explicit ProgressProxy(HttpProgressChange progress)
        : Engine::JavaProxy("com.zel.network.OnHttpProgressChange") {
        On("onHttpProgressChange",
           [progress = std::move(progress)](const std::vector<Engine::JavaValue>& args) -> Engine::JavaValue {
               auto number = [&](size_t i) -> int64_t {
                   if (i >= args.size()) return 0;
                   if (auto* l = std::get_if<int64_t>(&args[i])) return *l;
                   if (auto* n = std::get_if<int32_t>(&args[i])) return *n;
                   return 0;
               };
               progress(number(0), number(1), args.size() > 2 ? args[2] : Engine::JavaValue());
               return {};
           });
    }
};

std::mutex g_javaMutex;
// Made on the first send and kept for the process (never destroyed: it would release a
// Java handle while the bridge itself shuts down).
sdkzel::Runtime::Native::AndroidObject* g_javaManager = nullptr;

}  // namespace

std::optional<std::string> ZelHttpResponse::GetDataAsText() const {
    if (!Data || Data->empty()) return std::nullopt;
    return std::string(Data->begin(), Data->end());
}

std::optional<std::map<std::string, std::vector<std::string>>> ZelHttpResponse::GetHeadersList() const {
    if (!Headers) return std::nullopt;
    std::map<std::string, std::vector<std::string>> out;
    for (const auto& [name, value] : ToHeaderTable(*Headers)) out[name] = value;
    return out;
}

void ZelHttpManager::ResetForTests() {
    std::lock_guard lock(g_javaMutex);
    delete g_javaManager;
    g_javaManager = nullptr;
}

ZelHttpManager& ZelHttpManager::Instance() {
    static ZelHttpManager* manager = new ZelHttpManager();
    return *manager;
}

std::string ZelHttpManager::UserAgent() {
    std::string version = Trim(V3SDKManager::Instance().GetSDKVersion());
    if (version.size() >= 3 && (version[0] == 'v' || version[0] == 'V')) version = Trim(version.substr(1));
    const std::string sdkAgent = "ZEL/" + version + " (Android)";
    const size_t at = sdkAgent.find("ZEL/");
    return at == std::string::npos ? "ZELNetwork/" + sdkAgent
                                   : sdkAgent.substr(0, at) + "ZELNetwork/" + sdkAgent.substr(at + 4);
}

bool ZelHttpManager::ZelRequest(const std::string& rawUrl, ServerName serverName, SDKCore::Method method,
                                RequestHeaders headers, RequestParam param, ZelHttpResponseCallBack callback,
                                HttpProgressChange uploadProgress, HttpProgressChange downloadProgress) {
    // The id goes in first, so that every endpoint sees the same request id.
    const std::string url = IsBlank(rawUrl) ? rawUrl : SDKCore::ProcessUrl(rawUrl);
    // Each attempt starts from the caller's headers and parameters.
    ZelHttpResponseCallBack failOver = [url, serverName, method, headers, param, callback, uploadProgress,
                                        downloadProgress](const std::shared_ptr<ZelHttpResponse>& response) {
        // No response reads as no answer (code 0).
        const bool sent = !response || !response->NeverSent;
        if (sent && FailOver::MayTryNext(response ? response->HttpCode : ZelHttpManager::HttpCodeNone)) {
            if (const std::string next = FailOver::NextUrl(serverName, url); !next.empty()) {
                Log("Try request http with zel network while fail,will retry with new url=" +
                    Engine::Http::UrlForLog(next) + " oldUrl=" + Engine::Http::UrlForLog(url));
                Instance().ZelRequest(next, serverName, method, headers, param, callback, uploadProgress,
                                      downloadProgress);
                return;
            }
        }
        if (callback) callback(response);
    };
    return ZelRequest(url, method, std::move(headers), std::move(param), std::move(failOver),
                      std::move(uploadProgress), std::move(downloadProgress),
                      Names::SharedInstance().ConvertServiceName(serverName));
}

bool ZelHttpManager::ZelRequest(const std::string& url, SDKCore::Method method, RequestHeaders headers,
                                RequestParam param, ZelHttpResponseCallBack callback,
                                HttpProgressChange uploadProgress, HttpProgressChange downloadProgress,
                                const std::string& serverName) {
    HeaderTable table;
    if (auto* texts = std::get_if<SDKCore::TextTable>(&headers)) {
        for (const auto& [name, value] : *texts) table[name] = {value};
    } else if (auto* values = std::get_if<ObjectMap>(&headers)) {
        table = ToHeaderTable(*values);
    } else if (!std::holds_alternative<std::monostate>(headers)) {
        Log("Fail request http with zel network while type of headers NOT support,Please invoke with "
            "Dictionary<string, object> type.");
        if (callback)
            callback(FailureResponse(
                "Type of headers NOT support,Please invoke with Dictionary<string, object> type"));
        return false;
    }
    auto add = [&table](const std::string& name, const std::string& value) {
        if (!table.contains(name)) table[name] = {value};
    };
    const std::string agent = UserAgent();
    if (!IsBlank(agent)) add("User-Agent", agent);
    Http2::AddCommonHeaders(add, Http2::BlankUdid::Sent);
    return Request(IsBlank(url) ? url : SDKCore::ProcessUrl(url), method, std::move(table), std::move(param),
                   std::move(callback), std::move(uploadProgress), std::move(downloadProgress), serverName);
}

std::string ZelHttpManager::BuildDescription(const std::string& url, SDKCore::Method method,
                                             HeaderTable& headers, const RequestParam& param) {
    nlohmann::ordered_json description;
    description["url"] = url;
    description["method"] = SDKCore::MethodName(method);
    std::optional<std::string> body;
    auto formOf = [&](const SDKCore::TextTable& fields) {
        auto request = std::make_shared<ZelHttpRequest>(method);
        request->AddFields(fields);
        return request;
    };
    auto fromRequest = [&](const std::shared_ptr<ZelHttpRequest>& request) {
        if (!request) return;
        auto form = request->SelectFormImplementation();
        if (form) form->PrepareRequest(*request);
        request->LoadHeaders(&headers);
        if (form) body = Engine::Base64::Encode(form->GetData());
    };
    if (const auto* texts = std::get_if<SDKCore::TextTable>(&param)) {
        fromRequest(formOf(*texts));
    } else if (const auto* values = std::get_if<ObjectMap>(&param)) {
        SDKCore::TextTable fields;
        for (const auto& [name, value] : *values) fields.emplace_back(name, TextForm(value).value_or(""));
        fromRequest(formOf(fields));
    } else if (const auto* request = std::get_if<std::shared_ptr<ZelHttpRequest>>(&param)) {
        fromRequest(*request);
    } else if (const auto* bytes = std::get_if<std::vector<uint8_t>>(&param)) {
        body = Engine::Base64::Encode(*bytes);
    } else if (const auto* text = std::get_if<std::string>(&param)) {
        body = *text;  // already encoded by the caller
    } else if (const auto* other = std::get_if<OtherParam>(&param)) {
        const std::string form = TextForm(other->value).value_or("");
        body = form.empty() ? std::string() : Engine::Base64::Encode(TextEncoding::ASCII().GetBytes(form));
    }
    if (body) description[HttpParamsBytesKey] = *body;
    nlohmann::ordered_json headerObject = nlohmann::ordered_json::object();
    for (const auto& [name, values] : headers)
        headerObject[name] = values.empty() ? std::string() : values.front();
    description["headers"] = headerObject;
    return description.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool ZelHttpManager::Request(const std::string& url, SDKCore::Method method, HeaderTable headers,
                             RequestParam param, ZelHttpResponseCallBack callback,
                             HttpProgressChange uploadProgress, HttpProgressChange downloadProgress,
                             const std::string& serverName) {
    std::string description;
    try {
        description = BuildDescription(url, method, headers, param);
    } catch (const std::exception& e) {
        // One failure to the caller instead of an exception past a request that never ran.
        Log(std::string("Exception build android network http request.e=") + e.what());
        Deliver(callback,
                FailureResponse(std::string("Exception build android network http request.e=") + e.what()));
        return false;
    }
    try {
        Log("Use android network http request." + SDKCore::MethodName(method) + " " +
            Engine::Http::UrlForLog(url));
        ZelThreadMgr::RunInMainThread(
            [this, url, method, description = std::move(description), callback, uploadProgress,
             downloadProgress, serverName] {
                Send(url, method, description, callback, uploadProgress, downloadProgress, serverName);
            },
            true);
        return true;
    } catch (const std::exception& e) {
        Log(std::string("Exception request android network http.e=") + e.what());
        if (callback)
            callback(FailureResponse(std::string("Exception request android network http.e=") + e.what()));
        return false;
    }
}

void ZelHttpManager::Send(const std::string& url, SDKCore::Method method, const std::string& description,
                          ZelHttpResponseCallBack callback, HttpProgressChange uploadProgress,
                          HttpProgressChange downloadProgress, const std::string& serverName) {
    std::unique_lock lock(g_javaMutex);
    if (!g_javaManager) {
        try {
            g_javaManager = new sdkzel::Runtime::Native::AndroidObject(JavaClassName);
        } catch (const std::exception&) {
            lock.unlock();
            Log("Fail request android network http while androidJavaClass android network null.");
            Deliver(callback, FailureResponse("AndroidJavaClass android network null"));
            return;
        }
    }
    auto stats = HttpStatsManager::CreateStatsRequest(url, SDKCore::MethodName(method), serverName);
    if (stats) stats->OnStart();
    Engine::JavaValue answer, up, down;
    if (callback)
        answer = std::shared_ptr<Engine::JavaProxy>(std::make_shared<TextResponseProxy>(callback, stats));
    if (uploadProgress)
        up = std::shared_ptr<Engine::JavaProxy>(std::make_shared<ProgressProxy>(uploadProgress));
    if (downloadProgress)
        down = std::shared_ptr<Engine::JavaProxy>(std::make_shared<ProgressProxy>(downloadProgress));
    try {
        g_javaManager->CallWithArgs("zelRequestTextHttp", {description, answer, up, down});
    } catch (const std::exception& e) {
        lock.unlock();
        Log(std::string("Exception request android network http.e=") + e.what());
        if (stats) stats->OnFinish(0, "failed with code exception.");
        Deliver(callback,
                FailureResponse(std::string("Exception request android network http.e=") + e.what()));
    }
}

std::shared_ptr<ZelHttpResponse> ZelHttpManager::ParseResponse(const std::string& responseDictText) {
    // The answer comes from outside: a text the reader refuses is no answer, not an
    // exception on the library's thread.
    const std::optional<Object> parsed = Qvn::TryDeserialize(responseDictText);
    if (!parsed) return nullptr;
    const ObjectMap* dict = parsed->GetMap();
    if (!dict) return nullptr;
    auto response = std::make_shared<ZelHttpResponse>();
    response->Succeed = DictObject<>::GetBool("success", false, dict);
    response->HttpCode = DictObject<>::GetInt("httpCode", HttpCodeNone, dict);
    response->NeverSent = !DictObject<>::GetBool("sent", true, dict);
    if (auto it = dict->find("message"); it != dict->end() && !it->second.IsNull())
        response->Message = TextForm(it->second);
    if (auto it = dict->find("data"); it != dict->end() && !it->second.IsNull()) {
        const std::string text = TextForm(it->second).value_or("");
        if (auto bytes = Engine::Base64::Decode(text))
            response->Data = std::move(*bytes);
        else
            Log("Exception decode http response base64 bytes.e=not a Base64 text");
    }
    if (auto it = dict->find("responseHeaders"); it != dict->end())
        if (const auto* headers = it->second.GetMap()) response->Headers = *headers;
    return response;
}

}  // namespace Zel::Network::Http
