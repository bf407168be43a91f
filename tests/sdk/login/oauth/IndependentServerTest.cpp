// The sign-in against an authorization server written apart from ours (tests/peers/oauth_peer.py,
// on the python OAuth library): authorization code with PKCE required, HTTP Basic client
// authentication, refresh.

#include <gtest/gtest.h>

#include <thread>

#include "OAuthTestSupport.hpp"
#include "engine/Browser/HeadlessBrowser.hpp"
#include "sdk/login/OAuth/AuthenticationSession.hpp"
#include "sdk/login/OAuth/StandaloneBrowser.hpp"
#include "support/TestSupport.hpp"

using namespace Zel::OAuth::OAuth2;

namespace {

// Each test gets its own peer process, port file and browser. Members are destroyed in reverse
// order, so the session goes before the loop, and the child process before the directory that
// holds its output.
class IndependentServer : public ::testing::Test {
protected:
    void SetUp() override {
        std::string python = QvnTest::PythonPath();
        // The shell's exit status tells whether the import works. A skip in SetUp also keeps the
        // test body from running.
        if (python.empty() || std::system((python + " -c 'import oauthlib' 2>/dev/null").c_str()) != 0)
            GTEST_SKIP() << "python3 with oauthlib (python3-oauthlib) missing";
        auto portFile = dir / "port";
        ASSERT_TRUE(peer.Start({python, (QvnTest::SourceDir() / "tests/peers/oauth_peer.py").string(),
                                "--port-file", portFile.string()},
                               dir / "peer.out", dir / "peer.err"));
        // The port file appearing is the sign that the peer is up. 200 rounds of 25 ms wait about
        // five seconds, after which the peer's error output explains the failure.
        for (int i = 0; i < 200 && !std::filesystem::exists(portFile); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        ASSERT_TRUE(std::filesystem::exists(portFile)) << QvnTest::ReadFile(dir / "peer.err");
        server = "http://127.0.0.1:" + QvnTest::ReadFile(portFile);
        // Has to come before Flow(), which writes the current port into the redirect URI.
        OAuthTest::DrawFreeSignInPort();
    }

    std::shared_ptr<OAuthTest::TamperablePkceFlow> Flow(std::string secret = "peer-secret") {
        std::string redirect = "http://localhost:" + std::to_string(AuthorizationCodeFlow::port()) + "/";
        return std::make_shared<OAuthTest::TamperablePkceFlow>(
            AuthorizationCodeFlow::Configuration{"qvn-client", std::move(secret), "profile email", redirect},
            server, "/authorize", "/token");
    }
    Engine::Task<AccessTokenResponse> SignIn(const std::shared_ptr<AuthorizationCodeFlow>& flow) {
        // Kept in a member because the task runs on after this function returns, and because the
        // refresh test uses the same session again. A second sign-in replaces it.
        session = std::make_unique<AuthenticationSession>(
            flow, std::make_shared<Zel::OAuth::Browser::StandaloneBrowser>(), "qvnapp://signin");
        return session->AuthenticateAsync({});
    }

    QvnTest::TempDir dir{"oauth-peer"};
    QvnTest::ChildProcess peer;
    std::string server;
    Engine::Loop loop;
    OAuthTest::BrowserScope browser{std::make_shared<Engine::Browser::HeadlessBrowser>()};
    std::unique_ptr<AuthenticationSession> session;
};

}  // namespace

TEST_F(IndependentServer, PkceCodeFlowAndRefresh) {
    auto flow = Flow();
    auto task = SignIn(flow);
    ASSERT_TRUE(OAuthTest::Finish(loop, task, 30));
    auto tokens = task.Result();
    EXPECT_FALSE(tokens.accessToken.empty());
    EXPECT_EQ(tokens.tokenType, "Bearer");
    EXPECT_EQ(tokens.expiresIn, 3600);
    ASSERT_TRUE(tokens.HasRefreshToken());

    auto refresh = session->RefreshTokenAsync({});
    ASSERT_TRUE(OAuthTest::Finish(loop, refresh));
    auto refreshed = refresh.Result();
    // Proves that the peer issued something new and the session did not hand back its stored
    // answer.
    EXPECT_NE(refreshed.accessToken, tokens.accessToken);
    EXPECT_TRUE(refreshed.HasRefreshToken());
}

TEST_F(IndependentServer, WrongVerifierOrSecretIsRefused) {
    struct Case {
        const char* name;
        bool tamper;
        std::string secret;
        AccessTokenRequestErrorCode error;
    };
    // Each case spoils one thing and leaves the other right, so the error code shows which check
    // refused it: the verifier gives InvalidGrant, the secret InvalidClient.
    const Case cases[] = {
        {"verifier of another URL", true, "peer-secret", AccessTokenRequestErrorCode::InvalidGrant},
        {"wrong client secret", false, "guess", AccessTokenRequestErrorCode::InvalidClient},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto flow = Flow(c.secret);
        // Set before the sign-in starts, so it applies to the URL and exchange of this round.
        flow->tamper = c.tamper;
        auto task = SignIn(flow);
        ASSERT_TRUE(OAuthTest::Finish(loop, task, 30));
        try {
            task.Result();
            ADD_FAILURE() << "signed in";
        } catch (const AccessTokenRequestException& e) {
            ASSERT_TRUE(e.error()) << e.what();
            EXPECT_EQ(e.error()->code, c.error);
            // An absent status becomes 0 and fails the comparison.
            EXPECT_GE(e.statusCode().value_or(0), 400);
        }
    }
}
