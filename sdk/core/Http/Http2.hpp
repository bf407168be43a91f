#pragma once
// The SDK's wrapper over the engine's HTTP client for its own GET and POST requests: refuses a URL
// repeated within 100 ms, adds the global headers, applies the SDK's time-outs and CA
// file, fails over to the service's next endpoint, and reports (success, message, content)
// once, on the main thread.
//
// Fail-over: FailOver's rule (sdk/core/Http/FailOver.hpp). No answer came when the request
// ended refused, on a TLS failure, a time-out, or closed before the status line; every
// other answer goes to the caller at once.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/Http/HttpRequest.hpp"
#include "sdk/core/Names/Names.hpp"

namespace Zel {

// What a finished request of the HTTP client looked like, for the reports.
enum class HttpRequestState { Processing, Finished, Error, Aborted, ConnectionTimedOut, TimedOut };

struct HttpOutcome {
    HttpRequestState state = HttpRequestState::Processing;
    int status = 0;
    std::string statusMessage;
    std::string body;
    std::string error;
    bool neverSent = false;  // the HTTP client refused it before a byte went out

    static HttpOutcome From(const Engine::Http::Request& request);
    // Whether another endpoint may be tried (see the rule above).
    bool MayFailOver() const;
};

// The standard reason phrase of a status ("Not Found"), "" for an unknown one.
std::string ReasonPhrase(int status);

class Http2 {
public:
    using RequestCallBack =
        std::function<void(bool success, const std::string& message, const std::string& content)>;
    using DownloadDataCallBack =
        std::function<void(bool success, const std::string& message, const std::vector<uint8_t>& data)>;
    using Headers = std::map<std::string, std::string>;
    using Fields = std::vector<std::pair<std::string, std::string>>;
    // Byte counts, called on the network thread as they change.
    using UploadProgress = std::function<void(int64_t uploaded, int64_t length)>;
    using DownloadProgress = std::function<void(int64_t downloaded, int64_t length)>;
    // One received fragment of a 2xx body (network thread); a streamed body is consumed,
    // so the content reported at the end is empty.
    using DownloadStreaming =
        std::function<void(std::span<const uint8_t> dataFragment, int dataFragmentLength)>;

    // The request sent, or nullptr when refused (the refusal was reported).
    static std::shared_ptr<Engine::Http::Request> Get(const std::string& url, ServerName serverName,
                                                      RequestCallBack callBack, const Headers& headers = {});
    static std::shared_ptr<Engine::Http::Request> Get(const std::string& url, ServerName serverName,
                                                      RequestCallBack callBack,
                                                      DownloadProgress downloadProgress,
                                                      DownloadStreaming downloadStreaming,
                                                      const Headers& headers);
    // Form fields, sent URL-encoded; fields with a blank name are left out.
    static std::shared_ptr<Engine::Http::Request> Post(const std::string& url, ServerName serverName,
                                                       const Fields& param, RequestCallBack callBack);
    static std::shared_ptr<Engine::Http::Request> Post(const std::string& url, ServerName serverName,
                                                       const std::string& rawData, RequestCallBack callBack,
                                                       const Headers& headers = {});
    static std::shared_ptr<Engine::Http::Request> Post(const std::string& url, ServerName serverName,
                                                       std::vector<uint8_t> rawData, RequestCallBack callBack,
                                                       const Headers& headers = {},
                                                       UploadProgress uploadProgress = {});
    // A GET without throttle or fail-over that answers the body bytes: (true, "Request
    // success", body) for 2xx and 304, (false, the body as text, nothing) for another status.
    static std::shared_ptr<Engine::Http::Request> GetWithDownloadData(
        const std::string& url, DownloadDataCallBack callBack, const Headers& headers = {},
        DownloadProgress downloadProgress = {}, DownloadStreaming downloadStreaming = {});
    // Adds "udid" (when the source answers a non-blank text), "Bundle-Id" and "Device-Id",
    // each only when `sent` lacks it.
    static void InflateGlobalHeaders(Engine::Http::Request& request, Headers& sent);
    // The one writer of the SDK's common headers: "udid", "Bundle-Id" and "Device-Id", in that
    // order, each handed to `add` (which keeps a header the caller set). The request factory
    // leaves a blank udid out; the native bridge sends it as it is.
    enum class BlankUdid { LeftOut, Sent };
    static void AddCommonHeaders(const std::function<void(const std::string&, const std::string&)>& add,
                                 BlankUdid blankUdid);
    // Where the "udid" header comes from: the login parameters of the current platform,
    // bound by the login layer. None = no "udid" header.
    static void SetUdidSource(std::function<std::string()> source);
    // The source's current "udid" ("" without a source).
    static std::string CurrentUdid();
    // Any method: fields go as the form of methods other than GET; headers set as given.
    // The request sent, or nullptr when refused (reported).
    static std::shared_ptr<Engine::Http::Request> CreateRequest(const std::string& url, ServerName serverName,
                                                                const std::string& method,
                                                                RequestCallBack callBack, Fields param,
                                                                Headers headers);
    // Whether a report of Get, Post or CreateRequest carried content (the body, or the empty
    // text of an exception): false for a refused request and for one that ended without an
    // answer (error, abort, time-outs), which report nothing as content.
    static bool BroughtContent(bool success, const std::string& message);
    // Aborts every unfinished request of that service, fail-overs included; each reports
    // "Request Aborted!" and tries no further endpoint.
    static void AbortRequests(ServerName serverName);
    // Forgets the throttle table (a new process, for tests).
    static void ResetThrottleForTests();

private:
    // What a fail-over needs to send the same request to the next endpoint.
    struct Remembered {
        std::string url;
        ServerName serverName;
        std::string method;
        RequestCallBack callBack;
        Fields fields;
        std::optional<std::vector<uint8_t>> rawData;
        Headers headers;
        DownloadProgress downloadProgress;
        DownloadStreaming downloadStreaming;
        UploadProgress uploadProgress;
    };
    static void AttachProgress(Engine::Http::Request& request, const DownloadProgress& downloadProgress,
                               const DownloadStreaming& downloadStreaming,
                               const UploadProgress& uploadProgress);
    static std::shared_ptr<Engine::Http::Request> CreateRequest(Remembered what);
};

}  // namespace Zel
