#pragma once
// Turns one finished request of the HTTP client into a result callback through a parser
// of the answer's JSON object.

#include <string>

#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "sdk/core/Http/Http2.hpp"
#include "sdk/core/Results/Callbacks.hpp"
#include "sdk/core/Results/Codes.hpp"
#include "sdk/core/Utils/LogUtil.hpp"

namespace Zel {

class HttpResponseParser {
public:
    // True when the callback was called.
    template <class T>
    static bool Parse(const HttpOutcome& outcome, const OnParse<const ObjectMap*, T>& parser,
                      const OnZelFinish<T>& callback) {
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
        switch (outcome.state) {
            case HttpRequestState::Finished:
                success = (outcome.status >= 200 && outcome.status <= 299) || outcome.status == 304;
                code = success ? Codes::CODE_SUCCEED : Codes::CODE_FAIL;
                message = success ? "success" : outcome.statusMessage;
                json = ReadObject(outcome.body);
                break;
            case HttpRequestState::Error:
                message = "Request Finished with Error! " +
                          (outcome.error.empty() ? "No Exception" : outcome.error + "\n");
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
