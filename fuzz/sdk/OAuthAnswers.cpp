// What the browser sign-in reads from outside, fed with arbitrary bytes: a redirect's query
// read as the grant's records, and token, error and profile answers read as JSON. Only the
// JSON helpers' own exceptions may leave a reader; what reads writes back and reads again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sdk/login/OAuth/JsonHelper.hpp"
#include "sdk/login/OAuth/OAuth2Records.hpp"
#include "sdk/login/OAuth/ProviderClients.hpp"
#include "sdk/login/OAuth/UrlBuilder.hpp"

using namespace Zel::OAuth;

namespace {
template <class R>
void FromQuery(const Utils::NameValueCollection& query) {
    std::optional<R> record;
    if (!Utils::JsonHelper::TryGetFromNameValueCollection(query, record)) return;
    try {
        auto map = Utils::JsonHelper::ToDictionary(*record);
        (void)Utils::UrlBuilder::New("http://localhost:1/").SetQueryParameters(map).ToString();
    } catch (const Utils::JsonSerializationException&) {
        // A required text read as empty cannot be written back.
    }
}

template <class R>
void FromJson(const nlohmann::json& json) {
    try {
        auto record = R::FromJson(json);
        (void)record;
    } catch (const Utils::JsonException&) {
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    auto query = Utils::UrlBuilder::ParseQueryOf("http://localhost:1/?" + text);
    FromQuery<OAuth2::AuthorizationCodeRequestError>(query);
    FromQuery<OAuth2::AuthorizationCodeResponse>(query);
    FromQuery<OAuth2::AuthorizationCodeRequest>(query);
    FromQuery<OAuth2::AccessTokenRequest>(query);
    FromQuery<OAuth2::RefreshTokenRequest>(query);
    (void)Utils::UrlBuilder::IsLoopbackUrl(text);

    nlohmann::json json;
    try {
        json = Utils::Json::Parse(text);
    } catch (const Utils::JsonReaderException&) {
        return 0;
    }
    try {
        auto answer = OAuth2::AccessTokenResponse::FromJson(json);
        (void)answer.IsExpired();
        if (!answer.accessToken.empty() && !answer.tokenType.empty()) {
            auto again = OAuth2::AccessTokenResponse::FromJson(nlohmann::json::parse(answer.ToJson().dump()));
            if (again.accessToken != answer.accessToken || again.expiresIn != answer.expiresIn) std::abort();
        }
    } catch (const Utils::JsonException&) {
    }
    FromJson<OAuth2::AccessTokenRequestError>(json);
    FromJson<Clients::FacebookUserInfo>(json);
    FromJson<Clients::GoogleUserInfo>(json);
    FromJson<Clients::GitHubUserInfo>(json);
    return 0;
}
