#pragma once
// The client of the maker's Android network library ("com.zel.network.ZELNetworkManager"):
// a request becomes one JSON description (url, method, paramsBytesBase64, headers) handed
// to the library on the main thread; its JSON answer becomes a ZelHttpResponse delivered to
// the caller's callback exactly once, on the main thread (through ZelThreadMgr's queue).
// On the way it adds the common headers and a request id, feeds the request statistics,
// and fails over to the service's next endpoint.
//
// Fail-over: FailOver's rule, one for both transports (sdk/core/Http/FailOver.hpp); no
// response, or HTTP code 0, is no answer. Each attempt starts from the caller's own
// headers, so a retried form request sends the same headers.
//
// A description that cannot be built (for example a header that the form sets too)
// answers the callback once with a failure; nothing is sent.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/Java/JavaBridge.hpp"
#include "sdk/core/Http/SDKCore.hpp"
#include "sdk/core/Http/ZelHttpRequest.hpp"
#include "sdk/core/Names/Names.hpp"
#include "sdk/core/Results/TextForm.hpp"

namespace Zel::Network::Http {

class ZelHttpResponse {
public:
    bool Succeed = false;
    int32_t HttpCode = 0;
    std::optional<std::string> Message;
    std::optional<std::vector<uint8_t>> Data;
    std::optional<ObjectMap> Headers;
    // Nothing went out (the library or the bridge refused the request first): another
    // endpoint would refuse it the same way, so no fail-over.
    bool NeverSent = false;

    // The body as UTF-8 text; nothing without a body or for an empty one.
    std::optional<std::string> GetDataAsText() const;
    const std::optional<ObjectMap>& GetHeaders() const { return Headers; }
    std::optional<std::map<std::string, std::vector<std::string>>> GetHeadersList() const;
};

using ZelHttpResponseCallBack = std::function<void(const std::shared_ptr<ZelHttpResponse>& response)>;
using HttpProgressChange =
    std::function<void(int64_t complete, int64_t length, const Engine::JavaValue& extra)>;

// "Any other value" as a parameter: sent as the ASCII bytes of its text form.
struct OtherParam {
    Object value;
};
using RequestParam = std::variant<std::monostate, SDKCore::TextTable, ObjectMap, std::vector<uint8_t>,
                                  std::string, std::shared_ptr<ZelHttpRequest>, OtherParam>;
// Headers as given by callers: absent, text to text, text to values, or another value
// (refused).
using RequestHeaders = std::variant<std::monostate, SDKCore::TextTable, ObjectMap, OtherParam>;

class ZelHttpManager {
public:
    static constexpr int32_t HttpCodeNone = 0;
    static constexpr int32_t HttpCodeSucceed = 200;
    static constexpr const char* HttpParamsBytesKey = "paramsBytesBase64";
    static constexpr const char* JavaClassName = "com.zel.network.ZELNetworkManager";

    static ZelHttpManager& Instance();

    // The request layer's entry: common headers, request id, fail-over on the service.
    bool ZelRequest(const std::string& url, ServerName serverName, SDKCore::Method method,
                    RequestHeaders headers, RequestParam param, ZelHttpResponseCallBack callback,
                    HttpProgressChange uploadProgress = {}, HttpProgressChange downloadProgress = {});
    // `serverName` only names the statistics record ("" = none).
    bool ZelRequest(const std::string& url, SDKCore::Method method, RequestHeaders headers,
                    RequestParam param, ZelHttpResponseCallBack callback, HttpProgressChange uploadProgress,
                    HttpProgressChange downloadProgress, const std::string& serverName);
    // Builds the description and schedules the send; no common headers, id or fail-over.
    bool Request(const std::string& url, SDKCore::Method method, ZelHttpRequest::HeaderTable headers,
                 RequestParam param, ZelHttpResponseCallBack callback, HttpProgressChange uploadProgress = {},
                 HttpProgressChange downloadProgress = {}, const std::string& serverName = {});

    // The library's answer text; nothing when it is no JSON object.
    static std::shared_ptr<ZelHttpResponse> ParseResponse(const std::string& responseDictText);
    // The description the bridge would hand to the library (headers gain the form's
    // Content-Type). Throws std::invalid_argument when a header is given twice.
    static std::string BuildDescription(const std::string& url, SDKCore::Method method,
                                        ZelHttpRequest::HeaderTable& headers, const RequestParam& param);
    // "ZELNetwork/" + the SDK's version + " (Android)".
    static std::string UserAgent();
    // Drops the Java network object (a new process).
    static void ResetForTests();

private:
    ZelHttpManager() = default;
    void Send(const std::string& url, SDKCore::Method method, const std::string& description,
              ZelHttpResponseCallBack callback, HttpProgressChange uploadProgress,
              HttpProgressChange downloadProgress, const std::string& serverName);
};

}  // namespace Zel::Network::Http
