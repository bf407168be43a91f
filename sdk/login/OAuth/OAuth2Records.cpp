#include "sdk/login/OAuth/OAuth2Records.hpp"

#include "sdk/login/OAuth/JsonHelper.hpp"

namespace Zel::OAuth::OAuth2 {

namespace Json = Utils::Json;

std::string ToText(AuthorizationCodeRequestErrorCode code) {
    return Json::EnumToText(kAuthorizationCodeRequestErrorTexts, code);
}
std::string ToText(AccessTokenRequestErrorCode code) {
    return Json::EnumToText(kAccessTokenRequestErrorTexts, code);
}

namespace {
// A read-only field still has to be there when a record is read.
void RequirePresent(const nlohmann::json& in, const char* name) { (void)Json::GetRequired(in, name); }
}  // namespace

nlohmann::ordered_json AuthorizationCodeRequest::ToJson() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["response_type"] = responseType;
    Json::PutRequired(out, "client_id", clientId);
    Json::PutOptional(out, "redirect_uri", redirectUri);
    Json::PutOptional(out, "scope", scope);
    Json::PutOptional(out, "state", state);
    return out;
}

AuthorizationCodeRequest AuthorizationCodeRequest::FromJson(const nlohmann::json& in) {
    RequirePresent(in, "response_type");
    AuthorizationCodeRequest r;
    r.clientId = Json::GetRequired(in, "client_id");
    r.redirectUri = Json::GetOptional(in, "redirect_uri");
    r.scope = Json::GetOptional(in, "scope");
    r.state = Json::GetOptional(in, "state");
    return r;
}

nlohmann::ordered_json AuthorizationCodeResponse::ToJson() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    Json::PutRequired(out, "code", code);
    Json::PutOptional(out, "state", state);
    return out;
}

AuthorizationCodeResponse AuthorizationCodeResponse::FromJson(const nlohmann::json& in) {
    AuthorizationCodeResponse r;
    r.code = Json::GetRequired(in, "code");
    r.state = Json::GetOptional(in, "state");
    return r;
}

nlohmann::ordered_json AuthorizationCodeRequestError::ToJson() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["error"] = ToText(code);
    Json::PutOptional(out, "error_description", description);
    Json::PutOptional(out, "error_uri", uri);
    Json::PutOptional(out, "state", state);
    return out;
}

AuthorizationCodeRequestError AuthorizationCodeRequestError::FromJson(const nlohmann::json& in) {
    AuthorizationCodeRequestError r;
    r.code = Json::EnumFromText<AuthorizationCodeRequestErrorCode>(kAuthorizationCodeRequestErrorTexts,
                                                                   Json::GetRequired(in, "error"), "error");
    r.description = Json::GetOptional(in, "error_description");
    r.uri = Json::GetOptional(in, "error_uri");
    r.state = Json::GetOptional(in, "state");
    return r;
}

nlohmann::ordered_json AccessTokenRequest::ToJson() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["grant_type"] = grantType;
    Json::PutRequired(out, "code", code);
    Json::PutRequired(out, "client_id", clientId);
    Json::PutOptional(out, "client_secret", clientSecret);
    Json::PutOptional(out, "redirect_uri", redirectUri);
    return out;
}

AccessTokenRequest AccessTokenRequest::FromJson(const nlohmann::json& in) {
    RequirePresent(in, "grant_type");
    AccessTokenRequest r;
    r.code = Json::GetRequired(in, "code");
    r.clientId = Json::GetRequired(in, "client_id");
    r.clientSecret = Json::GetOptional(in, "client_secret");
    r.redirectUri = Json::GetOptional(in, "redirect_uri");
    return r;
}

nlohmann::ordered_json RefreshTokenRequest::ToJson() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["grant_type"] = grantType;
    Json::PutRequired(out, "refresh_token", refreshToken);
    Json::PutOptional(out, "scope", scope);
    return out;
}

RefreshTokenRequest RefreshTokenRequest::FromJson(const nlohmann::json& in) {
    RequirePresent(in, "grant_type");
    RefreshTokenRequest r;
    r.refreshToken = Json::GetRequired(in, "refresh_token");
    r.scope = Json::GetOptional(in, "scope");
    return r;
}

std::optional<UtcTime> AccessTokenResponse::expiresAt() const {
    if (!issuedAt || !expiresIn) return std::nullopt;
    return *issuedAt + std::chrono::seconds(*expiresIn);
}

bool AccessTokenResponse::IsExpired() const {
    if (accessToken.empty()) return true;
    auto at = expiresAt();
    return !at || *at < std::chrono::system_clock::now();
}

std::pair<std::string, std::string> AccessTokenResponse::GetAuthenticationHeader() {
    if (tokenType == "bearer") tokenType = "Bearer";
    return {tokenType, accessToken};
}

nlohmann::ordered_json AccessTokenResponse::ToJson() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    Json::PutRequired(out, "access_token", accessToken);
    Json::PutOptional(out, "id_token", idToken);
    Json::PutOptional(out, "refresh_token", refreshToken);
    Json::PutRequired(out, "token_type", tokenType);
    if (expiresIn)
        out["expires_in"] = *expiresIn;
    else
        out["expires_in"] = nullptr;
    Json::PutOptional(out, "scope", scope);
    return out;
}

AccessTokenResponse AccessTokenResponse::FromJson(const nlohmann::json& in) {
    AccessTokenResponse r;
    r.accessToken = Json::GetRequired(in, "access_token");
    r.idToken = Json::GetOptional(in, "id_token");
    r.refreshToken = Json::GetOptional(in, "refresh_token");
    r.tokenType = Json::GetRequired(in, "token_type");
    r.expiresIn = Json::GetOptionalInt64(in, "expires_in");
    r.scope = Json::GetOptional(in, "scope");
    return r;
}

nlohmann::ordered_json AccessTokenRequestError::ToJson() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["error"] = ToText(code);
    Json::PutOptional(out, "error_description", description);
    Json::PutOptional(out, "error_uri", uri);
    return out;
}

AccessTokenRequestError AccessTokenRequestError::FromJson(const nlohmann::json& in) {
    AccessTokenRequestError r;
    r.code = Json::EnumFromText<AccessTokenRequestErrorCode>(kAccessTokenRequestErrorTexts,
                                                             Json::GetRequired(in, "error"), "error");
    r.description = Json::GetOptional(in, "error_description");
    r.uri = Json::GetOptional(in, "error_uri");
    return r;
}

AuthorizationCodeRequestException::AuthorizationCodeRequestException(AuthorizationCodeRequestError error)
    : OAuthException("Exception of type 'Zel.OAuth.OAuth2.AuthorizationCodeRequestException' was thrown."),
      m_error(std::move(error)) {}

namespace {
std::string DescriptionOf(const std::optional<AccessTokenRequestError>& error) {
    if (error && error->description) return *error->description;
    return "Exception of type 'Zel.OAuth.OAuth2.AccessTokenRequestException' was thrown.";
}
}  // namespace

AccessTokenRequestException::AccessTokenRequestException(std::optional<AccessTokenRequestError> error,
                                                         std::optional<int> statusCode)
    : OAuthException(DescriptionOf(error)), m_error(std::move(error)), m_statusCode(statusCode) {}

}  // namespace Zel::OAuth::OAuth2
