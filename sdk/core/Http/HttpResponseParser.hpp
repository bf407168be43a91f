#pragma once
// Turns one finished request of the HTTP client and its answer into a result callback
// through a parser of the answer's JSON object.

#include <string>

#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "sdk/core/Http/Http2.hpp"
#include "sdk/core/Results/Callbacks.hpp"
#include "sdk/core/Results/Codes.hpp"
#include "sdk/core/Utils/LogUtil.hpp"

namespace Zel {

class HttpResponseParser {
public:
    // True when the callback was called. The state and error come from `req`, the status
    // and body from `resp` (none: no answer came).
    template <class T>
    static bool Parse(const HttpOutcome& req, const HttpResponse* resp,
                      const OnParse<const ObjectMap*, T>& parser, const OnZelFinish<T>& callback) {
        if (!parser) {
            if (auto* log = Utils::LogUtil::I())
                log->Log("Fail parse HTTP response while convertor is null.");
            return false;
        }
        if (!callback) {
            if (auto* log = Utils::LogUtil::I())
                log->Log("Not need parse HTTP response while callback is null.");
            return false;
        }
        bool success = false;
        int code = Codes::CODE_FAIL;
        std::string message;
        std::optional<ObjectMap> json;
        switch (req.state) {
            case HttpRequestState::Finished: {
                static const HttpResponse kNone;
                const HttpResponse& answer = resp ? *resp : kNone;
                success = (answer.status >= 200 && answer.status <= 299) || answer.status == 304;
                code = success ? Codes::CODE_SUCCEED : Codes::CODE_FAIL;
                message = success ? "success" : answer.statusMessage;
                json = ReadObject(answer.body);
                break;
            }
            case HttpRequestState::Error:
                message =
                    "Request Finished with Error! " + (req.error.empty() ? "No Exception" : req.error + "\n");
                break;
            case HttpRequestState::Aborted:
                message = "Request Aborted!";
                break;
            case HttpRequestState::ConnectionTimedOut:
                code = Codes::CODE_TIMEOUT;
                message = "Connection Timed Out!";
                break;
            case HttpRequestState::TimedOut:
                code = Codes::CODE_TIMEOUT;
                message = "Processing the request Timed Out!";
                break;
            default:
                message = "Parse http2 unknown error!";
        }
        T data = parser(json ? &*json : nullptr);
        callback(success, code, message, std::move(data));
        return true;
    }

    // The body as a JSON object, or nothing (empty, not JSON, or no object).
    static std::optional<ObjectMap> ReadObject(const std::string& body);
};

}  // namespace Zel
