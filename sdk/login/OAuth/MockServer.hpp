#pragma once
// A small OAuth 2.0 authorization server inside the app, for trying the browser sign-in
// without a real provider: a login form, codes and tokens (random GUIDs), and settings that
// make each phase answer with a chosen error. A scene component: it listens from its Start
// until it is destroyed; requests are handled one at a time on the main thread.
//
// It keeps the grant honest, so that a sign-in that works against it works against a
// provider: it listens on 127.0.0.1 only; it redirects only to loopback addresses; a code is
// good once, for the client and redirect URI it was issued to, and with the PKCE verifier
// of its S256 challenge when the authorization request carried one; a refresh token must be
// one it issued. Every request gets an answer (400 or 404 where nothing else is written).

#include <memory>
#include <string>
#include <vector>

#include "engine/Component.hpp"
#include "sdk/login/OAuth/OAuth2Records.hpp"

namespace Zel::OAuth::Mocking {

// One known user and the errors its token calls answer with.
struct MockServerAccessTokenResponse {
    std::string username;
    // Exchanging authorization code with access token phase.
    bool accessTokenErrorEnabled = false;
    OAuth2::AccessTokenRequestErrorCode accessTokenError =
        OAuth2::AccessTokenRequestErrorCode::InvalidRequest;
    // Refreshing access token with the refresh token phase.
    bool accessTokenErrorOnRefreshEnabled = false;
    OAuth2::AccessTokenRequestErrorCode accessTokenErrorOnRefresh =
        OAuth2::AccessTokenRequestErrorCode::InvalidRequest;
};

class MockServer : public Engine::Component {
public:
    static constexpr const char* UsernameKey = "username";
    static constexpr const char* LoginPath = "/oauth/login";
    static const std::string& LoginPage();

    MockServer();
    ~MockServer() override;

    // Don't forget to add '/' to the end. "http://<127.0.0.1 or localhost>:<port>/"; port 0
    // takes a free one (ListeningUrl() tells which). Read when the component starts.
    const std::string& serverUrl() const;
    void setServerUrl(std::string url);
    bool authorizationCodeErrorEnabled() const;
    void setAuthorizationCodeErrorEnabled(bool enabled);
    OAuth2::AuthorizationCodeRequestErrorCode authorizationCodeError() const;
    void setAuthorizationCodeError(OAuth2::AuthorizationCodeRequestErrorCode code);
    std::vector<MockServerAccessTokenResponse>& accessTokenResponses();

    // "http://localhost:<bound port>" once listening ("" before), without the trailing "/".
    std::string ListeningUrl() const;
    bool IsListening() const;

    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void OnDestroy() override;

    struct Core;

private:
    std::shared_ptr<Core> m_core;
};

}  // namespace Zel::OAuth::Mocking
