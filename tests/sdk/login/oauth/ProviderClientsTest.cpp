/*
 * Checks the Facebook, Google and GitHub clients against a local provider: the addresses they
 * build, the profile fields they read and how they fail, and also the relay address taken from the
 * name service. The fixture's provider answers token and profile requests from bodies held in the
 * fixture, which a test changes between calls. A test signs a flow in first, then sets a profile
 * and reads it through the same flow. Tasks finish only while the fixture's loop is being stepped,
 * so each one goes through Finish before its result is read.
 */
#include <gtest/gtest.h>

#include "OAuthTestSupport.hpp"
#include "sdk/core/Names/Names.hpp"
#include "sdk/login/OAuth/ProviderClients.hpp"
#include "sdk/login/OAuth/UrlBuilder.hpp"

using namespace Zel::OAuth::Clients;
using namespace Zel::OAuth::OAuth2;
using Engine::Browser::ListenerRequest;
using Engine::Browser::ListenerResponse;

namespace {

// The provider's handler runs on the listener thread and reads the bodies and the profile status,
// so the test thread changes them only under the mutex.
class Providers : public ::testing::Test {
protected:
    Providers()
        : provider([this](const ListenerRequest& request, ListenerResponse& response) {
              response.contentType = "application/json";
              std::lock_guard lock(mutex);
              // Tells the endpoints apart by path: "/v19.0/oauth/access_token", "/token" and
              // "/login/oauth/access_token" contain "token", while "/me", "/oauth2/v1/userinfo"
              // and "/user" do not. A new client whose profile path contained the word would get
              // the token body.
              if (request.path.find("token") != std::string::npos) {
                  response.body = tokenBody;
              } else {
                  response.status = profileStatus;
                  response.body = profileBody;
              }
          }) {}

    AuthorizationCodeFlow::Configuration Config() const {
        return {"client", "secret", "openid email profile", "https://relay.test/r"};
    }
    // Signs the flow in against the provider's token endpoint.
    void SignIn(AuthorizationCodeFlow& flow) {
        // Must come before the exchange: the callback URL below has to carry the state of this
        // sign-in.
        flow.GetAuthorizationUrl();
        auto task = flow.ExchangeCodeForAccessTokenAsync(
            "http://localhost:1/?code=c&state=" + Zel::OAuth::Utils::UrlBuilder::Escape(flow.state()), {});
        ASSERT_TRUE(OAuthTest::Finish(loop, task));
        // Rethrows a failed exchange, so a test does not go on to read a profile without a token.
        task.Result();
    }
    void SetProfile(int status, std::string body) {
        std::lock_guard lock(mutex);
        profileStatus = status;
        profileBody = std::move(body);
    }
    template <class Flow>
    std::shared_ptr<Zel::OAuth::IUserInfo> Read(Flow& flow) {
        auto task = flow.GetUserInfoAsync({});
        // EXPECT rather than ASSERT, because ASSERT_TRUE returns without a value and does not
        // compile in a function that returns one.
        EXPECT_TRUE(OAuthTest::Finish(loop, task));
        return task.Result();
    }

    Engine::Loop loop;
    std::mutex mutex;
    std::string tokenBody = R"({"access_token":"at","token_type":"bearer","expires_in":3600})";
    int profileStatus = 200;
    std::string profileBody;
    // Declared last: the handler's data exists before the server starts, and the server is stopped
    // before that data is destroyed.
    OAuthTest::FakeProvider provider;
};

}  // namespace

