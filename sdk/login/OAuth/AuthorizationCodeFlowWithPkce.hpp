#pragma once
// The authorization-code flow with PKCE (method S256): every authorization URL carries the
// challenge of a new verifier, and the code exchange sends that verifier.

#include <string>

#include "sdk/login/OAuth/AuthorizationCodeFlow.hpp"

namespace Zel::OAuth::OAuth2 {

class AuthorizationCodeFlowWithPkce : public AuthorizationCodeFlow {
public:
    using AuthorizationCodeFlow::AuthorizationCodeFlow;

    // The verifier of the latest authorization URL ("" before one).
    const std::string& codeVerifier() const { return m_codeVerifier; }

    // Base64url without padding of 32 bytes from the secure random source (43 characters).
    static std::string NewCodeVerifier();
    // Base64url without padding of the SHA-256 of the verifier's ASCII bytes.
    static std::string CodeChallengeOf(const std::string& verifier);

protected:
    Utils::ParameterMap GetAuthorizationUrlParameters() override;
    Utils::ParameterMap GetAccessTokenParameters(const std::string& code) override;

private:
    std::string m_codeVerifier;
};

// Base64, then "+" as "-", "/" as "_", and no "=".
std::string Base64UrlNoPadding(const unsigned char* data, size_t size);

}  // namespace Zel::OAuth::OAuth2
