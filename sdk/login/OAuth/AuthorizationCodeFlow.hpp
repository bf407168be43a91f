#pragma once
// The client side of the OAuth 2.0 authorization-code grant: one flow object per provider
// builds the authorization URL (with a state that carries the loopback port), checks the
// redirect the browser brings back, exchanges the code at the token endpoint with HTTP Basic
// client credentials, refreshes, and keeps the latest token answer.
//
// Rules:
// - The state is a GUID from the system's secure random source, "_" and the loopback port.
//   A redirect is accepted only with the state of the latest authorization URL: a flow that
//   never built one refuses every redirect.
// - The loopback port is one value for the whole process, shared by every flow; it is drawn
//   on the first authorization URL and again only by RandomPort().
// - Failures are exceptions: AuthorizationCodeRequestException (the provider refused, with its
//   error record), SecurityException (state mismatch), AccessTokenRequestException (the token
//   endpoint refused), the JSON reader's and writer's exceptions, and HttpRequestException or
//   OperationCanceledException from the transport. A failed exchange or refresh leaves the
//   stored answer as it was.
// - Codes, tokens, secrets and verifiers are never logged.
// - One sign-in at a time per flow, on the main thread; the flow must outlive its tasks.

#include <memory>
#include <optional>
#include <string>

#include "engine/Cancellation.hpp"
#include "engine/Task.hpp"
#include "sdk/login/OAuth/HttpClient.hpp"
#include "sdk/login/OAuth/JsonHelper.hpp"
#include "sdk/login/OAuth/OAuth2Records.hpp"

namespace Zel::OAuth::OAuth2 {

class AuthorizationCodeFlow {
public:
    struct Configuration {
        std::string clientId;  // "client_id", required
        std::optional<std::string> clientSecret;
        std::optional<std::string> scope;  // space-separated, sent as it stands
        std::optional<std::string> redirectUri;

        nlohmann::ordered_json ToJson() const;
        static Configuration FromJson(const nlohmann::json& in);
    };

    explicit AuthorizationCodeFlow(Configuration configuration);
    virtual ~AuthorizationCodeFlow();
    AuthorizationCodeFlow(const AuthorizationCodeFlow&) = delete;
    AuthorizationCodeFlow& operator=(const AuthorizationCodeFlow&) = delete;

    virtual void Dispose();
    virtual std::string authorizationUrl() const = 0;
    virtual std::string accessTokenUrl() const = 0;

    // The URL to open in the browser; sets state (and draws the port when it is 0).
    std::string GetAuthorizationUrl();
    // Draws a new process-wide port.
    static void RandomPort();

    // Checks the redirect's query and exchanges its code for tokens.
    virtual Engine::Task<AccessTokenResponse> ExchangeCodeForAccessTokenAsync(
        std::string redirectUrl, Engine::CancellationToken cancellation);
    Engine::Task<AccessTokenResponse> GetOrRefreshTokenAsync(Engine::CancellationToken cancellation);
    Engine::Task<AccessTokenResponse> RefreshTokenAsync(Engine::CancellationToken cancellation);
    Engine::Task<AccessTokenResponse> RefreshTokenAsync(std::string refreshToken,
                                                        Engine::CancellationToken cancellation);

    bool ShouldRequestAuthorizationCode() const;
    bool ShouldRefreshToken() const;

    const std::string& state() const { return m_state; }
    static int port();
    const Configuration& configuration() const { return m_configuration; }
    const std::optional<AccessTokenResponse>& accessTokenResponse() const { return m_accessTokenResponse; }
    // The stored answer, for GetAuthenticationHeader's rewrite of the token type.
    std::optional<AccessTokenResponse>& accessTokenResponse() { return m_accessTokenResponse; }
    HttpClient& httpClient() { return m_httpClient; }

protected:
    virtual Utils::ParameterMap GetAuthorizationUrlParameters();
    virtual Utils::ParameterMap GetAccessTokenParameters(const std::string& code);
    // A POST of the form to the token endpoint; the parsed answer with issuedAt set.
    Engine::Task<AccessTokenResponse> RequestTokenAsync(Utils::ParameterMap parameters,
                                                        Engine::CancellationToken cancellation);

private:
    Configuration m_configuration;
    std::string m_state;
    std::optional<AccessTokenResponse> m_accessTokenResponse;
    HttpClient m_httpClient;
};

}  // namespace Zel::OAuth::OAuth2
