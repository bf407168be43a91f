/*
 * Drives the authorization-code flow, its PKCE variant, and the token answer, URL and port
 * helpers, with a fake provider standing in for the authorization server. A typical test builds a
 * flow on provider.Url(), calls GetAuthorizationUrl so that a state exists, hands a redirect with
 * that state to the exchange, and pumps the loop until the task ends. It then checks the request
 * the provider recorded, the answer the task returned and the answer the flow stored. The sign-in
 * port is static state of AuthorizationCodeFlow, so flows in this process share it until
 * RandomPort draws another.
 */
#include <gtest/gtest.h>

#include <regex>

#include "OAuthTestSupport.hpp"
#include "engine/Text/Base64.hpp"
#include "sdk/login/OAuth/AuthorizationCodeFlowWithPkce.hpp"
#include "sdk/login/OAuth/HttpClient.hpp"
#include "sdk/login/OAuth/PortHelper.hpp"
#include "sdk/login/OAuth/UrlBuilder.hpp"

using namespace Zel::OAuth::OAuth2;
using namespace Zel::OAuth::Utils;
using OAuthTest::FakeProvider;
using OAuthTest::Finish;
using OAuthTest::JsonAnswer;

namespace {

// The default argument lets TestFlow<> mean the plain flow, while the PKCE test names its own
// base. The provider's base URL goes in through the constructor, and the tests see "/authorize"
// and "/token" under it.
template <class Base = AuthorizationCodeFlow>
using TestFlow = OAuthTest::EndpointFlow<Base>;

// The scope holds a space so that escaping and decoding are exercised. A nullopt secret drops
// client_secret from the form but still yields a Basic header with an empty password.
AuthorizationCodeFlow::Configuration Config(std::optional<std::string> secret = "s3cret") {
    return {"app-id", std::move(secret), "openid email", "http://127.0.0.1:9/relay"};
}

// The lifetime of 3600 seconds keeps a stored answer fresh for the whole run, which the tests that
// expect no refresh depend on.
const char* kTokenBody =
    R"({"access_token":"at-1","refresh_token":"rt-1","token_type":"bearer","expires_in":3600,"scope":"openid"})";

// Returns decoded name and value pairs in the order sent, so tests can check positions as well as
// values.
std::vector<std::pair<std::string, std::string>> Pairs(const std::string& query) {
    return UrlBuilder::ParseQuery(query);
}

std::vector<std::string> Names(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::vector<std::string> names;
    for (const auto& p : pairs) names.push_back(p.first);
    return names;
}

class Flow : public ::testing::Test {
protected:
    // Declared before the provider, so it is destroyed after it.
    Engine::Loop loop;
    FakeProvider provider{JsonAnswer(200, kTokenBody)};

    // A redirect for the flow's latest state.
    static std::string Redirect(const AuthorizationCodeFlow& flow, const std::string& code = "the-code") {
        // Call it after GetAuthorizationUrl, since it reads the state at that moment. The code
        // goes in unescaped, so a caller can pass text such as "a%2Bb" that is already encoded,
        // while the state is escaped here.
        return "http://localhost:" + std::to_string(AuthorizationCodeFlow::port()) + "/?code=" + code +
               "&state=" + UrlBuilder::Escape(flow.state());
    }
    template <class T>
    T Run(Engine::Task<T> task) {
        // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function that
        // yields a value. Result() throws what the task failed with, which is what lets tests wrap
        // Run in EXPECT_THROW.
        EXPECT_TRUE(Finish(loop, task));
        return task.Result();
    }
};

}  // namespace

