#pragma once
// The request, answer and error records of the authorization-code grant, with their JSON
// (and parameter) names, and the exceptions that carry a provider's error record.

#include <array>
#include <chrono>
#include <cstdint>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace Zel::OAuth::OAuth2 {

enum class AuthorizationCodeRequestErrorCode : int {
    InvalidRequest = 0,
    UnauthorizedClient = 1,
    AccessDenied = 2,
    UnsupportedResponseType = 3,
    InvalidScope = 4,
    ServerError = 5,
    TemporarilyUnavailable = 6,
};
inline constexpr std::array<std::string_view, 7> kAuthorizationCodeRequestErrorTexts{
    "invalid_request", "unauthorized_client", "access_denied",          "unsupported_response_type",
    "invalid_scope",   "server_error",        "temporarily_unavailable"};

enum class AccessTokenRequestErrorCode : int {
    InvalidRequest = 0,
    InvalidClient = 1,
    InvalidGrant = 2,
    UnauthorizedClient = 3,
    UnsupportedGrantType = 4,
    InvalidScope = 5,
};
inline constexpr std::array<std::string_view, 6> kAccessTokenRequestErrorTexts{
    "invalid_request",     "invalid_client",         "invalid_grant",
    "unauthorized_client", "unsupported_grant_type", "invalid_scope"};

std::string ToText(AuthorizationCodeRequestErrorCode code);
std::string ToText(AccessTokenRequestErrorCode code);

using UtcTime = std::chrono::system_clock::time_point;

// The query of the authorization URL.
struct AuthorizationCodeRequest {
    static constexpr const char* responseType = "code";
    std::string clientId;  // required
    std::optional<std::string> redirectUri;
    std::optional<std::string> scope;
    std::optional<std::string> state;

    nlohmann::ordered_json ToJson() const;
    static AuthorizationCodeRequest FromJson(const nlohmann::json& in);
};

// The redirect's query on success.
struct AuthorizationCodeResponse {
    std::string code;  // required
    std::optional<std::string> state;

    nlohmann::ordered_json ToJson() const;
    static AuthorizationCodeResponse FromJson(const nlohmann::json& in);
};

// The redirect's query on failure.
struct AuthorizationCodeRequestError {
    AuthorizationCodeRequestErrorCode code =
        AuthorizationCodeRequestErrorCode::InvalidRequest;  // "error", required
    std::optional<std::string> description;
    std::optional<std::string> uri;
    std::optional<std::string> state;

    nlohmann::ordered_json ToJson() const;
    static AuthorizationCodeRequestError FromJson(const nlohmann::json& in);
};

// The form of the code exchange.
struct AccessTokenRequest {
    static constexpr const char* grantType = "authorization_code";
    std::string code;      // required
    std::string clientId;  // required
    std::optional<std::string> clientSecret;
    std::optional<std::string> redirectUri;

    nlohmann::ordered_json ToJson() const;
    static AccessTokenRequest FromJson(const nlohmann::json& in);
};

// The form of a refresh.
struct RefreshTokenRequest {
    static constexpr const char* grantType = "refresh_token";
    std::string refreshToken;  // required
    std::optional<std::string> scope;

    nlohmann::ordered_json ToJson() const;
    static RefreshTokenRequest FromJson(const nlohmann::json& in);
};

// The token endpoint's answer.
struct AccessTokenResponse {
    std::string accessToken;  // required
    std::optional<std::string> idToken;
    std::optional<std::string> refreshToken;
    std::string tokenType;  // required
    std::optional<int64_t> expiresIn;
    std::optional<std::string> scope;
    std::optional<UtcTime> issuedAt;  // set by the client, not in the JSON

    // issuedAt + expiresIn when both are known.
    std::optional<UtcTime> expiresAt() const;
    // Empty access token, no known expiry, or the expiry has passed.
    bool IsExpired() const;
    bool HasRefreshToken() const { return refreshToken && !refreshToken->empty(); }
    // (scheme, parameter) of an "Authorization" header; a token type of exactly "bearer" is
    // rewritten to "Bearer" in this record first.
    std::pair<std::string, std::string> GetAuthenticationHeader();

    nlohmann::ordered_json ToJson() const;
    static AccessTokenResponse FromJson(const nlohmann::json& in);
};

struct AccessTokenResponseExtensions {
    static bool IsNullOrExpired(const std::optional<AccessTokenResponse>& response) {
        return !response || response->IsExpired();
    }
};

// The JSON body of a failed token call.
struct AccessTokenRequestError {
    AccessTokenRequestErrorCode code = AccessTokenRequestErrorCode::InvalidRequest;  // "error", required
    std::optional<std::string> description;
    std::optional<std::string> uri;

    nlohmann::ordered_json ToJson() const;
    static AccessTokenRequestError FromJson(const nlohmann::json& in);
};

// Base of the sign-in's failures: a message and, when one caused it, the inner failure.
class OAuthException : public std::runtime_error {
public:
    explicit OAuthException(const std::string& message, std::exception_ptr inner = nullptr)
        : std::runtime_error(message), m_inner(std::move(inner)) {}
    std::exception_ptr InnerException() const { return m_inner; }

private:
    std::exception_ptr m_inner;
};

// The returned state is not the one this client sent.
class SecurityException : public OAuthException {
public:
    using OAuthException::OAuthException;
};

class AuthorizationCodeRequestException : public OAuthException {
public:
    explicit AuthorizationCodeRequestException(AuthorizationCodeRequestError error);
    AuthorizationCodeRequestException(AuthorizationCodeRequestError error, const std::string& message,
                                      std::exception_ptr inner = nullptr)
        : OAuthException(message, std::move(inner)), m_error(std::move(error)) {}
    const AuthorizationCodeRequestError& error() const { return m_error; }

private:
    AuthorizationCodeRequestError m_error;
};

class AccessTokenRequestException : public OAuthException {
public:
    // The message is the error's description (a default text without one).
    AccessTokenRequestException(std::optional<AccessTokenRequestError> error, std::optional<int> statusCode);
    AccessTokenRequestException(std::optional<AccessTokenRequestError> error, std::optional<int> statusCode,
                                const std::string& message, std::exception_ptr inner = nullptr)
        : OAuthException(message, std::move(inner)), m_error(std::move(error)), m_statusCode(statusCode) {}
    const std::optional<AccessTokenRequestError>& error() const { return m_error; }
    std::optional<int> statusCode() const { return m_statusCode; }

private:
    std::optional<AccessTokenRequestError> m_error;
    std::optional<int> m_statusCode;
};

}  // namespace Zel::OAuth::OAuth2
