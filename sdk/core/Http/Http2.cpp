#include "sdk/core/Http/Http2.hpp"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "sdk/core/Collector/HttpStatsManager.hpp"
#include "sdk/core/Http/FailOver.hpp"
#include "sdk/core/Http/SdkRequests.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/Utils/SdkClock.hpp"

namespace Zel {
namespace {

struct Throttle {
    std::mutex mutex;
    std::map<std::string, int64_t> table;
    std::function<std::string()> udid;
    std::vector<std::pair<ServerName, std::weak_ptr<Engine::Http::Request>>> live;
};
Throttle& TheThrottle() {
    static Throttle* throttle = new Throttle();
    return *throttle;
}

bool IsBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

// The statistics record's view of a state change.
void FeedStats(const std::shared_ptr<HttpStatsManager::HttpStatsRequest>& stats,
               const Engine::Http::Request& request, Engine::Http::RequestState state) {
    using Engine::Http::RequestState;
    const int status = static_cast<int>(request.ResponseCode());
    switch (state) {
        case RequestState::Processing:
            stats->OnStart();
            break;
        case RequestState::Finished:
            if (status == 0)
                stats->OnFinish(0, std::nullopt);
            else
                stats->OnFinish(status, (status >= 200 && status <= 299) || status == 304
                                            ? "Succeed"
                                            : ReasonPhrase(status));
            break;
        case RequestState::Error:
            stats->OnFinish(0, "Error:" + (status == 0 ? std::string() : ReasonPhrase(status)));
            break;
        case RequestState::Aborted:
            stats->OnFinish(0, "RequestAborted");
            break;
        case RequestState::ConnectionTimedOut:
            stats->OnFinish(0, "ConnectionTimeout!");
            break;
        case RequestState::TimedOut:
            stats->OnFinish(0, "RequestTimeout");
            break;
        default:
            break;
    }
}

void Report(const Http2::RequestCallBack& callBack, const HttpOutcome& outcome) {
    if (!callBack) return;
    switch (outcome.state) {
        case HttpRequestState::Finished:
            if ((outcome.status >= 200 && outcome.status <= 299) || outcome.status == 304) {
                callBack(true, "Request success", outcome.body);
            } else {
                callBack(false, "Request failed: " + outcome.statusMessage, outcome.body);
            }
            return;
        case HttpRequestState::Error:
            callBack(false,
                     "Request Finished with Error! " +
                         (outcome.error.empty() ? "No Exception" : outcome.error + "\n"),
                     "");
            return;
        case HttpRequestState::Aborted:
            callBack(false, "Request Aborted!", "");
            return;
        case HttpRequestState::ConnectionTimedOut:
            callBack(false, "Connection Timed Out!", "");
            return;
        case HttpRequestState::TimedOut:
            callBack(false, "Processing the request Timed Out!", "");
            return;
        default:
            callBack(false, "http2 unknown error!", "");
    }
}

}  // namespace

std::string ReasonPhrase(int status) {
    static const std::map<int, const char*> phrases = {
        {200, "OK"},
        {201, "Created"},
        {202, "Accepted"},
        {204, "No Content"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {304, "Not Modified"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {413, "Payload Too Large"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
    };
    auto it = phrases.find(status);
    return it == phrases.end() ? std::string() : it->second;
}

HttpOutcome HttpOutcome::From(const Engine::Http::Request& request) {
    HttpOutcome out;
    using Engine::Http::Result;
    const Result result = request.GetResult();
    out.status = static_cast<int>(request.ResponseCode());
    out.statusMessage = ReasonPhrase(out.status);
    out.error = request.Error();
    out.neverSent = request.NeverSent();
    using Engine::Http::RequestState;
    switch (request.State()) {
        case RequestState::Finished:
            out.state = HttpRequestState::Finished;
            out.body = request.Text();
            break;
        case RequestState::Aborted:
            out.state = HttpRequestState::Aborted;
            break;
        case RequestState::ConnectionTimedOut:
            out.state = HttpRequestState::ConnectionTimedOut;
            break;
        case RequestState::TimedOut:
            out.state = HttpRequestState::TimedOut;
            break;
        case RequestState::Initial:
        case RequestState::Processing:
            out.state = HttpRequestState::Processing;
            break;
        default:
            out.state = result == Result::InProgress ? HttpRequestState::Processing : HttpRequestState::Error;
    }
    return out;
}

bool HttpOutcome::MayFailOver() const {
    // Another endpoint would refuse it the same way; the one in use stays.
    if (neverSent) return false;
    // Anything but a finished exchange had no answer to go by.
    return FailOver::MayTryNext(state == HttpRequestState::Finished ? status : 0,
                                state == HttpRequestState::Aborted);
}

bool Http2::BroughtContent(bool success, const std::string& message) {
    if (success) return true;
    // The reports whose content is nothing (Report and CreateRequest's refusals).
    static constexpr std::string_view nothing[] = {
        "error : url error -> url = ",   "error : less than 0.1s since the last request",
        "Request Finished with Error! ", "Request Aborted!",
        "Connection Timed Out!",         "Processing the request Timed Out!",
        "http2 unknown error!"};
    for (std::string_view prefix : nothing)
        if (std::string_view(message).substr(0, prefix.size()) == prefix) return false;
    return true;
}

void Http2::SetUdidSource(std::function<std::string()> source) {
    std::lock_guard lock(TheThrottle().mutex);
    TheThrottle().udid = std::move(source);
}

std::string Http2::CurrentUdid() {
    std::function<std::string()> udid;
    {
        std::lock_guard lock(TheThrottle().mutex);
        udid = TheThrottle().udid;
    }
    return udid ? udid() : std::string();
}

std::shared_ptr<Engine::Http::Request> Http2::CreateRequest(const std::string& url, ServerName serverName,
                                                            const std::string& method,
                                                            RequestCallBack callBack, Fields param,
                                                            Headers headers) {
    if (method == "GET") param.clear();
    return CreateRequest({url,
                          serverName,
                          method,
                          std::move(callBack),
                          std::move(param),
                          std::nullopt,
                          std::move(headers),
                          {},
                          {},
                          {}});
}

void Http2::InflateGlobalHeaders(Engine::Http::Request& request, Headers& sent) {
    auto add = [&](const std::string& name, const std::string& value) {
        for (const auto& [have, v] : sent) {
            if (strcasecmp(have.c_str(), name.c_str()) == 0) return;
        }
        sent[name] = value;
        request.SetRequestHeader(name, value);
    };
    AddCommonHeaders(add, BlankUdid::LeftOut);
}

void Http2::AddCommonHeaders(const std::function<void(const std::string&, const std::string&)>& add,
                             BlankUdid blankUdid) {
    if (const std::string value = CurrentUdid(); blankUdid == BlankUdid::Sent || !IsBlank(value))
        add("udid", value);
    add("Bundle-Id", Utils::CommonUtil::GetBundleId());
    add("Device-Id", Utils::GlobalUtil::sDeviceId.Get());
}

void Http2::AbortRequests(ServerName serverName) {
    std::vector<std::shared_ptr<Engine::Http::Request>> doomed;
    {
        std::lock_guard lock(TheThrottle().mutex);
        for (const auto& [name, weak] : TheThrottle().live)
            if (auto request = weak.lock(); request && name == serverName)
                doomed.push_back(std::move(request));
    }
    for (const auto& request : doomed) request->Abort();
}

void Http2::ResetThrottleForTests() {
    std::lock_guard lock(TheThrottle().mutex);
    TheThrottle().table.clear();
}

std::shared_ptr<Engine::Http::Request> Http2::Get(const std::string& url, ServerName serverName,
                                                  RequestCallBack callBack, const Headers& headers) {
    return CreateRequest(
        {url, serverName, "GET", std::move(callBack), {}, std::nullopt, headers, {}, {}, {}});
}

std::shared_ptr<Engine::Http::Request> Http2::Get(const std::string& url, ServerName serverName,
                                                  RequestCallBack callBack, DownloadProgress downloadProgress,
                                                  DownloadStreaming downloadStreaming,
                                                  const Headers& headers) {
    return CreateRequest({url,
                          serverName,
                          "GET",
                          std::move(callBack),
                          {},
                          std::nullopt,
                          headers,
                          std::move(downloadProgress),
                          std::move(downloadStreaming),
                          {}});
}

void Http2::AttachProgress(Engine::Http::Request& request, const DownloadProgress& downloadProgress,
                           const DownloadStreaming& downloadStreaming, const UploadProgress& uploadProgress) {
    if (downloadProgress)
        request.SetDownloadProgress([downloadProgress](uint64_t done, uint64_t total) {
            downloadProgress(static_cast<int64_t>(done), static_cast<int64_t>(total));
        });
    if (uploadProgress)
        request.SetUploadProgress([uploadProgress](uint64_t done, uint64_t total) {
            uploadProgress(static_cast<int64_t>(done), static_cast<int64_t>(total));
        });
    if (downloadStreaming)
        request.SetDownloadHandler(std::make_shared<Engine::Http::CallbackHandler>(
            [downloadStreaming](std::span<const uint8_t> data) {
                downloadStreaming(data, static_cast<int>(data.size()));
                return true;
            }));
}

std::shared_ptr<Engine::Http::Request> Http2::Post(const std::string& url, ServerName serverName,
                                                   const Fields& param, RequestCallBack callBack) {
    Fields fields;
    for (const auto& [name, value] : param)
        if (!IsBlank(name)) fields.emplace_back(name, value);
    return CreateRequest(
        {url, serverName, "POST", std::move(callBack), std::move(fields), std::nullopt, {}, {}, {}, {}});
}

std::shared_ptr<Engine::Http::Request> Http2::Post(const std::string& url, ServerName serverName,
                                                   const std::string& rawData, RequestCallBack callBack,
                                                   const Headers& headers) {
    return Post(url, serverName, std::vector<uint8_t>(rawData.begin(), rawData.end()), std::move(callBack),
                headers);
}

std::shared_ptr<Engine::Http::Request> Http2::Post(const std::string& url, ServerName serverName,
                                                   std::vector<uint8_t> rawData, RequestCallBack callBack,
                                                   const Headers& headers, UploadProgress uploadProgress) {
    return CreateRequest({url,
                          serverName,
                          "POST",
                          std::move(callBack),
                          {},
                          std::move(rawData),
                          headers,
                          {},
                          {},
                          std::move(uploadProgress)});
}

std::shared_ptr<Engine::Http::Request> Http2::GetWithDownloadData(const std::string& url,
                                                                  DownloadDataCallBack callBack,
                                                                  const Headers& headers,
                                                                  DownloadProgress downloadProgress,
                                                                  DownloadStreaming downloadStreaming) {
    if (url.rfind("http", 0) != 0) {
        if (callBack) callBack(false, "error : url error -> url = " + url, {});
        return nullptr;
    }
    try {
        auto request = SdkRequests::Get(url);
        Headers sent;
        InflateGlobalHeaders(*request, sent);
        AttachProgress(*request, downloadProgress, downloadStreaming, {});
        for (const auto& [name, value] : headers) request->SetRequestHeader(name, value);
        request->OnCompleted([done = request, callBack] {
            if (!callBack) return;
            std::optional<HttpOutcome> read;
            try {
                read = HttpOutcome::From(*done);
            } catch (const std::exception& e) {
                callBack(false, std::string("HTTPRequest callback has exception:") + e.what(), {});
                return;
            }
            const HttpOutcome& outcome = *read;
            if (outcome.state != HttpRequestState::Finished) {
                Report([&](bool ok, const std::string& message,
                           const std::string&) { callBack(ok, message, {}); },
                       outcome);
            } else if ((outcome.status >= 200 && outcome.status <= 299) || outcome.status == 304) {
                callBack(true, "Request success",
                         std::vector<uint8_t>(outcome.body.begin(), outcome.body.end()));
            } else {
                callBack(false, outcome.body, {});
            }
        });
        request->Send();
        return request;
    } catch (const std::exception& e) {
        if (callBack) callBack(false, std::string("CreateRequest has exception:") + e.what(), {});
        return nullptr;
    }
}

std::shared_ptr<Engine::Http::Request> Http2::CreateRequest(Remembered what) {
    const std::string& url = what.url;
    const RequestCallBack& callBack = what.callBack;
    if (url.rfind("http", 0) != 0) {
        if (callBack) callBack(false, "error : url error -> url = " + url, "");
        return nullptr;
    }
    const int64_t now = Utils::SdkClock::UnixMillis();
    bool tooSoon = false;
    {
        std::lock_guard lock(TheThrottle().mutex);
        auto it = TheThrottle().table.find(url);
        tooSoon = it != TheThrottle().table.end() && now - it->second <= 99;
        TheThrottle().table[url] = now;
    }
    // Answered outside the lock: the callback may make the next request.
    if (tooSoon) {
        if (auto* log = Utils::LogUtil::I())
            log->Log("create httpRequest error : less than 0.1s since the last request");
        if (callBack) callBack(false, "error : less than 0.1s since the last request", "");
        return nullptr;
    }
    try {
        auto request = SdkRequests::Create(what.method, url);
        Headers sent;
        for (const auto& [name, value] : what.headers) {
            sent[name] = value;
            request->SetRequestHeader(name, value);
        }
        InflateGlobalHeaders(*request, sent);
        for (const auto& [name, value] : what.fields) request->AddField(name, value);
        if (what.rawData) request->SetRawBody(*what.rawData);
        AttachProgress(*request, what.downloadProgress, what.downloadStreaming, what.uploadProgress);
        if (auto stats = HttpStatsManager::CreateStatsRequest(
                url, what.method, Names::SharedInstance().ConvertServiceName(what.serverName))) {
            // The handler holds the request weakly: the request owns the handler.
            std::weak_ptr<Engine::Http::Request> weak = request;
            request->OnStateChanged([stats, weak](Engine::Http::RequestState state) {
                if (auto held = weak.lock()) FeedStats(stats, *held, state);
            });
        }
        // The completion holds the request until it has reported; the cycle ends when the
        // client hands the callback to the loop.
        const ServerName serverName = what.serverName;
        request->OnCompleted([done = request, what = std::move(what)]() mutable {
            // The caller's callback runs outside the handling's error catch: a callback that
            // throws is not called a second time with the handling error.
            std::optional<HttpOutcome> outcome;
            try {
                outcome = HttpOutcome::From(*done);
                if (outcome->MayFailOver()) {
                    std::string next = FailOver::NextUrl(what.serverName, what.url);
                    if (!next.empty()) {
                        what.url = std::move(next);
                        CreateRequest(std::move(what));
                        return;
                    }
                }
            } catch (const std::exception& e) {
                if (what.callBack)
                    what.callBack(false, std::string("HTTPRequest callback has exception:") + e.what(), "");
                return;
            }
            Report(what.callBack, *outcome);
        });
        request->Send();
        {
            std::lock_guard lock(TheThrottle().mutex);
            auto& live = TheThrottle().live;
            std::erase_if(live, [](const auto& entry) {
                auto held = entry.second.lock();
                return !held || held->IsDone();
            });
            live.emplace_back(serverName, request);
        }
        return request;
    } catch (const std::exception& e) {
        if (callBack) callBack(false, std::string("CreateRequest has exception:") + e.what(), "");
        return nullptr;
    }
}

}  // namespace Zel
