/*
 * Exercises the mock authorization server over real HTTP, from the login page through the redirect
 * to the token answers and refusals. The server runs as a scene component on the test's loop, so
 * requests are sent from a second thread while the loop is pumped. Control follows the sign-in: an
 * authorize request is remembered by the server, the login turns it into a redirect with a code,
 * and the token endpoint trades that code once. Steps taken out of this order are refused, which
 * is why the helpers begin with a new authorize request.
 */
#include <gtest/gtest.h>

#include <future>
#include <nlohmann/json.hpp>

#include "OAuthTestSupport.hpp"
#include "engine/SceneObject.hpp"
#include "sdk/login/OAuth/MockServer.hpp"

using Zel::OAuth::Mocking::MockServer;
using Zel::OAuth::Mocking::MockServerAccessTokenResponse;

namespace {

// The tests read the 302 and its location without following it, so nothing has to listen here.
const std::string kRedirect = "http://127.0.0.1:5/cb";

class Mock : public ::testing::Test {
protected:
    void SetUp() override {
        m_object = Engine::SceneObject::Create("mock auth");
        mock = m_object->AddComponent<MockServer>();
        // Port 0 lets the system pick a free port; ListeningUrl() gives the real address. URL and
        // answers are set before the loop runs, because that is when the component starts to
        // listen.
        mock->setServerUrl("http://127.0.0.1:0/");
        mock->accessTokenResponses().push_back({"alice"});
        mock->accessTokenResponses().push_back({"john+doe"});
        loop.Run(2);
        ASSERT_TRUE(mock->IsListening());
    }

    // One request from another thread while the loop runs the server.
    OAuthTest::RawAnswer Call(const std::string& method, const std::string& target,
                              const std::string& body = {}) {
        // The HTTP call blocks, and made on this thread it would stop the loop that has to answer
        // it. The lambda may capture by reference because get() below waits for it before the
        // arguments go out of scope.
        auto future = std::async(std::launch::async, [&] {
            return OAuthTest::RawHttp(method, mock->ListeningUrl() + target, body);
        });
        // A zero wait only polls the future, so the loop keeps turning between checks.
        EXPECT_TRUE(loop.RunUntil(
            [&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20));
        return future.get();
    }
    // Leaves a pending authorization in the server for the next login. The extra text is appended
    // as it is, so it must start with "&" and be escaped already.
    OAuthTest::RawAnswer Authorize(const std::string& extra = {}) {
        return Call("GET", "/oauth/authorize?response_type=code&client_id=app&redirect_uri=" +
                               std::string("http%3A%2F%2F127.0.0.1%3A5%2Fcb") + "&scope=read&state=S" +
                               extra);
    }
    // A fresh code for alice.
    std::string Code() {
        Authorize();
        auto login = Call("POST", "/oauth/login", "username=alice");
        return OAuthTest::QueryValue(login.location, "code");
    }
    // The redirect URI has to be the one Authorize sent, since the server compares the two.
    std::string ExchangeForm(const std::string& code) {
        return "grant_type=authorization_code&code=" + code +
               "&client_id=app&redirect_uri=http%3A%2F%2F127.0.0.1%3A5%2Fcb";
    }

    Engine::Loop loop;
    std::shared_ptr<Engine::SceneObject> m_object;
    // Points to the component on m_object and is of use only as long as that object lives.
    MockServer* mock = nullptr;
};

}  // namespace

TEST_F(Mock, LoginPageThenARedirectWithAFreshCodeOrTheServerError) {
    auto page = Authorize();
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.contentType, "text/html");
    EXPECT_EQ(page.body, MockServer::LoginPage());
    for (const char* text : {"<title>Mock Auth Server</title>", "method=\"post\" action=\"login\"",
                             "name=\"username\"", "Username:", "value=\"Login\""})
        EXPECT_NE(page.body.find(text), std::string::npos) << text;

