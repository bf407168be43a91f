#pragma once
// The browser sign-in the provider adapters share: the provider's OAuth client over a
// standalone browser session, the token answer and then the user info.

#include <memory>
#include <string>

#include "engine/Task.hpp"
#include "sdk/login/OAuth/AuthorizationCodeFlow.hpp"
#include "sdk/login/OAuth/IUserInfo.hpp"
#include "sdk/login/OAuth/OAuth2Records.hpp"

namespace Zel::LoginSupport {

struct BrowserSignInAnswer {
    OAuth::OAuth2::AccessTokenResponse token;
    std::shared_ptr<OAuth::IUserInfo> user;
};

OAuth::OAuth2::AuthorizationCodeFlow::Configuration BrowserConfig(const std::string& clientId,
                                                                  const std::string& clientSecret,
                                                                  const std::string& scope,
                                                                  const std::string& redirectUri);

// Faults with the session's exception; the session is dropped before the answer.
Engine::Task<BrowserSignInAnswer> BrowserSignIn(std::shared_ptr<OAuth::OAuth2::AuthorizationCodeFlow> client,
                                                std::string urlScheme);

}  // namespace Zel::LoginSupport