// Sends no requests. Facebook takes its web host first and then the host for both tokens and
// profiles; Google takes a separate host for each of the three addresses; GitHub serves tokens
// from its web host and only profiles from the second.
TEST_F(Providers, EndpointsFollowTheHostSettings) {
    FacebookAuth facebook(Config(), {"https://web.fb.test", "https://graph.fb.test"});
    EXPECT_EQ(facebook.authorizationUrl(), "https://web.fb.test/v19.0/dialog/oauth");
    EXPECT_EQ(facebook.accessTokenUrl(), "https://graph.fb.test/v19.0/oauth/access_token");
    EXPECT_EQ(facebook.userInfoUrl(), "https://graph.fb.test/me?fields=first_name,last_name,email");
    GoogleAuth google(Config(), {"https://acc.g.test", "https://oauth.g.test", "https://api.g.test"});
    EXPECT_EQ(google.authorizationUrl(), "https://acc.g.test/o/oauth2/v2/auth");
    EXPECT_EQ(google.accessTokenUrl(), "https://oauth.g.test/token");
    EXPECT_EQ(google.userInfoUrl(), "https://api.g.test/oauth2/v1/userinfo");
    GitHubAuth github(Config(), {"https://gh.test", "https://api.gh.test"});
    EXPECT_EQ(github.authorizationUrl(), "https://gh.test/login/oauth/authorize");
    EXPECT_EQ(github.accessTokenUrl(), "https://gh.test/login/oauth/access_token");
    EXPECT_EQ(github.userInfoUrl(), "https://api.gh.test/user");
    MockServerAuth mock(Config(), "http://localhost:8001");
    EXPECT_EQ(mock.authorizationUrl(), "http://localhost:8001/oauth/authorize");
    EXPECT_EQ(mock.accessTokenUrl(), "http://localhost:8001/oauth/token");

    // Defaults are https; plain http only on this machine.
    for (const auto& url : {FacebookAuth(Config()).authorizationUrl(), GoogleAuth(Config()).accessTokenUrl(),
                            GitHubAuth(Config()).userInfoUrl()})
        EXPECT_EQ(url.rfind("https://", 0), 0u) << url;
    // In turn: plain http to another machine, a trailing slash, a foreign scheme, and a scheme
    // with no host. The constructor itself throws, before any address is asked for.
    for (const char* bad :
         {"http://graph.fb.test", "https://graph.fb.test/", "ftp://graph.fb.test", "https://"})
        EXPECT_THROW(FacebookAuth(Config(), {"https://web.fb.test", bad}), std::invalid_argument) << bad;
    EXPECT_NO_THROW(FacebookAuth(Config(), {"http://127.0.0.1:8", "http://localhost:9"}));
}

TEST_F(Providers, FacebookProfileNamesAndTheRequestThatReadsThem) {
    FacebookAuth facebook(Config(), {provider.Url(), provider.Url()});
    SignIn(facebook);
    struct Case {
        std::string body;
        std::string name;
        std::optional<std::string> email, picture;
    };
    // The name is first name, space, last name, with a missing part left empty: "Ann" alone gives
    // "Ann " and neither gives a single space. A missing email or picture is an empty optional
    // instead.
    const Case cases[] = {
        {R"({"id":"7","first_name":"Ann","last_name":"Lee","email":"ann@lee.test"})",
         "Ann Lee",
         "ann@lee.test",
         {}},
        {R"({"id":"7","first_name":"Ann"})", "Ann ", {}, {}},
        {R"({"id":"7"})", " ", {}, {}},
        {R"({"id":"7","last_name":"Lee","picture":{"url":"https://p.test/a.png"}})",
         " Lee",
         {},
         "https://p.test/a.png"},
    };
    // One sign-in serves all the cases; only the profile answer changes between reads.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        SetProfile(200, c.body);
        auto info = Read(facebook);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->id(), "7");
        EXPECT_EQ(info->name(), c.name);
        EXPECT_EQ(info->email(), c.email);
        EXPECT_EQ(info->picture(), c.picture);
    }
    const auto request = provider.Requests().back();
    EXPECT_EQ(request.method, "GET");
    // target includes the query, which path leaves out, so this also pins the list of requested
    // fields.
    EXPECT_EQ(request.target, "/me?fields=first_name,last_name,email");
    // The token answer said "bearer" in lower case; the header is still sent with a capital.
    EXPECT_EQ(request.Header("Authorization"), "Bearer at");
    EXPECT_EQ(request.Header("Accept"), "application/json");
}

