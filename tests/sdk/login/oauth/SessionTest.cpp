/*
 * Runs whole sign-ins through AuthenticationSession and checks how each ending is reported and
 * whether the sign-in port is kept or drawn again. The session gets the redirect from a browser
 * object, either a fixed result or a real loopback listener whose opened URL goes to a test
 * function, and the flow then exchanges the code at a local provider. The port is process-wide
 * state shared by the flow, the listener and the tests, so its value is noted before a try and
 * compared afterwards.
 */
#include <gtest/gtest.h>

#include <optional>

#include "OAuthTestSupport.hpp"
#include "sdk/login/OAuth/AuthenticationSession.hpp"
#include "sdk/login/OAuth/StandaloneBrowser.hpp"
#include "sdk/login/OAuth/UrlBuilder.hpp"

using namespace Zel::OAuth::OAuth2;
using Zel::OAuth::Browser::BrowserResult;
using Zel::OAuth::Browser::BrowserStatus;
using Zel::OAuth::Browser::IBrowser;
using Zel::OAuth::Browser::StandaloneBrowser;

namespace {

// Ignores its arguments and hands back an already finished task, so a session can be given any
// browser outcome without a listener or a page.
class FixedResultBrowser final : public IBrowser {
public:
    explicit FixedResultBrowser(BrowserResult result) : m_result(std::move(result)) {}
    Engine::Task<BrowserResult> StartAsync(std::string, std::string, int, std::string,
                                           Engine::CancellationToken) override {
        return Engine::FromResult(m_result);
    }

private:
    BrowserResult m_result;
};

// The player's browser as the relay would drive it: straight to the port the state names.
void AnswerOnStatePort(const std::string& loginUrl) {
    // The state ends in an underscore and the port: "abc_51000" gives "51000". The search runs
    // from the end so that underscores earlier in the state do no harm.
    std::string state = OAuthTest::QueryValue(loginUrl, "state");
    std::string port = state.substr(state.rfind('_') + 1);
    // Runs inside the browser's Open call and blocks until the request ends, so the listener must
    // already be up when the URL is opened and must answer on another thread.
    OAuthTest::RawHttp(
        "GET", "http://127.0.0.1:" + port + "/?code=c&state=" + Zel::OAuth::Utils::UrlBuilder::Escape(state));
}

class Session : public ::testing::Test {
protected:
    // Earlier tests leave their own port behind, so each test starts from a fresh draw.
    void SetUp() override { OAuthTest::DrawFreeSignInPort(); }

    std::shared_ptr<AuthorizationCodeFlow> NewFlow() {
        return std::make_shared<OAuthTest::EndpointFlow<>>(
            AuthorizationCodeFlow::Configuration{"app", "secret", "openid", "https://relay.test/r"},
            provider.Url());
    }
    // Runs a sign-in that must fail with AuthenticationException; answers it.
    AuthenticationException Failed(AuthenticationSession& session, Engine::CancellationToken token = {}) {
        // An exception of another type leaves this helper and fails the test; a sign-in that
        // succeeds is recorded as a failure, and the value returned then only satisfies the
        // signature.
        auto task = session.AuthenticateAsync(token);
        EXPECT_TRUE(OAuthTest::Finish(loop, task, 20));
        try {
            task.Result();
        } catch (const AuthenticationException& e) {
            return e;
        }
        ADD_FAILURE() << "no AuthenticationException";
        return AuthenticationException(AuthenticationError::Other);
    }

    template <class T>
    T Run(Engine::Task<T> task) {
        EXPECT_TRUE(OAuthTest::Finish(loop, task));
        return task.Result();
    }

    Engine::Loop loop;
    // Each test gets its own provider, so request counts start at zero.
    OAuthTest::FakeProvider provider{
        OAuthTest::JsonAnswer(200, R"({"access_token":"at","token_type":"Bearer","expires_in":60})")};
};

}  // namespace

TEST_F(Session, NoRedirectWithinTheLoginTimeOutIsATimeOutAndClosesTheListener) {
    // With no function to call, the browser reports the page as opened but nobody ever answers,
    // which leaves the time-out as the only way to end.
    OAuthTest::BrowserScope scope(std::make_shared<OAuthTest::ScriptedBrowser>(nullptr));
    AuthenticationSession session(NewFlow(), std::make_shared<StandaloneBrowser>(), "qvnapp://");
    EXPECT_EQ(session.loginTimeout(), std::chrono::minutes(10));
    session.setLoginTimeout(std::chrono::seconds(1));
    // Noted before the try, so the listener's old address can be called afterwards.
    int port = AuthorizationCodeFlow::port();
    auto started = std::chrono::steady_clock::now();
    auto e = Failed(session);
    EXPECT_EQ(e.error(), AuthenticationError::Timeout);
    EXPECT_STREQ(e.what(), "Operation timed out.");
    // The limit is 1 s; 900 ms leaves room for timer inaccuracy while still ruling out an
    // immediate failure.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900));
    // Status 0 means no answer came: the listener is gone from the port.
    EXPECT_EQ(OAuthTest::RawHttp("GET", "http://127.0.0.1:" + std::to_string(port) + "/?code=c").status, 0);
    EXPECT_EQ(AuthorizationCodeFlow::port(), port) << "a time-out keeps the port";
}

