/*
 * Runs a provider's browser sign-in as one coroutine that yields the token and the user info
 * together or, if either step throws, neither.
 */
#include "sdk/login/Channels/BrowserSignIn.hpp"

#include "sdk/login/OAuth/AuthenticationSession.hpp"
#include "sdk/login/OAuth/StandaloneBrowser.hpp"

namespace Zel::LoginSupport {

OAuth::OAuth2::AuthorizationCodeFlow::Configuration BrowserConfig(const std::string& clientId,
                                                                  const std::string& clientSecret,
                                                                  const std::string& scope,
                                                                  const std::string& redirectUri) {
    OAuth::OAuth2::AuthorizationCodeFlow::Configuration config;
    config.clientId = clientId;
    config.clientSecret = clientSecret;
    config.scope = scope;
    config.redirectUri = redirectUri;
    return config;
}

// Both parameters are taken by value, so the coroutine's frame owns them while it is suspended.
Engine::Task<BrowserSignInAnswer> BrowserSignIn(std::shared_ptr<OAuth::OAuth2::AuthorizationCodeFlow> client,
                                                std::string urlScheme) {
    auto browser = std::make_shared<OAuth::Browser::StandaloneBrowser>();
    auto session = std::make_unique<OAuth::OAuth2::AuthenticationSession>(client, browser, urlScheme);
    BrowserSignInAnswer answer;
    answer.token = co_await session->AuthenticateAsync({});
    // The same session serves both requests, and this one runs after the token has arrived. A
    // throw here also gives up the token already received.
    answer.user = co_await session->GetUserInfoAsync({});
    session.reset();
    co_return answer;
}

}  // namespace Zel::LoginSupport