TEST_F(Providers, GoogleAndGitHubProfiles) {
    GoogleAuth google(Config(), {provider.Url(), provider.Url(), provider.Url()});
    SignIn(google);
    // Holds both the full name and its parts; the full name is the one expected back.
    SetProfile(200,
               R"({"id":"g1","name":"Ann Lee","given_name":"Ann","family_name":"Lee","email":"a@g.test",)"
               R"("picture":"https://p.test/g.png"})");
    auto info = Read(google);
    EXPECT_EQ(info->id(), "g1");
    EXPECT_EQ(info->name(), "Ann Lee");
    EXPECT_EQ(info->email(), "a@g.test");
    EXPECT_EQ(info->picture(), "https://p.test/g.png");
    EXPECT_EQ(provider.Requests().back().path, "/oauth2/v1/userinfo");

    GitHubAuth github(Config(), {provider.Url(), provider.Url()});
    SignIn(github);
    // The numeric id 42 has to come out as the text "42", and a null name as an empty optional,
    // not as the login "ann" or an empty string.
    SetProfile(200, R"({"id":42,"login":"ann","name":null,"avatar_url":"https://p.test/gh.png"})");
    info = Read(github);
    EXPECT_EQ(info->id(), "42");
    EXPECT_EQ(info->name(), std::nullopt);
    EXPECT_EQ(info->picture(), "https://p.test/gh.png");
}

TEST_F(Providers, UserInformationFailures) {
    FacebookAuth facebook(Config(), {provider.Url(), provider.Url()});
    auto before = facebook.GetUserInfoAsync({});
    ASSERT_TRUE(OAuthTest::Finish(loop, before));
    // Caught by hand because EXPECT_THROW alone would not check the message and the error code.
    try {
        before.Result();
        ADD_FAILURE() << "read without a sign-in";
    } catch (const AccessTokenRequestException& e) {
        EXPECT_STREQ(e.what(), "Authentication required.");
        EXPECT_EQ(e.error()->code, AccessTokenRequestErrorCode::InvalidGrant);
    }
    // The read was refused locally: nothing reached the provider.
    EXPECT_TRUE(provider.Requests().empty());

    // An answer without "expires_in" is expired at once; it is still sent, without a refresh.
    {
        // The block releases the mutex before SignIn, whose token request needs it in the handler;
        // held longer, the exchange would time out.
        std::lock_guard lock(mutex);
        tokenBody = R"({"access_token":"old","refresh_token":"rt","token_type":"Bearer"})";
    }
    SignIn(facebook);
    ASSERT_TRUE(facebook.accessTokenResponse()->IsExpired());
    SetProfile(401, R"({"error":{"message":"expired"}})");
    auto refused = facebook.GetUserInfoAsync({});
    ASSERT_TRUE(OAuthTest::Finish(loop, refused));
    try {
        refused.Result();
        ADD_FAILURE() << "read with a refused token";
    } catch (const OAuthException& e) {
        EXPECT_STREQ(e.what(), "User info could not parsed.");
    }
    // One token exchange plus one profile read makes two; a refresh would make three.
    EXPECT_EQ(provider.Requests().size(), 2u) << "no refresh call";
    EXPECT_EQ(provider.Requests().back().Header("Authorization"), "Bearer old");

    // Nested far deeper than any answer: refused before it is parsed.
    const std::string deep = R"({"id":"7","x":)" + std::string(200000, '[') + std::string(200000, ']') + "}";
    // In turn: a profile without an id, a body that is not JSON, and balanced JSON 200000 arrays
    // deep that only its nesting can disqualify. All arrive with status 200, so the failure is a
    // JsonException, unlike the 401 above. The message is cut to 40 characters to keep the deep
    // body out of the log.
    for (const std::string& body : {std::string(R"({"first_name":"Ann"})"), std::string("<html/>"), deep}) {
        SetProfile(200, body);
        auto task = facebook.GetUserInfoAsync({});
        ASSERT_TRUE(OAuthTest::Finish(loop, task));
        EXPECT_THROW(task.Result(), Zel::OAuth::Utils::JsonException) << body.substr(0, 40);
    }
}

TEST(RelayPage, TheAccountServicesAddressFromTheNameService) {
    auto& names = Zel::Names::SharedInstance();
    // The name service is one shared instance, so it is reset here and again at the end to keep
    // this entry out of other tests.
    names.ResetForTests();
    EXPECT_EQ(RelayRedirectUri(), "");
    nlohmann::json endpoint = {{"host", "auth.test"},
                               {"https_port", "443"},
                               {"port", "80"},
                               {"path", "/zel/auth2"},
                               {"schema", "https"}};
    nlohmann::json service = nlohmann::json::object();
    // Writes the five fields three times, as "host", "host2", "host3" and so on, with equal
    // values, so the expected address is the same whichever set is used. Neither port appears in
    // it.
    for (const char* suffix : {"", "2", "3"})
        for (auto it = endpoint.begin(); it != endpoint.end(); ++it) service[it.key() + suffix] = it.value();
    ASSERT_TRUE(names.ParseServers(nlohmann::json{{"servers", {{"auth2", service}}}}.dump()));
    EXPECT_EQ(RelayRedirectUri(), "https://auth.test/zel/auth2/facebook/js/redirect");
    names.ResetForTests();
}
