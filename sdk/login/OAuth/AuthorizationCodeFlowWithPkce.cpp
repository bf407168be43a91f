#include "sdk/login/OAuth/AuthorizationCodeFlowWithPkce.hpp"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <span>
#include <stdexcept>

#include "engine/Text/Base64.hpp"

namespace Zel::OAuth::OAuth2 {

std::string Base64UrlNoPadding(const unsigned char* data, size_t size) {
    std::string text = Engine::Base64::Encode(std::span<const uint8_t>(data, size));
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '+')
            out.push_back('-');
        else if (c == '/')
            out.push_back('_');
        else if (c != '=')
            out.push_back(c);
    }
    return out;
}

std::string AuthorizationCodeFlowWithPkce::NewCodeVerifier() {
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof(bytes)) != 1) throw std::runtime_error("no secure random bytes");
    return Base64UrlNoPadding(bytes, sizeof(bytes));
}

std::string AuthorizationCodeFlowWithPkce::CodeChallengeOf(const std::string& verifier) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
    return Base64UrlNoPadding(digest, sizeof(digest));
}

Utils::ParameterMap AuthorizationCodeFlowWithPkce::GetAuthorizationUrlParameters() {
    auto parameters = AuthorizationCodeFlow::GetAuthorizationUrlParameters();
    m_codeVerifier = NewCodeVerifier();
    parameters.Set("code_challenge", CodeChallengeOf(m_codeVerifier));
    parameters.Set("code_challenge_method", "S256");
    return parameters;
}

Utils::ParameterMap AuthorizationCodeFlowWithPkce::GetAccessTokenParameters(const std::string& code) {
    auto parameters = AuthorizationCodeFlow::GetAccessTokenParameters(code);
    parameters.Set("code_verifier", m_codeVerifier);
    return parameters;
}

}  // namespace Zel::OAuth::OAuth2
