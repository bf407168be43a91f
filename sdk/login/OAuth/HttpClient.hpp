#pragma once
// The plain HTTP client a sign-in flow owns: single requests with default headers, form
// bodies and cancellation, over the engine's HTTP client. Answers of every status come back;
// only transport failures throw.

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/Cancellation.hpp"
#include "engine/Task.hpp"
#include "sdk/login/OAuth/JsonHelper.hpp"

namespace Zel::OAuth::OAuth2 {

// No answer arrived (refused, reset, TLS failure, time-out of the transfer).
class HttpRequestException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct HttpAnswer {
    int status = 0;
    std::string body;
    bool IsSuccessStatusCode() const { return status >= 200 && status < 300; }
};

class HttpClient {
public:
    using Headers = std::vector<std::pair<std::string, std::string>>;

    HttpClient();
    // Sent with every request; a request's own header of the same name wins.
    Headers& DefaultRequestHeaders() { return m_defaultHeaders; }
    // Whole-request limit in seconds (100 unless set).
    void SetTimeoutSeconds(int seconds) { m_timeoutSeconds = seconds; }
    // "" = the engine's default CA file.
    void SetCaFile(std::string path) { m_caFile = std::move(path); }

    // Sends the request; a form, when given, is the URL-encoded body. Throws
    // HttpRequestException without an answer, OperationCanceledException when the token fired,
    // std::logic_error once disposed.
    Engine::Task<HttpAnswer> SendAsync(std::string method, std::string url, Headers headers,
                                       std::optional<Utils::ParameterMap> form,
                                       Engine::CancellationToken token);

    void Dispose() { m_disposed = true; }
    bool IsDisposed() const { return m_disposed; }

private:
    Headers m_defaultHeaders;
    int m_timeoutSeconds = 100;
    std::string m_caFile;
    bool m_disposed = false;
};

}  // namespace Zel::OAuth::OAuth2
