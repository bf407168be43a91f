#include "sdk/login/OAuth/AuthorizationCodeFlow.hpp"

#include <atomic>
#include <span>

#include "engine/MainThread.hpp"
#include "engine/Text/Base64.hpp"
#include "sdk/core/Http/SDKCore.hpp"
#include "sdk/login/OAuth/PortHelper.hpp"
#include "sdk/login/OAuth/UrlBuilder.hpp"

namespace Zel::OAuth::OAuth2 {

using Utils::JsonHelper;
using Utils::ParameterMap;

namespace {
std::atomic<int> g_port{0};
}  // namespace

nlohmann::ordered_json AuthorizationCodeFlow::Configuration::ToJson() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    Utils::Json::PutRequired(out, "client_id", clientId);
    Utils::Json::PutOptional(out, "client_secret", clientSecret);
    Utils::Json::PutOptional(out, "scope", scope);
    Utils::Json::PutOptional(out, "redirect_uri", redirectUri);
    return out;
}

AuthorizationCodeFlow::Configuration AuthorizationCodeFlow::Configuration::FromJson(
    const nlohmann::json& in) {
    Configuration c;
    c.clientId = Utils::Json::GetRequired(in, "client_id");
    c.clientSecret = Utils::Json::GetOptional(in, "client_secret");
    c.scope = Utils::Json::GetOptional(in, "scope");
    c.redirectUri = Utils::Json::GetOptional(in, "redirect_uri");
    return c;
}

AuthorizationCodeFlow::AuthorizationCodeFlow(Configuration configuration)
    : m_configuration(std::move(configuration)) {}

AuthorizationCodeFlow::~AuthorizationCodeFlow() = default;

void AuthorizationCodeFlow::Dispose() { m_httpClient.Dispose(); }

int AuthorizationCodeFlow::port() { return g_port.load(); }

void AuthorizationCodeFlow::RandomPort() { g_port.store(Utils::PortHelper::GetRandomAvailablePort()); }

std::string AuthorizationCodeFlow::GetAuthorizationUrl() {
    QVN_ASSERT_MAIN_THREAD();
    int expected = 0;
    if (g_port.load() == 0) {
        int drawn = Utils::PortHelper::GetRandomAvailablePort();
        g_port.compare_exchange_strong(expected, drawn);
    }
    m_state = Zel::SDKCore::NewGuid() + "_" + std::to_string(g_port.load());
    auto parameters = GetAuthorizationUrlParameters();
    return Utils::UrlBuilder::New(authorizationUrl()).SetQueryParameters(parameters).ToString();
}

ParameterMap AuthorizationCodeFlow::GetAuthorizationUrlParameters() {
    AuthorizationCodeRequest request;
    request.clientId = m_configuration.clientId;
    request.redirectUri = m_configuration.redirectUri;
    request.scope = m_configuration.scope;
    request.state = m_state;
    return JsonHelper::ToDictionary(request);
}

ParameterMap AuthorizationCodeFlow::GetAccessTokenParameters(const std::string& code) {
    AccessTokenRequest request;
    request.code = code;
    request.clientId = m_configuration.clientId;
    request.clientSecret = m_configuration.clientSecret;
    request.redirectUri = m_configuration.redirectUri;
    return JsonHelper::ToDictionary(request);
}

Engine::Task<AccessTokenResponse> AuthorizationCodeFlow::ExchangeCodeForAccessTokenAsync(
    std::string redirectUrl, Engine::CancellationToken cancellation) {
    QVN_ASSERT_MAIN_THREAD();
    auto query = Utils::UrlBuilder::ParseQueryOf(redirectUrl);
    std::optional<AuthorizationCodeRequestError> error;
    if (JsonHelper::TryGetFromNameValueCollection(query, error))
        throw AuthorizationCodeRequestException(*error);
    std::optional<AuthorizationCodeResponse> answer;
    if (!JsonHelper::TryGetFromNameValueCollection(query, answer))
        throw OAuthException("Authorization code could not get.");
    // Without a state of our own there is nothing to match: refuse rather than accept any.
    std::string returned = answer->state.value_or("");
    if (m_state.empty() || m_state != returned) throw SecurityException("Invalid state got: " + returned);
    auto parameters = GetAccessTokenParameters(answer->code);
    auto response = co_await RequestTokenAsync(std::move(parameters), cancellation);
    m_accessTokenResponse = response;
    co_return response;
}

Engine::Task<AccessTokenResponse> AuthorizationCodeFlow::RequestTokenAsync(
    ParameterMap parameters, Engine::CancellationToken cancellation) {
    std::string credentials = m_configuration.clientId + ":" + m_configuration.clientSecret.value_or("");
    auto bytes =
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(credentials.data()), credentials.size());
    HttpClient::Headers headers{{"Accept", "application/json"},
                                {"Authorization", "Basic " + Engine::Base64::Encode(bytes)}};
    auto answer = co_await m_httpClient.SendAsync("POST", accessTokenUrl(), std::move(headers),
                                                  std::move(parameters), cancellation);
    if (answer.IsSuccessStatusCode()) {
        auto response = AccessTokenResponse::FromJson(Utils::Json::Parse(answer.body));
        response.issuedAt = std::chrono::system_clock::now();
        co_return response;
    }
    std::optional<AccessTokenRequestError> error;
    try {
        error = AccessTokenRequestError::FromJson(Utils::Json::Parse(answer.body));
    } catch (const Utils::JsonException&) {
        error.reset();
    }
    throw AccessTokenRequestException(std::move(error), answer.status);
}

Engine::Task<AccessTokenResponse> AuthorizationCodeFlow::RefreshTokenAsync(
    Engine::CancellationToken cancellation) {
    if (!m_accessTokenResponse)
        throw AccessTokenRequestException(
            AccessTokenRequestError{
                AccessTokenRequestErrorCode::InvalidGrant, "Authentication required.", {}},
            std::nullopt);
    co_return co_await RefreshTokenAsync(m_accessTokenResponse->refreshToken.value_or(""), cancellation);
}

Engine::Task<AccessTokenResponse> AuthorizationCodeFlow::RefreshTokenAsync(
    std::string refreshToken, Engine::CancellationToken cancellation) {
    if (refreshToken.empty())
        throw AccessTokenRequestException(
            AccessTokenRequestError{
                AccessTokenRequestErrorCode::InvalidGrant, "Refresh token does not exist.", {}},
            std::nullopt);
    RefreshTokenRequest request;
    request.refreshToken = refreshToken;
    request.scope = m_configuration.scope;
    auto response = co_await RequestTokenAsync(JsonHelper::ToDictionary(request), cancellation);
    if (!response.HasRefreshToken()) response.refreshToken = refreshToken;
    m_accessTokenResponse = response;
    co_return response;
}

Engine::Task<AccessTokenResponse> AuthorizationCodeFlow::GetOrRefreshTokenAsync(
    Engine::CancellationToken cancellation) {
    if (m_accessTokenResponse && !m_accessTokenResponse->IsExpired()) co_return *m_accessTokenResponse;
    co_return co_await RefreshTokenAsync(cancellation);
}

bool AuthorizationCodeFlow::ShouldRequestAuthorizationCode() const {
    return !m_accessTokenResponse || !m_accessTokenResponse->HasRefreshToken();
}

bool AuthorizationCodeFlow::ShouldRefreshToken() const {
    return AccessTokenResponseExtensions::IsNullOrExpired(m_accessTokenResponse);
}

}  // namespace Zel::OAuth::OAuth2
