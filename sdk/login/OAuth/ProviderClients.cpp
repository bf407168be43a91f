#include "sdk/login/OAuth/ProviderClients.hpp"

#include <stdexcept>

#include "engine/Text/StringCompare.hpp"
#include "sdk/core/Names/Names.hpp"
#include "sdk/login/OAuth/UrlBuilder.hpp"

namespace Zel::OAuth::Clients {

namespace Json = Utils::Json;

std::string RelayRedirectUri() {
    std::string base = Zel::Names::SharedInstance().GetServerUrl(Zel::ServerName::Auth);
    return base.empty() ? std::string() : base + kRelayPath;
}

std::string CheckedHost(const std::string& host, const char* setting) {
    auto bad = [&](const std::string& why) {
        return std::invalid_argument(std::string("Bad host setting '") + setting + "': " + why);
    };
    bool https = Engine::StartsWithOrdinalIgnoreCase(host, "https://");
    bool http = Engine::StartsWithOrdinalIgnoreCase(host, "http://");
    if (!https && !http) throw bad("not an http or https address");
    if (!host.empty() && host.back() == '/') throw bad("ends with '/'");
    std::string rest = host.substr(https ? 8 : 7);
    if (rest.empty() || rest.find_first_of("?#") != std::string::npos) throw bad("no host, or a query");
    if (http) {
        std::string authority = rest.substr(0, rest.find('/'));
        std::string name = authority.substr(0, authority.rfind(':'));
        if (name != "127.0.0.1" && name != "localhost" && name != "[::1]")
            throw bad("http is for loopback hosts only");
    }
    return host;
}

namespace {
template <class Info, class Flow>
Engine::Task<std::shared_ptr<IUserInfo>> ReadUserInfo(Flow& flow, std::string url,
                                                      Engine::CancellationToken cancellation) {
    auto& stored = flow.accessTokenResponse();
    if (!stored)
        throw OAuth2::AccessTokenRequestException(
            OAuth2::AccessTokenRequestError{
                OAuth2::AccessTokenRequestErrorCode::InvalidGrant, "Authentication required.", {}},
            std::nullopt);
    // The stored answer goes as it is, expired or not: no refresh here.
    auto header = stored->GetAuthenticationHeader();
    co_return co_await Utils::UserInfoParser::GetUserInfoAsync<Info>(
        flow.httpClient(), std::move(url), std::move(header), std::move(cancellation));
}
}  // namespace

std::optional<std::string> FacebookUserInfo::name() const {
    return firstName.value_or("") + " " + lastName.value_or("");
}

std::optional<std::string> FacebookUserInfo::picture() const {
    if (!pictureData) return std::nullopt;
    return pictureData->url;
}

FacebookUserInfo FacebookUserInfo::FromJson(const nlohmann::json& in) {
    FacebookUserInfo r;
    r.idValue = Json::GetRequired(in, "id");
    r.firstName = Json::GetOptional(in, "first_name");
    r.lastName = Json::GetOptional(in, "last_name");
    r.emailValue = Json::GetOptional(in, "email");
    if (const auto* picture = Json::GetObject(in, "picture"))
        r.pictureData = PictureData{Json::GetRequired(*picture, "url")};
    return r;
}

GoogleUserInfo GoogleUserInfo::FromJson(const nlohmann::json& in) {
    GoogleUserInfo r;
    r.idValue = Json::GetRequired(in, "id");
    r.nameValue = Json::GetOptional(in, "name");
    r.givenName = Json::GetOptional(in, "given_name");
    r.familyName = Json::GetOptional(in, "family_name");
    r.emailValue = Json::GetOptional(in, "email");
    r.pictureValue = Json::GetOptional(in, "picture");
    return r;
}

GitHubUserInfo GitHubUserInfo::FromJson(const nlohmann::json& in) {
    GitHubUserInfo r;
    r.idValue = Json::GetRequired(in, "id");
    r.nameValue = Json::GetOptional(in, "name");
    r.emailValue = Json::GetOptional(in, "email");
    r.avatarUrl = Json::GetOptional(in, "avatar_url");
    return r;
}

FacebookAuth::FacebookAuth(Configuration configuration, Hosts hosts)
    : AuthorizationCodeFlow(std::move(configuration)), m_hosts(std::move(hosts)) {
    CheckedHost(m_hosts.web, "facebook web");
    CheckedHost(m_hosts.graph, "facebook graph");
}

Engine::Task<std::shared_ptr<IUserInfo>> FacebookAuth::GetUserInfoAsync(
    Engine::CancellationToken cancellation) {
    return ReadUserInfo<FacebookUserInfo>(*this, userInfoUrl(), std::move(cancellation));
}

GoogleAuth::GoogleAuth(Configuration configuration, Hosts hosts)
    : AuthorizationCodeFlow(std::move(configuration)), m_hosts(std::move(hosts)) {
    CheckedHost(m_hosts.accounts, "google accounts");
    CheckedHost(m_hosts.oauth, "google oauth");
    CheckedHost(m_hosts.api, "google api");
}

Engine::Task<std::shared_ptr<IUserInfo>> GoogleAuth::GetUserInfoAsync(
    Engine::CancellationToken cancellation) {
    return ReadUserInfo<GoogleUserInfo>(*this, userInfoUrl(), std::move(cancellation));
}

GitHubAuth::GitHubAuth(Configuration configuration, Hosts hosts)
    : AuthorizationCodeFlow(std::move(configuration)), m_hosts(std::move(hosts)) {
    CheckedHost(m_hosts.web, "github web");
    CheckedHost(m_hosts.api, "github api");
}

Engine::Task<std::shared_ptr<IUserInfo>> GitHubAuth::GetUserInfoAsync(
    Engine::CancellationToken cancellation) {
    return ReadUserInfo<GitHubUserInfo>(*this, userInfoUrl(), std::move(cancellation));
}

MockServerAuth::MockServerAuth(Configuration configuration, std::string serverUrl)
    : AuthorizationCodeFlow(std::move(configuration)), m_serverUrl(std::move(serverUrl)) {}

}  // namespace Zel::OAuth::Clients

namespace Zel::OAuth::Utils {

Engine::Task<std::string> UserInfoParser::FetchAsync(OAuth2::HttpClient& httpClient, std::string url,
                                                     std::pair<std::string, std::string> header,
                                                     Engine::CancellationToken cancellation) {
    OAuth2::HttpClient::Headers headers{{"Accept", "application/json"},
                                        {"Authorization", header.first + " " + header.second}};
    auto answer = co_await httpClient.SendAsync("GET", std::move(url), std::move(headers), std::nullopt,
                                                std::move(cancellation));
    if (!answer.IsSuccessStatusCode()) throw OAuth2::OAuthException("User info could not parsed.");
    co_return answer.body;
}

}  // namespace Zel::OAuth::Utils
