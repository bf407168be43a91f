#include "sdk/core/Http/Http2.hpp"

#include <mutex>

#include "sdk/core/SdkSettings.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/Utils/SdkClock.hpp"

namespace Zel {
namespace {

struct Throttle {
    std::mutex mutex;
    std::map<std::string, int64_t> table;
};
Throttle& TheThrottle() {
    static Throttle* throttle = new Throttle();
    return *throttle;
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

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
    switch (result) {
        case Result::Success:
        case Result::ProtocolError:
            out.state = HttpRequestState::Finished;
            out.body = request.Text();
            break;
        case Result::Aborted:
            out.state = HttpRequestState::Aborted;
            break;
        case Result::ConnectionError: {
            const std::string e = out.error;
            if (Contains(e, "Connection timed out") || (Contains(e, "onnect") && Contains(e, "timed out"))) {
                out.state = HttpRequestState::ConnectionTimedOut;
            } else if (Contains(e, "timed out") || Contains(e, "Timeout")) {
                out.state = HttpRequestState::TimedOut;
            } else {
                out.state = HttpRequestState::Error;
            }
            break;
        }
        default:
            out.state = HttpRequestState::Error;
    }
    return out;
}

bool HttpOutcome::MayFailOver() const {
    if (state == HttpRequestState::Finished) return status == 502 || status == 503 || status == 504;
    return state != HttpRequestState::Aborted;  // no answer came
}

void Http2::InflateGlobalHeaders(Engine::Http::Request& request, Headers& sent) {
    auto add = [&](const std::string& name, const std::string& value) {
        for (const auto& [have, v] : sent) {
            if (strcasecmp(have.c_str(), name.c_str()) == 0) return;
        }
        sent[name] = value;
        request.SetRequestHeader(name, value);
    };
    add("Bundle-Id", Utils::CommonUtil::GetBundleId());
    add("Device-Id", Utils::GlobalUtil::sDeviceId.Get());
}

void Http2::ResetThrottle() {
    std::lock_guard lock(TheThrottle().mutex);
    TheThrottle().table.clear();
}

std::shared_ptr<Engine::Http::Request> Http2::Get(const std::string& url, ServerName serverName,
                                                  RequestCallBack callBack, const Headers& headers) {
    if (url.rfind("http", 0) != 0) {
        if (callBack) callBack(false, "error : url error -> url = " + url, "");
        return nullptr;
    }
    const int64_t now = Utils::SdkClock::UnixMillis();
    {
        std::lock_guard lock(TheThrottle().mutex);
        auto it = TheThrottle().table.find(url);
        const bool tooSoon = it != TheThrottle().table.end() && now - it->second <= 99;
        TheThrottle().table[url] = now;
        if (tooSoon) {
            if (auto* log = Utils::LogUtil::I())
                log->Log("create httpRequest error : less than 0.1s since the last request");
            if (callBack) callBack(false, "error : less than 0.1s since the last request", "");
            return nullptr;
        }
    }
    try {
        auto request = Engine::Http::Request::Get(url);
        const SdkSettings::Values settings = SdkSettings::Current();
        request->SetConnectTimeoutMs(settings.connectTimeoutMs);
        request->SetTimeout(settings.totalTimeoutS);
        if (!settings.caFile.empty()) request->SetCaFile(settings.caFile);
        Headers sent;
        for (const auto& [name, value] : headers) {
            sent[name] = value;
            request->SetRequestHeader(name, value);
        }
        InflateGlobalHeaders(*request, sent);
        // The completion holds the request until it has reported; the cycle ends when the
        // client hands the callback to the loop.
        request->OnCompleted([done = request, url, serverName, callBack, headers] {
            try {
                const HttpOutcome outcome = HttpOutcome::From(*done);
                if (outcome.MayFailOver()) {
                    const std::string next = Names::SharedInstance().RetryGetServerUrl(serverName, url);
                    if (!next.empty()) {
                        Get(next, serverName, callBack, headers);
                        return;
                    }
                }
                Report(callBack, outcome);
            } catch (const std::exception& e) {
                if (callBack)
                    callBack(false, std::string("HTTPRequest callback has exception:") + e.what(), "");
            }
        });
        request->Send();
        return request;
    } catch (const std::exception& e) {
        if (callBack) callBack(false, std::string("CreateRequest has exception:") + e.what(), "");
        return nullptr;
    }
}

}  // namespace Zel