TEST_F(Flow, AuthorizationUrlCarriesTheParametersInOrderAndAStateEndingInThePort) {
    TestFlow<> flow(Config(), provider.Url());
    std::string url = flow.GetAuthorizationUrl();
    // rfind with start position 0 can match at the very beginning and nowhere else, so it works as
    // a prefix test. It is fatal because the lines below cut the query out of this URL.
    ASSERT_EQ(url.rfind(provider.Url() + "/authorize?", 0), 0u) << url;
    auto query = Pairs(url.substr(url.find('?') + 1));
    EXPECT_EQ(Names(query),
              (std::vector<std::string>{"response_type", "client_id", "redirect_uri", "scope", "state"}));
    EXPECT_EQ(query[0].second, "code");
    EXPECT_EQ(query[3].second, "openid email");
    EXPECT_EQ(url.find("s3cret"), std::string::npos) << "the secret never goes into the browser";
    int port = AuthorizationCodeFlow::port();
    ASSERT_GE(port, 1024);
    // The pattern is a version 4 UUID in lower case (the third group starts with 4, the fourth
    // with 8, 9, a or b), then "_" and the port. With port 50000 a state ends in "_50000".
    EXPECT_TRUE(
        std::regex_match(flow.state(), std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
                                                  "[0-9a-f]{12}_" +
                                                  std::to_string(port))))
        << flow.state();
    EXPECT_EQ(query[4].second, flow.state());

    // A second URL has a new state on the same port; another flow shares the port.
    std::string first = flow.state();
    flow.GetAuthorizationUrl();
    EXPECT_NE(flow.state(), first);
    TestFlow<> other(Config(), provider.Url());
    other.GetAuthorizationUrl();
    EXPECT_EQ(AuthorizationCodeFlow::port(), port);
    // Replaces the port for the whole process, so flows used after this point see the new one.
    AuthorizationCodeFlow::RandomPort();
    EXPECT_NE(AuthorizationCodeFlow::port(), port);
}

TEST_F(Flow, EmptyValuesAreDroppedAndAMissingClientIdFailsTheWriter) {
    // An empty scope and an absent redirect URI are treated alike: neither name appears in the
    // query, not even with an empty value.
    TestFlow<> bare({"app-id", std::nullopt, "", std::nullopt}, provider.Url());
    std::string url = bare.GetAuthorizationUrl();
    EXPECT_EQ(Names(Pairs(url.substr(url.find('?') + 1))),
              (std::vector<std::string>{"response_type", "client_id", "state"}));

    TestFlow<> noClient({"", "secret", "scope", "http://127.0.0.1:9/relay"}, provider.Url());
    // The failure comes while the URL is being built, so no half-filled URL reaches a browser.
    EXPECT_THROW(noClient.GetAuthorizationUrl(), JsonSerializationException);
}

TEST(PortHelperDraws, NeverAWellKnownPortNeverBelow1024NeverTwice) {
    std::set<int> seen;
    // The range 1024 to 65535 holds 64512 ports. With 3000 plain random draws a repeat would be
    // close to certain, so the run passes only if earlier draws are remembered.
    for (int i = 0; i < 3000; ++i) {
        int port = PortHelper::GetRandomAvailablePort();
        ASSERT_GE(port, 1024);
        ASSERT_LE(port, 65535);
        ASSERT_FALSE(PortHelper::CommonPorts().count(port)) << port;
        ASSERT_TRUE(seen.insert(port).second) << "port handed out twice: " << port;
    }
    // Checks one direction only: UsedPorts belongs to the process and may also hold ports drawn by
    // other tests.
    for (int p : seen) EXPECT_TRUE(PortHelper::UsedPorts().count(p));
}

