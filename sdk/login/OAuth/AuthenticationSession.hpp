#pragma once
// One browser sign-in from the authorization URL to tokens: the flow builds the URL, the
// browser brings back the redirect within the login time-out, the flow exchanges the code.
// Cancellation, time-out and browser failures become AuthenticationException; a failed
// browser or a port that cannot be listened on draws a new loopback port for the next try.

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "sdk/login/OAuth/AuthorizationCodeFlow.hpp"
#include "sdk/login/OAuth/IBrowser.hpp"
#include "sdk/login/OAuth/IUserInfo.hpp"

namespace Zel::OAuth::OAuth2 {

enum class AuthenticationError : int { Other = 0, Cancelled = 1, Timeout = 2 };

class AuthenticationException : public OAuthException {
public:
    explicit AuthenticationException(AuthenticationError error)
        : OAuthException("Exception of type 'Zel.OAuth.OAuth2.AuthenticationException' was thrown."),
          m_error(error) {}
    AuthenticationException(AuthenticationError error, const std::string& message,
                            std::exception_ptr inner = nullptr)
        : OAuthException(message, std::move(inner)), m_error(error) {}
    AuthenticationError error() const { return m_error; }

private:
    AuthenticationError m_error;
};

class AuthenticationSession {
public:
    AuthenticationSession(std::shared_ptr<AuthorizationCodeFlow> client,
                          std::shared_ptr<Browser::IBrowser> browser, std::string urlScheme);

    std::chrono::milliseconds loginTimeout() const { return m_loginTimeout; }
    void setLoginTimeout(std::chrono::milliseconds timeout) { m_loginTimeout = timeout; }

    Engine::Task<AccessTokenResponse> AuthenticateAsync(Engine::CancellationToken cancellation);
    Engine::Task<AccessTokenResponse> GetOrRefreshTokenAsync(Engine::CancellationToken cancellation);
    Engine::Task<AccessTokenResponse> RefreshTokenAsync(Engine::CancellationToken cancellation);
    Engine::Task<AccessTokenResponse> RefreshTokenAsync(std::string refreshToken,
                                                        Engine::CancellationToken cancellation);
    // The authorization header of GetOrRefreshTokenAsync's answer.
    Engine::Task<std::pair<std::string, std::string>> GetAuthenticationHeaderAsync();
    // None, without a request, when the flow reads no user information.
    Engine::Task<std::shared_ptr<IUserInfo>> GetUserInfoAsync(Engine::CancellationToken cancellation);

    bool ShouldAuthenticate() const { return m_client->ShouldRequestAuthorizationCode(); }
    bool SupportsUserInfo() const { return dynamic_cast<IUserInfoProvider*>(m_client.get()) != nullptr; }
    void Dispose() { m_client->Dispose(); }

    const std::shared_ptr<AuthorizationCodeFlow>& client() const { return m_client; }

private:
    std::shared_ptr<AuthorizationCodeFlow> m_client;
    std::shared_ptr<Browser::IBrowser> m_browser;
    std::string m_urlScheme;
    std::chrono::milliseconds m_loginTimeout{std::chrono::minutes(10)};
};

}  // namespace Zel::OAuth::OAuth2
