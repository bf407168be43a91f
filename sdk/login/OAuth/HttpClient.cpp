#include "sdk/login/OAuth/HttpClient.hpp"

#include "engine/Http/HttpRequest.hpp"
#include "engine/Text/StringCompare.hpp"
#include "sdk/core/Http/SdkRequests.hpp"

namespace Zel::OAuth::OAuth2 {

HttpClient::HttpClient() { m_defaultHeaders.emplace_back("Cache-Control", "no-cache, no-store"); }

Engine::Task<HttpAnswer> HttpClient::SendAsync(std::string method, std::string url, Headers headers,
                                               std::optional<Utils::ParameterMap> form,
                                               Engine::CancellationToken token) {
    if (m_disposed) throw std::logic_error("The HTTP client has been disposed");
    token.ThrowIfCancellationRequested();
    // The SDK's request settings first; the client's own time-out and CA file then win.
    auto request = SdkRequests::Create(method, url);
    for (const auto& [name, value] : m_defaultHeaders) {
        bool own = false;
        for (const auto& h : headers)
            if (Engine::EqualsOrdinalIgnoreCase(h.first, name)) own = true;
        if (!own) request->SetRequestHeader(name, value);
    }
    for (const auto& [name, value] : headers)
        if (request->SetRequestHeader(name, value) != Engine::Http::SettingResult::Applied)
            throw std::invalid_argument("Bad request header: " + name);
    if (form) {
        request->SetRequestHeader("Content-Type", "application/x-www-form-urlencoded");
        // An empty form still goes as a form.
        if (form->Size() == 0) request->SetRawBody({});
        for (const auto& [name, value] : form->Items()) request->AddField(name, value);
    }
    request->SetTimeout(m_timeoutSeconds);
    if (!m_caFile.empty()) request->SetCaFile(m_caFile);
    request->Send();
    {
        auto registration = token.Register([request] { request->Abort(); });
        co_await request->WaitAsync();
    }
    token.ThrowIfCancellationRequested();
    // The client's own time-out reads as a cancellation, as the awaiting code expects of it.
    if (request->State() == Engine::Http::RequestState::TimedOut)
        throw Engine::OperationCanceledException("The request was canceled due to the client's time-out.");
    if (request->ResponseCode() == 0 || request->GetResult() == Engine::Http::Result::ConnectionError ||
        request->GetResult() == Engine::Http::Result::DataProcessingError ||
        request->GetResult() == Engine::Http::Result::Aborted)
        throw HttpRequestException("An error occurred while sending the request: " + request->Error());
    co_return HttpAnswer{static_cast<int>(request->ResponseCode()), request->Text()};
}

}  // namespace Zel::OAuth::OAuth2
