#pragma once
// The provider clients of the browser sign-in and the records of their users' profiles.
//
// Each provider endpoint's host is a setting of its client (its Hosts record), checked when the
// client is built: an absolute http(s) base without a trailing "/", https unless it is a
// loopback address. The defaults are the providers' public hosts.

#include <memory>
#include <optional>
#include <string>

#include "sdk/login/OAuth/AuthorizationCodeFlow.hpp"
#include "sdk/login/OAuth/IUserInfo.hpp"

namespace Zel::OAuth::Clients {

using OAuth2::AuthorizationCodeFlow;

// The account service's relay page, the redirect URI of the Facebook and Google sign-ins:
// it sends the browser on to the loopback port that the state carries.
inline constexpr const char* kRelayPath = "/facebook/js/redirect";
// The Auth service's base address (name service) + kRelayPath; "" while it is not resolved.
std::string RelayRedirectUri();

// Throws std::invalid_argument for a host that breaks the rule above.
std::string CheckedHost(const std::string& host, const char* setting);

struct FacebookUserInfo final : IUserInfo {
    struct PictureData {
        std::string url;  // required
    };
    std::string idValue;  // "id", required
    std::optional<std::string> firstName, lastName, emailValue;
    std::optional<PictureData> pictureData;

    std::string id() const override { return idValue; }
    // First name, a blank, last name (a missing part counts as empty).
    std::optional<std::string> name() const override;
    std::optional<std::string> email() const override { return emailValue; }
    std::optional<std::string> picture() const override;
    static FacebookUserInfo FromJson(const nlohmann::json& in);
};

struct GoogleUserInfo final : IUserInfo {
    std::string idValue;  // required
    std::optional<std::string> nameValue, givenName, familyName, emailValue, pictureValue;

    std::string id() const override { return idValue; }
    std::optional<std::string> name() const override { return nameValue; }
    std::optional<std::string> email() const override { return emailValue; }
    std::optional<std::string> picture() const override { return pictureValue; }
    static GoogleUserInfo FromJson(const nlohmann::json& in);
};

struct GitHubUserInfo final : IUserInfo {
    std::string idValue;  // required
    std::optional<std::string> nameValue, emailValue, avatarUrl;

    std::string id() const override { return idValue; }
    std::optional<std::string> name() const override { return nameValue; }
    std::optional<std::string> email() const override { return emailValue; }
    std::optional<std::string> picture() const override { return avatarUrl; }
    static GitHubUserInfo FromJson(const nlohmann::json& in);
};

struct FacebookHosts {
    std::string web = "https://www.facebook.com";
    std::string graph = "https://graph.facebook.com";
};

class FacebookAuth final : public AuthorizationCodeFlow, public IUserInfoProvider {
public:
    using Hosts = FacebookHosts;
    explicit FacebookAuth(Configuration configuration, Hosts hosts = {});
    std::string authorizationUrl() const override { return m_hosts.web + "/v19.0/dialog/oauth"; }
    std::string accessTokenUrl() const override { return m_hosts.graph + "/v19.0/oauth/access_token"; }
    std::string userInfoUrl() const { return m_hosts.graph + "/me?fields=first_name,last_name,email"; }
    Engine::Task<std::shared_ptr<IUserInfo>> GetUserInfoAsync(
        Engine::CancellationToken cancellation) override;

private:
    Hosts m_hosts;
};

struct GoogleHosts {
    std::string accounts = "https://accounts.google.com";
    std::string oauth = "https://oauth2.googleapis.com";
    std::string api = "https://www.googleapis.com";
};

class GoogleAuth final : public AuthorizationCodeFlow, public IUserInfoProvider {
public:
    using Hosts = GoogleHosts;
    explicit GoogleAuth(Configuration configuration, Hosts hosts = {});
    std::string authorizationUrl() const override { return m_hosts.accounts + "/o/oauth2/v2/auth"; }
    std::string accessTokenUrl() const override { return m_hosts.oauth + "/token"; }
    std::string userInfoUrl() const { return m_hosts.api + "/oauth2/v1/userinfo"; }
    Engine::Task<std::shared_ptr<IUserInfo>> GetUserInfoAsync(
        Engine::CancellationToken cancellation) override;

private:
    Hosts m_hosts;
};

struct GitHubHosts {
    std::string web = "https://github.com";
    std::string api = "https://api.github.com";
};

class GitHubAuth final : public AuthorizationCodeFlow, public IUserInfoProvider {
public:
    using Hosts = GitHubHosts;
    explicit GitHubAuth(Configuration configuration, Hosts hosts = {});
    std::string authorizationUrl() const override { return m_hosts.web + "/login/oauth/authorize"; }
    std::string accessTokenUrl() const override { return m_hosts.web + "/login/oauth/access_token"; }
    std::string userInfoUrl() const { return m_hosts.api + "/user"; }
    Engine::Task<std::shared_ptr<IUserInfo>> GetUserInfoAsync(
        Engine::CancellationToken cancellation) override;

private:
    Hosts m_hosts;
};

// The client of the in-app mock authorization server.
class MockServerAuth final : public AuthorizationCodeFlow {
public:
    // `serverUrl` without a trailing "/" (the paths bring their own).
    MockServerAuth(Configuration configuration, std::string serverUrl);
    std::string authorizationUrl() const override { return m_serverUrl + "/oauth/authorize"; }
    std::string accessTokenUrl() const override { return m_serverUrl + "/oauth/token"; }
    const std::string& serverUrl() const { return m_serverUrl; }

private:
    std::string m_serverUrl;
};

}  // namespace Zel::OAuth::Clients

namespace Zel::OAuth::Utils {

class UserInfoParser {
public:
    // GET with Accept "application/json" and the given Authorization header; a status
    // outside 2xx fails with "User info could not parsed.", a body that does not read as T
    // with the JSON reader's failure.
    template <class T>
    static Engine::Task<std::shared_ptr<IUserInfo>> GetUserInfoAsync(
        OAuth2::HttpClient& httpClient, std::string url, std::pair<std::string, std::string> header,
        Engine::CancellationToken cancellation) {
        auto body =
            co_await FetchAsync(httpClient, std::move(url), std::move(header), std::move(cancellation));
        co_return std::make_shared<T>(T::FromJson(Json::Parse(body)));
    }

private:
    static Engine::Task<std::string> FetchAsync(OAuth2::HttpClient& httpClient, std::string url,
                                                std::pair<std::string, std::string> header,
                                                Engine::CancellationToken cancellation);
};

}  // namespace Zel::OAuth::Utils