    auto login = Call("POST", "/oauth/login", "username=alice");
    EXPECT_EQ(login.status, 302);
    EXPECT_EQ(login.location.rfind(kRedirect + "?code=", 0), 0u) << login.location;
    std::string code = OAuthTest::QueryValue(login.location, "code");
    // 36 characters is the length of a UUID in text form: 32 hex digits and 4 hyphens.
    EXPECT_EQ(code.size(), 36u);
    EXPECT_EQ(OAuthTest::QueryValue(login.location, "state"), "S");
    EXPECT_NE(Code(), code) << "every code is new";

    // The login form is read as sent, without decoding: "+" stays a "+".
    Authorize();
    // Decoded, the name would be "john doe", which matches neither configured answer, and the
    // redirect would carry no code.
    EXPECT_FALSE(
        OAuthTest::QueryValue(Call("POST", "/oauth/login", "username=john+doe").location, "code").empty());
    Authorize();
    auto unknown = Call("POST", "/oauth/login", "username=mallory");
    EXPECT_EQ(unknown.status, 302);
    // An unknown user is still sent back to the client, with an error in place of the code and the
    // state unchanged.
    EXPECT_EQ(unknown.location, kRedirect + "?error=server_error&state=S");
}

TEST_F(Mock, TokenAnswersCarryEveryFieldAndCodesAndRefreshTokensAreChecked) {
    std::string code = Code();
    auto exchange = Call("POST", "/oauth/token", ExchangeForm(code));
    ASSERT_EQ(exchange.status, 200);
    EXPECT_EQ(exchange.contentType, "application/json");
    // ordered_json keeps the members as they stand in the text; the plain json type would sort
    // them and hide their order.
    auto json = nlohmann::ordered_json::parse(exchange.body);
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"access_token", "id_token", "refresh_token", "token_type",
                                              "expires_in", "scope"}));
    // The field is sent as null and not left out. The key list above is what proves its presence,
    // since operator[] on a mutable object would add a null for a missing key.
    EXPECT_TRUE(json["id_token"].is_null());
    EXPECT_EQ(json["token_type"], "Bearer");
    EXPECT_EQ(json["expires_in"], 3600);
    EXPECT_EQ(json["scope"], "read");
    EXPECT_NE(json["access_token"], json["refresh_token"]);

    struct Case {
        const char* name;
        std::string form;
        int status;
        std::string error;
    };
    std::string refresh = json["refresh_token"];
    // The first case sends again the code exchanged above, so it depends on that exchange having
    // succeeded.
    const Case cases[] = {
        {"a code is good once", ExchangeForm(code), 400, "invalid_grant"},
        {"another code", ExchangeForm("00000000-0000-4000-8000-000000000000"), 400, "invalid_grant"},
        {"an issued refresh token", "grant_type=refresh_token&refresh_token=" + refresh, 200, ""},
        {"an unknown refresh token", "grant_type=refresh_token&refresh_token=guess", 400, "invalid_grant"},
        {"another grant", "grant_type=password&username=a", 400, "unsupported_grant_type"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = Call("POST", "/oauth/token", c.form);
        EXPECT_EQ(answer.status, c.status);
        auto body = nlohmann::ordered_json::parse(answer.body);
        if (c.status == 200) {
            EXPECT_TRUE(body["refresh_token"].is_null()) << "a refresh answer carries no refresh token";
            EXPECT_EQ(body["access_token"].get<std::string>().size(), 36u);
        } else {
            EXPECT_EQ(body["error"], c.error);
            EXPECT_TRUE(body.contains("error_uri"));
        }
        if (c.error == "unsupported_grant_type") {
            EXPECT_EQ(body["error_description"],
                      "Unsupported grant type. Supported grant types are: 'authorization_code' and "
                      "'refresh_token'");
        }
    }

    // A refresh-token form that also carries a code and a client id is a code exchange.
    auto both = Call("POST", "/oauth/token",
                     "grant_type=refresh_token&code=" + Code() +
                         "&client_id=app&redirect_uri=http%3A%2F%2F127.0.0.1%3A5%2Fcb");
    EXPECT_EQ(both.status, 200);
    // The refresh token tells the two grants apart: a code exchange issues one, while a refresh
    // answers without.
    EXPECT_FALSE(nlohmann::json::parse(both.body)["refresh_token"].is_null());
}

