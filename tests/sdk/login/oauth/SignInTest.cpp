// Whole browser sign-ins: the in-app mock authorization server, the back end's relay page,
// the loopback browser and the headless system browser typing into the login form.

#include <gtest/gtest.h>

#include "OAuthTestSupport.hpp"
#include "apps/backend/BackendFixture.hpp"
#include "engine/Browser/HeadlessBrowser.hpp"
#include "engine/SceneObject.hpp"
#include "sdk/login/OAuth/AuthenticationSession.hpp"
#include "sdk/login/OAuth/AuthorizationCodeFlowWithPkce.hpp"
#include "sdk/login/OAuth/MockServer.hpp"
#include "sdk/login/OAuth/ProviderClients.hpp"
#include "sdk/login/OAuth/StandaloneBrowser.hpp"

using namespace Zel::OAuth::OAuth2;
using Engine::Browser::HeadlessBrowser;
using Engine::Browser::HeadlessBrowserOptions;
using Zel::OAuth::Clients::MockServerAuth;
using Zel::OAuth::Mocking::MockServer;
using Zel::OAuth::Mocking::MockServerAccessTokenResponse;

namespace {

class SignIn : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new QvnTest::TempDir("oauth-relay");
        s_backend = new QvnTest::BackendProcess;
        QvnTest::BackendOptions options;
        options.seed = QvnTest::DemoSeed();
        options.tls = false;
        std::string error;
        if (!s_backend->Start(s_dir->Path(), options, &error))
            s_error = error.empty() ? "back end did not start" : error;
    }
    static void TearDownTestSuite() {
        delete s_backend;
        delete s_dir;
    }

    void SetUp() override {
        ASSERT_TRUE(s_error.empty()) << s_error;
        m_object = Engine::SceneObject::Create("mock auth");
        mock = m_object->AddComponent<MockServer>();
        mock->setServerUrl("http://127.0.0.1:0/");
        mock->accessTokenResponses().push_back({"alice"});
        loop.Run(2);
        ASSERT_TRUE(mock->IsListening());
        OAuthTest::DrawFreeSignInPort();  // each case on a port of its own
    }

    // The account service's relay page, which sends the browser on to the loopback port.
    static std::string Relay() { return s_backend->HttpUrl() + "/zel/auth2/facebook/js/redirect"; }
    AuthorizationCodeFlow::Configuration Config() const {
        return {"mock-app", "mock-secret", "openid profile", Relay()};
    }

    std::shared_ptr<HeadlessBrowser> Player(const std::string& username) {
        HeadlessBrowserOptions options;
        options.formValues = {{"username", username}};
        options.appUrlSchemes = {"qvnapp"};
        return std::make_shared<HeadlessBrowser>(options);
    }

    template <class T>
    T Run(Engine::Task<T> task) {
        EXPECT_TRUE(OAuthTest::Finish(loop, task, 30));
        return task.Result();
    }

    Engine::Loop loop;
    std::shared_ptr<Engine::SceneObject> m_object;
    MockServer* mock = nullptr;
    static inline QvnTest::TempDir* s_dir = nullptr;
    static inline QvnTest::BackendProcess* s_backend = nullptr;
    static inline std::string s_error;
};

}  // namespace

TEST_F(SignIn, CodeFlowThroughTheRelayToTheLoopbackListenerAndBackToTheApp) {
    auto player = Player("alice");
    OAuthTest::BrowserScope scope(player);
    auto flow = std::make_shared<MockServerAuth>(Config(), mock->ListeningUrl());
    AuthenticationSession session(flow, std::make_shared<Zel::OAuth::Browser::StandaloneBrowser>(),
                                  "qvnapp://signin");
    EXPECT_TRUE(session.ShouldAuthenticate());

    auto tokens = Run(session.AuthenticateAsync({}));
    EXPECT_EQ(tokens.accessToken.size(), 36u);
    ASSERT_TRUE(tokens.refreshToken);
    EXPECT_EQ(tokens.refreshToken->size(), 36u);
    EXPECT_EQ(tokens.tokenType, "Bearer");
    EXPECT_EQ(tokens.expiresIn, 3600);
    EXPECT_EQ(tokens.scope, "openid profile");
    EXPECT_FALSE(tokens.idToken);
    EXPECT_FALSE(session.ShouldAuthenticate());

    // The way the player's browser went: form, login, relay, loopback page, back into the app.
    ASSERT_TRUE(player->WaitForNavigations(1, 10000));
    auto visits = player->Visits();
    ASSERT_EQ(visits.size(), 4u);
    EXPECT_EQ(visits[0].url, mock->ListeningUrl() + "/oauth/authorize");
    EXPECT_EQ(visits[0].status, 200);
    EXPECT_EQ(visits[1].method, "POST");
    EXPECT_EQ(visits[1].url, mock->ListeningUrl() + "/oauth/login");
    EXPECT_EQ(visits[1].status, 302);
    EXPECT_EQ(visits[2].url, Relay());
    EXPECT_EQ(visits[2].status, 302);
    EXPECT_EQ(visits[3].url, "http://localhost:" + std::to_string(AuthorizationCodeFlow::port()) + "/");
    EXPECT_EQ(visits[3].status, 200);
    EXPECT_EQ(player->Ends(), std::vector<HeadlessBrowser::End>{HeadlessBrowser::End::DeepLink});
    ASSERT_TRUE(loop.RunUntil([] { return Engine::Browser::LastDeepLink() == "qvnapp://signin"; }, 5));

    // Refresh: new access token, the refresh token that was sent is kept.
    auto refreshed = Run(session.RefreshTokenAsync({}));
    EXPECT_NE(refreshed.accessToken, tokens.accessToken);
    EXPECT_EQ(refreshed.refreshToken, tokens.refreshToken);
    auto header = Run(session.GetAuthenticationHeaderAsync());
    EXPECT_EQ(header, std::make_pair(std::string("Bearer"), refreshed.accessToken));

    // The mock's client reads no user information: none, without a request.
    EXPECT_FALSE(session.SupportsUserInfo());
    EXPECT_EQ(Run(session.GetUserInfoAsync({})), nullptr);
}