TEST_F(Flow, PkceSendsTheS256ChallengeOfANewVerifierAndTheVerifierWithTheCode) {
    // The pair of RFC 7636, appendix B.
    EXPECT_EQ(AuthorizationCodeFlowWithPkce::CodeChallengeOf("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");

    TestFlow<AuthorizationCodeFlowWithPkce> flow(Config(), provider.Url());
    std::string url = flow.GetAuthorizationUrl();
    std::string verifier = flow.codeVerifier();
    // 43 characters are what 32 bytes take in unpadded base64url: ten groups of three bytes give
    // 40 characters and the last two bytes give 3.
    EXPECT_TRUE(std::regex_match(verifier, std::regex("[A-Za-z0-9_-]{43}"))) << verifier;
    EXPECT_EQ(OAuthTest::QueryValue(url, "code_challenge"),
              AuthorizationCodeFlowWithPkce::CodeChallengeOf(verifier));
    // A SHA-256 digest is 32 bytes too, hence the same length as the verifier.
    EXPECT_EQ(OAuthTest::QueryValue(url, "code_challenge").size(), 43u);
    EXPECT_EQ(OAuthTest::QueryValue(url, "code_challenge_method"), "S256");
    flow.GetAuthorizationUrl();
    EXPECT_NE(flow.codeVerifier(), verifier) << "every URL has its own verifier";

    Run(flow.ExchangeCodeForAccessTokenAsync(Redirect(flow), {}));
    auto form = Pairs(provider.Requests().at(0).body);
    EXPECT_EQ(Names(form).back(), "code_verifier");
    // Compared with the flow's current verifier, not the local one: the second URL replaced it,
    // and the exchange has to send the one that belongs to the latest challenge.
    EXPECT_EQ(form.back().second, flow.codeVerifier());
}

TEST_F(Flow, RedirectsThatDoNotAnswerThisSignInFailWithoutATokenCall) {
    TestFlow<> flow(Config(), provider.Url());
    // A flow that never built a URL has no state to match: it refuses whatever comes.
    EXPECT_THROW(Run(flow.ExchangeCodeForAccessTokenAsync("http://localhost:1/?code=c&state=any", {})),
                 SecurityException);

    flow.GetAuthorizationUrl();
    // Escaped once here because the cases paste it straight into a query string.
    const std::string state = UrlBuilder::Escape(flow.state());
    struct Case {
        std::string query;
        std::string message;  // "" for the provider's error
    };
    // The first case carries both an error and a code, and the error wins. A missing state is
    // reported as an empty one. An error name outside the known set is not passed on as a provider
    // error, so that redirect ends like one with neither code nor error.
    const Case cases[] = {
        {"error=access_denied&code=c&error_description=no&state=" + state, ""},
        {"code=c&state=other", "Invalid state got: other"},
        {"code=c", "Invalid state got: "},
        {"error=not_a_member&state=" + state, "Authorization code could not get."},
        {"state=" + state, "Authorization code could not get."},
    };
    // All cases run on one flow without a new URL. The last two must still get past the state
    // check, so a refused redirect may not use up the state.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        auto task = flow.ExchangeCodeForAccessTokenAsync("http://localhost:1/?" + c.query, {});
        ASSERT_TRUE(Finish(loop, task));
        // Handlers are tried from top to bottom, so OAuthException sees only what the two before
        // it let through.
        try {
            task.Result();
            ADD_FAILURE() << "accepted";
        } catch (const AuthorizationCodeRequestException& e) {
            // Only the first case has an empty message, so a provider error raised for another
            // case fails here.
            EXPECT_TRUE(c.message.empty()) << e.what();
            EXPECT_EQ(e.error().code, AuthorizationCodeRequestErrorCode::AccessDenied);
            EXPECT_EQ(e.error().description, "no");
            EXPECT_EQ(e.error().state, flow.state());
        } catch (const SecurityException& e) {
            EXPECT_EQ(e.what(), c.message);
        } catch (const OAuthException& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
    // Covers the flow without a URL and all five cases: each was refused before the token endpoint
    // was contacted.
    EXPECT_TRUE(provider.Requests().empty());
    EXPECT_FALSE(flow.accessTokenResponse());
}

TEST_F(Flow, CodeExchangeSendsBasicCredentialsAndTheFormInOrder) {
    struct Case {
        std::optional<std::string> secret;
        std::string credentials;
        std::vector<std::string> fields;
    };
    // Without a secret the credentials keep their colon, "app-id:", and the form has four fields
    // instead of five.
    const Case cases[] = {
        {"s3cret", "app-id:s3cret", {"grant_type", "code", "client_id", "client_secret", "redirect_uri"}},
        {std::nullopt, "app-id:", {"grant_type", "code", "client_id", "redirect_uri"}},
    };
    // The provider keeps its requests across both cases, so the count must rise by exactly one per
    // exchange: 1, then 2.
    size_t seen = 0;
    for (const auto& c : cases) {
        TestFlow<> flow(Config(c.secret), provider.Url());
        flow.GetAuthorizationUrl();
        auto before = std::chrono::system_clock::now();
        // The redirect carries "a%2Bb", which decodes to "a+b". A second decoding would turn the
        // plus into a space, and the check on the form below would see "a b".
        auto answer = Run(flow.ExchangeCodeForAccessTokenAsync(Redirect(flow, "a%2Bb"), {}));
        auto requests = provider.Requests();
        ASSERT_EQ(requests.size(), ++seen);
        const auto& r = requests.back();
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.path, "/token");
        std::string raw = c.credentials;
        EXPECT_EQ(
            r.Header("Authorization"),
            "Basic " + Engine::Base64::Encode({reinterpret_cast<const uint8_t*>(raw.data()), raw.size()}));
        EXPECT_EQ(r.Header("Accept"), "application/json");
        auto cache = r.Header("Cache-Control").value_or("");
        EXPECT_NE(cache.find("no-cache"), std::string::npos);
        EXPECT_NE(cache.find("no-store"), std::string::npos);
        auto form = Pairs(r.body);
        EXPECT_EQ(Names(form), c.fields);
        EXPECT_EQ(form[0].second, "authorization_code");
        EXPECT_EQ(form[1].second, "a+b") << "the code goes on as the redirect carried it, decoded once";

        EXPECT_EQ(answer.accessToken, "at-1");
        // Fatal, because both optionals are dereferenced right below.
        ASSERT_TRUE(answer.issuedAt && answer.expiresAt());
        EXPECT_GE(*answer.issuedAt, before);
        // Exact equality is possible because the expiry is derived from issuedAt itself and not
        // from a second reading of the clock.
        EXPECT_EQ(*answer.expiresAt() - *answer.issuedAt, std::chrono::seconds(3600));
        EXPECT_FALSE(answer.IsExpired());
        ASSERT_TRUE(flow.accessTokenResponse());
        EXPECT_EQ(flow.accessTokenResponse()->refreshToken, "rt-1");
        EXPECT_FALSE(flow.ShouldRequestAuthorizationCode());
        EXPECT_FALSE(flow.ShouldRefreshToken());
    }
}

TEST_F(Flow, TokenEndpointFailuresKeepTheStoredAnswer) {
    TestFlow<> flow(Config(), provider.Url());
    flow.GetAuthorizationUrl();
    // Stores "at-1" first, so that each failure below has an earlier answer it could wrongly
    // overwrite.
    Run(flow.ExchangeCodeForAccessTokenAsync(Redirect(flow), {}));

    struct Case {
        int status;
        std::string type;
        std::string body;
        // Stays nullopt where the body is not JSON or names an unknown error. The exception then
        // carries the status alone.
        std::optional<AccessTokenRequestErrorCode> error;  // for AccessTokenRequestException
        bool reader = false;                               // the JSON reader's failure
    };
    // The two answers with status 200 fail in the reader instead: one has an access token but no
    // token type, the other is not JSON. The "x" of the first must not end up as the stored token.
    const Case cases[] = {
        {400, "application/json", R"({"error":"invalid_grant","error_description":"Code used"})",
         AccessTokenRequestErrorCode::InvalidGrant},
        {400, "text/html", "<html>Bad Request</html>", std::nullopt},
        {500, "application/json", R"({"error":"what_is_this"})", std::nullopt},
        {200, "application/json", R"({"access_token":"x"})", std::nullopt, true},
        {200, "text/html", "<html/>", std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // The handler holds c by reference, so cases has to outlive the last request. Each task is
        // finished before the next round installs its own handler.
        provider.SetHandler([&c](const auto&, Engine::Browser::ListenerResponse& response) {
            response.status = c.status;
            response.contentType = c.type;
            response.body = c.body;
        });
        flow.GetAuthorizationUrl();
        auto task = flow.ExchangeCodeForAccessTokenAsync(Redirect(flow), {});
        ASSERT_TRUE(Finish(loop, task));
        if (c.reader) {
            EXPECT_THROW(task.Result(), JsonException);
        } else {
            try {
                task.Result();
                ADD_FAILURE() << "accepted";
            } catch (const AccessTokenRequestException& e) {
                EXPECT_EQ(e.statusCode(), c.status);
                EXPECT_EQ(e.error().has_value(), c.error.has_value());
                if (c.error) {
                    EXPECT_EQ(e.error()->code, *c.error);
                    // The provider's error_description becomes the exception's text.
                    EXPECT_STREQ(e.what(), "Code used");
                }
            }
        }
        EXPECT_EQ(flow.accessTokenResponse()->accessToken, "at-1");
    }
}

TEST_F(Flow, RefreshRulesAndTheRefreshTokenThatIsKept) {
    TestFlow<> flow(Config(), provider.Url());
    // The assertions are fatal only to the lambda: a failed one returns from it, and the test goes
    // on with the next call.
    auto expectInvalidGrant = [&](Engine::Task<AccessTokenResponse> task, const char* message) {
        ASSERT_TRUE(Finish(loop, task));
        try {
            task.Result();
            ADD_FAILURE() << "accepted";
        } catch (const AccessTokenRequestException& e) {
            EXPECT_STREQ(e.what(), message);
            ASSERT_TRUE(e.error());
            EXPECT_EQ(e.error()->code, AccessTokenRequestErrorCode::InvalidGrant);
            // No status, because these refusals arise in the flow itself without an HTTP answer
            // behind them.
            EXPECT_FALSE(e.statusCode());
        }
    };
    expectInvalidGrant(flow.RefreshTokenAsync({}), "Authentication required.");
    expectInvalidGrant(flow.GetOrRefreshTokenAsync({}), "Authentication required.");
    // This overload takes the token to send, so it complains about the empty token and not about
    // the missing sign-in.
    expectInvalidGrant(flow.RefreshTokenAsync("", {}), "Refresh token does not exist.");
    EXPECT_TRUE(provider.Requests().empty());

    // A refresh answer without a refresh token keeps the one sent; without "expires_in" the
    // answer is expired at once, so every GetOrRefresh refreshes again.
    provider.SetHandler(JsonAnswer(200, R"({"access_token":"at-2","token_type":"Bearer"})"));
    auto answer = Run(flow.RefreshTokenAsync("rt-old", {}));
    EXPECT_EQ(answer.refreshToken, "rt-old");
    EXPECT_TRUE(answer.IsExpired());
    auto form = Pairs(provider.Requests().back().body);
    // The refresh form carries neither client id nor secret, and it sends the configured scope
    // again.
    EXPECT_EQ(form,
              (std::vector<std::pair<std::string, std::string>>{
                  {"grant_type", "refresh_token"}, {"refresh_token", "rt-old"}, {"scope", "openid email"}}));
    Run(flow.GetOrRefreshTokenAsync({}));
    Run(flow.GetOrRefreshTokenAsync({}));
    // One explicit refresh plus two GetOrRefresh calls make three.
    EXPECT_EQ(provider.Requests().size(), 3u);
    EXPECT_EQ(Pairs(provider.Requests().back().body)[1].second, "rt-old");

    // A fresh answer is handed back without a request.
    provider.SetHandler(JsonAnswer(200, kTokenBody));
    Run(flow.RefreshTokenAsync({}));
    Run(flow.GetOrRefreshTokenAsync({}));
    // The refresh is the fourth request. Its answer lasts an hour, so the GetOrRefresh after it
    // adds none.
    EXPECT_EQ(provider.Requests().size(), 4u);
    EXPECT_EQ(flow.accessTokenResponse()->refreshToken, "rt-1");
}

TEST(AccessTokenAnswer, BearerRewriteAndExpiry) {
    struct Case {
        std::string type, scheme;
    };
    // Only the exact lower-case "bearer" is rewritten. "BEARER" and "mac" pass through unchanged.
    for (const Case& c :
         {Case{"bearer", "Bearer"}, Case{"BEARER", "BEARER"}, Case{"Bearer", "Bearer"}, Case{"mac", "mac"}}) {
        AccessTokenResponse r;
        r.accessToken = "tok";
        r.tokenType = c.type;
        EXPECT_EQ(r.GetAuthenticationHeader(), std::make_pair(c.scheme, std::string("tok")));
        // GetAuthenticationHeader changes the object too: the rewritten scheme is stored back in
        // tokenType.
        EXPECT_EQ(r.tokenType, c.scheme);
    }
    auto now = std::chrono::system_clock::now();
    struct Expiry {
        std::string token;
        std::optional<int64_t> expiresIn;
        std::optional<UtcTime> issued;
        bool expired;
    };
    // A lifetime of 60 seconds issued two minutes ago ended a minute ago. If the lifetime, the
    // issue time or the token itself is missing, the answer counts as expired, even when the times
    // alone would still be good.
    const Expiry cases[] = {
        {"t", 60, now, false},
        {"t", 60, now - std::chrono::minutes(2), true},
        {"t", std::nullopt, now, true},
        {"t", 60, std::nullopt, true},
        {"", 60, now, true},
    };
    for (const auto& c : cases) {
        AccessTokenResponse r;
        r.accessToken = c.token;
        r.expiresIn = c.expiresIn;
        r.issuedAt = c.issued;
        EXPECT_EQ(r.IsExpired(), c.expired);
    }
    EXPECT_TRUE(AccessTokenResponseExtensions::IsNullOrExpired(std::nullopt));
}

TEST_F(Flow, TransportFailureAndCancellationPassThrough) {
    int closedPort;
    {
        // Port 0 lets the system choose a free port. The probe is gone at the end of the block, so
        // the flow then connects to a port where nothing listens.
        Engine::Browser::LoopbackListener probe;
        probe.Start(0);
        closedPort = probe.Port();
    }
    TestFlow<> flow(Config(), "http://127.0.0.1:" + std::to_string(closedPort));
    flow.GetAuthorizationUrl();
    EXPECT_THROW(Run(flow.ExchangeCodeForAccessTokenAsync(Redirect(flow), {})), HttpRequestException);

    // A provider that never answers: the caller's token ends the call.
    provider.SetHandler(
        [](const auto&, auto&) { std::this_thread::sleep_for(std::chrono::milliseconds(1500)); });
    TestFlow<> slow(Config(), provider.Url());
    slow.GetAuthorizationUrl();
    Engine::CancellationTokenSource source;
    // Cancels after 200 ms, well before the provider's handler returns at 1500 ms, so the task
    // cannot end through an ordinary answer.
    source.CancelAfter(200);
    auto task = slow.ExchangeCodeForAccessTokenAsync(Redirect(slow), source.Token());
    ASSERT_TRUE(Finish(loop, task, 10));
    EXPECT_TRUE(task.IsCanceled());
    EXPECT_FALSE(slow.accessTokenResponse());
}

TEST(QueryText, ParseAndBuild) {
    // Decoding reads "+" as a space; building escapes everything but the unreserved set.
    EXPECT_EQ(UrlBuilder::ParseQuery("a=1+2&b=%41%2b&c&&d="),
              (NameValueCollection{{"a", "1 2"}, {"b", "A+"}, {"c", ""}, {"d", ""}}));
    // SetQueryParameters replaces the old query entirely and leaves the fragment in place. A space
    // is written as %20, although the parser also accepts "+".
    EXPECT_EQ(UrlBuilder::New("https://h.test/p?old=1#frag")
                  .SetQueryParameters({{"x", "a b&c"}, {"y", "~-._"}})
                  .ToString(),
              "https://h.test/p?x=a%20b%26c&y=~-._#frag");
    // Repeated names are joined by commas when read as a record.
    std::optional<AuthorizationCodeResponse> r;
    ASSERT_TRUE(JsonHelper::TryGetFromNameValueCollection({{"code", "a"}, {"code", "b"}}, r));
    EXPECT_EQ(r->code, "a,b");
    // Scheme http or https, a loopback name or address including IPv6, and any numeric port or
    // none are accepted.
    for (const char* url : {"http://127.0.0.1:80/x", "https://localhost/", "http://[::1]:5"})
        EXPECT_TRUE(UrlBuilder::IsLoopbackUrl(url)) << url;
    for (const char* url : {"http://127.0.0.1.evil.test/", "http://user@localhost/", "ftp://localhost/",
                            "http://localhost:80x/", "https://example.test/"})
        EXPECT_FALSE(UrlBuilder::IsLoopbackUrl(url)) << url;
}