TEST_F(Mock, RequestsOutsideTheGrantAreRefused) {
    struct Case {
        const char* name;
        // Stored as a function so that the requests go out in the order of the table, not while
        // the table is built.
        std::function<OAuthTest::RawAnswer()> send;
        int status;
        std::string location;  // "" = none
    };
    // Order matters for the first case, which needs a server that has not seen an authorize
    // request. Errors found before the redirect address is accepted answer 400 directly. The plain
    // challenge comes with a valid address, so its error travels back in the redirect.
    const Case cases[] = {
        {"login before any authorization", [&] { return Call("POST", "/oauth/login", "username=alice"); },
         400, ""},
        {"redirect off this machine",
         [&] {
             return Call(
                 "GET",
                 "/oauth/authorize?response_type=code&client_id=app&redirect_uri=https%3A%2F%2Fevil.test"
                 "%2Fcb&state=S");
         },
         400, ""},
        {"no client id", [&] { return Call("GET", "/oauth/authorize?response_type=code&redirect_uri=x"); },
         400, ""},
        {"plain challenge", [&] { return Authorize("&code_challenge=abc&code_challenge_method=plain"); }, 302,
         kRedirect +
             "?error=invalid_request&error_description=Only%20the%20S256%20code%20challenge%20method%20is%20"
             "supported.&state=S"},
        {"login without a body", [&] { return Call("POST", "/oauth/login"); }, 400, ""},
        {"token without a body", [&] { return Call("POST", "/oauth/token"); }, 400, ""},
        {"code for another client",
         [&] {
             // The code itself is valid here; only the client id differs from the one that asked
             // for it.
             std::string code = Code();
             return Call(
                 "POST", "/oauth/token",
                 "grant_type=authorization_code&code=" + code + "&client_id=other&redirect_uri=" + kRedirect);
         },
         400, ""},
        {"code with another redirect URI",
         [&] {
             // Code() is evaluated as an argument, so its own requests are complete before the
             // token request is sent.
             return Call("POST", "/oauth/token",
                         "grant_type=authorization_code&code=" + Code() +
                             "&client_id=app&redirect_uri=http://localhost/x");
         },
         400, ""},
        {"code without its verifier",
         [&] {
             Authorize(
                 "&code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM&code_challenge_method=S256");
             // Code() cannot be used here: it would send another authorize request without the
             // challenge, and the code would then need no verifier.
             std::string code =
                 OAuthTest::QueryValue(Call("POST", "/oauth/login", "username=alice").location, "code");
             return Call("POST", "/oauth/token", ExchangeForm(code));
         },
         400, ""},
        {"site icon", [&] { return Call("GET", "/favicon.ico"); }, 404, ""},
        {"another route", [&] { return Call("GET", "/oauth/token"); }, 404, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = c.send();
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.location, c.location);
    }
    // The right verifier passes.
    Authorize("&code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM&code_challenge_method=S256");
    std::string code = OAuthTest::QueryValue(Call("POST", "/oauth/login", "username=alice").location, "code");
    // This verifier hashes to the challenge sent above, so the same form that was refused without
    // it now passes.
    EXPECT_EQ(Call("POST", "/oauth/token",
                   ExchangeForm(code) + "&code_verifier=dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")
                  .status,
              200);
}

TEST(MockServerSettings, ListensOnlyOnALoopbackAddressEndingInASlash) {
    Engine::Loop loop;
    // Each URL breaks one rule: a host off this machine, no closing slash, https, and a path after
    // the port.
    for (const char* url :
         {"http://example.test:0/", "http://127.0.0.1:0", "https://127.0.0.1:0/", "http://127.0.0.1:0/x/"}) {
        auto object = Engine::SceneObject::Create("mock");
        auto* mock = object->AddComponent<MockServer>();
        mock->setServerUrl(url);
        loop.Run(2);
        EXPECT_FALSE(mock->IsListening()) << url;
    }
    auto object = Engine::SceneObject::Create("mock");
    auto* mock = object->AddComponent<MockServer>();
    // The defaults are read without running the loop afterwards, so the test does not depend on
    // the default port being free.
    EXPECT_EQ(mock->serverUrl(), "http://localhost:8001/");
    EXPECT_FALSE(mock->authorizationCodeErrorEnabled());
}