TEST_F(SignIn, PkceVerifierIsCheckedByTheServer) {
    OAuthTest::BrowserScope scope(Player("alice"));
    auto flow = std::make_shared<OAuthTest::TamperablePkceFlow>(Config(), mock->ListeningUrl());
    AuthenticationSession session(flow, std::make_shared<Zel::OAuth::Browser::StandaloneBrowser>(),
                                  "qvnapp://signin");
    EXPECT_EQ(Run(session.AuthenticateAsync({})).accessToken.size(), 36u);

    flow->tamper = true;
    auto task = session.AuthenticateAsync({});
    ASSERT_TRUE(OAuthTest::Finish(loop, task, 30));
    try {
        task.Result();
        ADD_FAILURE() << "a wrong verifier was accepted";
    } catch (const AccessTokenRequestException& e) {
        EXPECT_EQ(e.statusCode(), 400);
        ASSERT_TRUE(e.error());
        EXPECT_EQ(e.error()->code, AccessTokenRequestErrorCode::InvalidGrant);
    }
}

TEST_F(SignIn, ServerSettingsMakeEachPhaseFail) {
    struct Case {
        const char* name;
        std::string username = "alice";
        std::optional<AuthorizationCodeRequestErrorCode> authorizeError;    // the server's setting
        std::optional<AccessTokenRequestErrorCode> exchangeError;           // the user's setting
        std::optional<AuthorizationCodeRequestErrorCode> expectedRedirect;  // what the sign-in fails with
    };
    const Case cases[] = {
        {"unknown user", "mallory", std::nullopt, std::nullopt,
         AuthorizationCodeRequestErrorCode::ServerError},
        {"authorization refused", "alice", AuthorizationCodeRequestErrorCode::AccessDenied, std::nullopt,
         AuthorizationCodeRequestErrorCode::AccessDenied},
        {"exchange refused", "alice", std::nullopt, AccessTokenRequestErrorCode::InvalidGrant, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mock->setAuthorizationCodeErrorEnabled(c.authorizeError.has_value());
        if (c.authorizeError) mock->setAuthorizationCodeError(*c.authorizeError);
        auto& user = mock->accessTokenResponses().at(0);
        user.accessTokenErrorEnabled = c.exchangeError.has_value();
        if (c.exchangeError) user.accessTokenError = *c.exchangeError;

        OAuthTest::BrowserScope scope(Player(c.username));
        auto flow = std::make_shared<MockServerAuth>(Config(), mock->ListeningUrl());
        AuthenticationSession session(flow, std::make_shared<Zel::OAuth::Browser::StandaloneBrowser>(),
                                      "qvnapp://x");
        auto task = session.AuthenticateAsync({});
        ASSERT_TRUE(OAuthTest::Finish(loop, task, 30));
        try {
            task.Result();
            ADD_FAILURE() << "signed in";
        } catch (const AuthorizationCodeRequestException& e) {
            ASSERT_TRUE(c.expectedRedirect);
            EXPECT_EQ(e.error().code, *c.expectedRedirect);
            EXPECT_EQ(e.error().state, flow->state());
        } catch (const AccessTokenRequestException& e) {
            ASSERT_TRUE(c.exchangeError);
            EXPECT_EQ(e.statusCode(), 400);
            ASSERT_TRUE(e.error());
            EXPECT_EQ(e.error()->code, *c.exchangeError);
        }
        EXPECT_FALSE(flow->accessTokenResponse());
    }

    // A refresh error of the user's setting.
    mock->setAuthorizationCodeErrorEnabled(false);
    auto& user = mock->accessTokenResponses().at(0);
    user.accessTokenErrorEnabled = false;
    user.accessTokenErrorOnRefreshEnabled = true;
    user.accessTokenErrorOnRefresh = AccessTokenRequestErrorCode::InvalidScope;
    OAuthTest::BrowserScope scope(Player("alice"));
    auto flow = std::make_shared<MockServerAuth>(Config(), mock->ListeningUrl());
    AuthenticationSession session(flow, std::make_shared<Zel::OAuth::Browser::StandaloneBrowser>(),
                                  "qvnapp://x");
    auto tokens = Run(session.AuthenticateAsync({}));
    auto refresh = session.RefreshTokenAsync({});
    ASSERT_TRUE(OAuthTest::Finish(loop, refresh));
    try {
        refresh.Result();
        ADD_FAILURE() << "refreshed";
    } catch (const AccessTokenRequestException& e) {
        ASSERT_TRUE(e.error());
        EXPECT_EQ(e.error()->code, AccessTokenRequestErrorCode::InvalidScope);
    }
    EXPECT_EQ(flow->accessTokenResponse()->accessToken, tokens.accessToken);
}