TEST_F(Session, TheCallersCancellationIsCancelledWithTheInnerFailure) {
    OAuthTest::BrowserScope scope(std::make_shared<OAuthTest::ScriptedBrowser>(nullptr));
    AuthenticationSession session(NewFlow(), std::make_shared<StandaloneBrowser>(), "qvnapp://");
    Engine::CancellationTokenSource source;
    // The login time-out stays at its ten-minute default, so within the 20 s that Failed waits
    // only this cancellation can end the try.
    source.CancelAfter(100);
    auto e = Failed(session, source.Token());
    EXPECT_EQ(e.error(), AuthenticationError::Cancelled);
    EXPECT_STREQ(e.what(), "Operation was cancelled.");
    ASSERT_TRUE(e.InnerException());
    EXPECT_THROW(std::rethrow_exception(e.InnerException()), Engine::OperationCanceledException);
}

TEST_F(Session, BrowserOutcomesBecomeAuthenticationErrors) {
    struct Case {
        BrowserStatus status;
        std::string text;
        AuthenticationError error;
        // Whether the failed try must leave a different port behind: a cancelled sign-in keeps its
        // port, a browser error draws another.
        bool newPort;
    };
    const Case cases[] = {
        {BrowserStatus::UserCanceled, "The player closed the page.", AuthenticationError::Cancelled, false},
        {BrowserStatus::UnknownError, "Browser could not be started.", AuthenticationError::Other, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        AuthenticationSession session(
            NewFlow(), std::make_shared<FixedResultBrowser>(BrowserResult(c.status, "", c.text)),
            "qvnapp://");
        // Called before the port is noted, so that only a change made by the try itself is counted
        // below.
        session.client()->GetAuthorizationUrl();
        int port = AuthorizationCodeFlow::port();
        auto e = Failed(session);
        EXPECT_EQ(e.error(), c.error);
        EXPECT_EQ(e.what(), c.text);
        EXPECT_EQ(AuthorizationCodeFlow::port() != port, c.newPort);
    }
    // Neither outcome carried a code, so the token endpoint was never called.
    EXPECT_TRUE(provider.Requests().empty());

    // The flow's own failures pass on unchanged.
    AuthenticationSession session(NewFlow(),
                                  std::make_shared<FixedResultBrowser>(
                                      BrowserResult(BrowserStatus::Success, "http://l/?code=c&state=x")),
                                  "qvnapp://");
    // The browser reports success, but its state "x" is not the flow's. Failed is not used, since
    // the expected type is SecurityException.
    auto task = session.AuthenticateAsync({});
    ASSERT_TRUE(OAuthTest::Finish(loop, task));
    EXPECT_THROW(task.Result(), SecurityException);
}

TEST_F(Session, ABusyPortFailsTheTryAndTheNextTryUsesANewPort) {
    OAuthTest::BrowserScope scope(std::make_shared<OAuthTest::ScriptedBrowser>(&AnswerOnStatePort));
    auto flow = NewFlow();
    AuthenticationSession session(flow, std::make_shared<StandaloneBrowser>(), "qvnapp://");
    // The drawn port can be taken by another process before this test holds it: draw again.
    Engine::Browser::LoopbackListener holder;
    int busy = 0;
    // Draws the port before building the URL, because the state names the port. busy is set only
    // once holder is listening, so a non-zero value proves the port is occupied.
    for (int attempt = 0; attempt < 20 && !busy; ++attempt) {
        AuthorizationCodeFlow::RandomPort();
        flow->GetAuthorizationUrl();
        try {
            holder.Start(AuthorizationCodeFlow::port());
            busy = AuthorizationCodeFlow::port();
        } catch (const Engine::Browser::ListenerException&) {
        }
    }
    ASSERT_NE(busy, 0) << "no free port to hold";

    auto first = session.AuthenticateAsync({});
    ASSERT_TRUE(OAuthTest::Finish(loop, first));
    // holder still has the port, so the browser's own listener cannot start, and its exception
    // arrives without being turned into an AuthenticationException.
    EXPECT_THROW(first.Result(), Engine::Browser::ListenerException);
    // The failed try has already drawn the next port; the test does not call RandomPort again.
    int next = AuthorizationCodeFlow::port();
    EXPECT_NE(next, busy);

    // The new port may itself be taken meanwhile by another process: each failed try draws again.
    std::optional<AccessTokenResponse> tokens;
    for (int attempt = 0; attempt < 5 && !tokens; ++attempt) {
        // Read anew on each pass, since a failed try changes it. After a success it still holds
        // the port that worked.
        next = AuthorizationCodeFlow::port();
        auto retry = session.AuthenticateAsync({});
        ASSERT_TRUE(OAuthTest::Finish(loop, retry));
        try {
            tokens = retry.Result();
        } catch (const Engine::Browser::ListenerException&) {
            EXPECT_NE(AuthorizationCodeFlow::port(), next);
        }
    }
    ASSERT_TRUE(tokens) << "every try met a busy port";
    EXPECT_EQ(tokens->accessToken, "at");
    // With port 51000 the last six characters of the state must be "_51000", which shows that the
    // state was rebuilt for the new port.
    std::string suffix = "_" + std::to_string(next);
    EXPECT_EQ(flow->state().substr(flow->state().size() - suffix.size()), suffix);
    // Tries that met a busy port never reached the exchange.
    EXPECT_EQ(provider.Requests().size(), 1u);
    // The body is form-encoded like a query, so a leading "?" lets the URL helper read it:
    // "code=c" becomes "?code=c".
    EXPECT_EQ(OAuthTest::QueryValue("?" + provider.Requests()[0].body, "code"), "c");
}
