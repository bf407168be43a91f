/*
 * Checks the browsers that open a sign-in page and wait for the redirect that answers it, without
 * a real web browser. A ScriptedBrowser, put in place by a BrowserScope, plays the player: when
 * the page is opened, its callback sends requests to the local port or activates deep links.
 * StartAsync returns a task that finishes only while the Engine::Loop runs, so the tests pass both
 * to Finish before they read the result. An answer belongs to a sign-in when its state equals the
 * one in the login address. The last test needs no loop, as it feeds pages straight to the
 * headless browser's page reader.
 */
#include <gtest/gtest.h>

#include "OAuthTestSupport.hpp"
#include "engine/Application.hpp"
#include "engine/Browser/HeadlessBrowser.hpp"
#include "sdk/login/OAuth/AuthenticationSessionBrowsers.hpp"
#include "sdk/login/OAuth/CrossPlatformBrowser.hpp"
#include "sdk/login/OAuth/DeepLinkBrowser.hpp"
#include "sdk/login/OAuth/StandaloneBrowser.hpp"

using namespace Zel::OAuth::Browser;
using OAuthTest::BrowserScope;
using OAuthTest::Finish;
using OAuthTest::RawHttp;
using OAuthTest::ScriptedBrowser;

namespace {

// The state value s-1_4242 is what the waiting browsers match answers against, so the scripted
// answers below repeat it, or change it on purpose.
const std::string kLoginUrl = "http://127.0.0.1:1/authorize?client_id=app&state=s-1_4242";

// Port 0 lets the system choose. The probe ends with the function, which frees the number for the
// browser under test to listen on.
int FreePort() {
    Engine::Browser::LoopbackListener probe;
    probe.Start(0);
    return probe.Port();
}

// The target must begin with its own slash, as nothing is put between it and the port.
std::string At(int port, const std::string& target) {
    return "http://127.0.0.1:" + std::to_string(port) + target;
}

// Answers what it was built with.
class FixedBrowser final : public IBrowser {
public:
    // The address serves as a label: it comes back as redirectUrl in a finished task and so tells
    // which of several browsers was picked.
    explicit FixedBrowser(std::string url) : m_url(std::move(url)) {}
    Engine::Task<BrowserResult> StartAsync(std::string, std::string, int, std::string,
                                           Engine::CancellationToken) override {
        return Engine::FromResult(BrowserResult(BrowserStatus::Success, m_url));
    }

private:
    std::string m_url;
};

}  // namespace

TEST(StandaloneBrowserTest, TakesOnlyTheSignInAnswerAndSendsThePlayerBackToTheApp) {
    Engine::Loop loop;
    int port = FreePort();
    std::vector<OAuthTest::RawAnswer> answers;
    // The callback runs when the login page is opened, and its requests are answered from inside
    // it, so the listener has to be up before the browser is started.
    auto browser = std::make_shared<ScriptedBrowser>([&](const std::string&) {
        // What reaches the port before the answer: a site icon, another sign-in's answer.
        answers.push_back(RawHttp("GET", At(port, "/favicon.ico")));
        answers.push_back(RawHttp("GET", At(port, "/?code=c&state=other_4242")));
        answers.push_back(RawHttp("GET", At(port, "/?code=c%2B1&state=s-1_4242")));
    });
    BrowserScope scope(browser);
    StandaloneBrowser standalone;
    // The redirect address given here is a relay on another host, yet the result is built on
    // localhost and the port, where the answer really arrived.
    auto task = standalone.StartAsync(kLoginUrl, "https://relay.test/r", port, "qvnapp://signin?a=1&b=2", {});
    ASSERT_TRUE(Finish(loop, task));
    auto result = task.Result();
    EXPECT_EQ(result.status, BrowserStatus::Success);
    // The query is handed on as it was sent: %2B stays encoded and is not turned into a plus sign.
    EXPECT_EQ(result.redirectUrl, "http://localhost:" + std::to_string(port) + "/?code=c%2B1&state=s-1_4242");
    EXPECT_EQ(browser->Opened(), std::vector<std::string>{kLoginUrl});

    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0].status, 404);
    EXPECT_EQ(answers[1].status, 404);
    EXPECT_EQ(answers[2].status, 200);
    EXPECT_EQ(answers[2].contentType, "text/html");
    const std::string& page = answers[2].body;
    // The ampersand in the app's address becomes &amp; because it stands inside an HTML attribute.
    // The page carries the address twice, as a refresh and as a link to click.
    EXPECT_NE(page.find("http-equiv=\"refresh\" content=\"0;url=qvnapp://signin?a=1&amp;b=2\""),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<a href=\"qvnapp://signin?a=1&amp;b=2\" onclick=\"closeTab()\">here</a>"),
              std::string::npos);
    for (const char* text : {"Login successful.", "This window can only be closed manually.",
                             "Please close this tab manually.", "This window can be closed manually."})
        EXPECT_NE(page.find(text), std::string::npos) << text;
    EXPECT_EQ(page, StandaloneBrowser::GenerateResponseHtml("qvnapp://signin?a=1&b=2"));

    // The listener lived for this sign-in only.
    EXPECT_EQ(RawHttp("GET", At(port, "/?code=c&state=s-1_4242")).status, 0);
    // The slash is added only where it is absent, so applying the function twice changes nothing
    // more.
    EXPECT_EQ(StandaloneBrowser::AddForwardSlashIfNecessary("http://localhost:5"), "http://localhost:5/");
    EXPECT_EQ(StandaloneBrowser::AddForwardSlashIfNecessary("http://localhost:5/"), "http://localhost:5/");
}

TEST(StandaloneBrowserTest, CancellingBeforeAnyRequestStopsTheListener) {
    Engine::Loop loop;
    int port = FreePort();
    // A null script opens the page and does nothing, so no answer can end the wait before the
    // cancellation does.
    BrowserScope scope(std::make_shared<ScriptedBrowser>(nullptr));
    StandaloneBrowser standalone;
    Engine::CancellationTokenSource source;
    auto task = standalone.StartAsync(kLoginUrl, "", port, "qvnapp://", source.Token());
    // A few turns let the task get as far as waiting; the check after it shows that it did not
    // finish by itself.
    loop.Run(3);
    ASSERT_FALSE(task.IsCompleted());
    source.Cancel();
    ASSERT_TRUE(Finish(loop, task));
    EXPECT_TRUE(task.IsCanceled());
    // Status 0 means that no HTTP answer came at all, unlike the 404 a live listener gives to a
    // wrong request.
    EXPECT_EQ(RawHttp("GET", At(port, "/?code=c&state=s-1_4242")).status, 0) << "connection refused";
}

TEST(StandaloneBrowserTest, ABusyPortFailsWithTheListenersException) {
    Engine::Loop loop;
    Engine::Browser::LoopbackListener holder;
    // Keeps its port for the whole test, so the browser's own listener cannot bind it. The failure
    // travels in the task and comes out at Result, not from StartAsync.
    holder.Start(0);
    auto browser = std::make_shared<ScriptedBrowser>(nullptr);
    BrowserScope scope(browser);
    StandaloneBrowser standalone;
    auto task = standalone.StartAsync(kLoginUrl, "", holder.Port(), "qvnapp://", {});
    ASSERT_TRUE(Finish(loop, task));
    EXPECT_THROW(task.Result(), Engine::Browser::ListenerException);
    EXPECT_TRUE(browser->Opened().empty()) << "no browser without a listener";
}

TEST(DeepLinkBrowserTest, CompletesWithTheDeepLinkThatAnswersTheSignIn) {
    Engine::Loop loop;
    // The first link has no state, the second has another sign-in's state, and the third matches.
    // A match is enough to complete the wait, even when the link carries an error instead of a
    // code.
    BrowserScope scope(std::make_shared<ScriptedBrowser>([](const std::string&) {
        Engine::Browser::ActivateDeepLink("qvnapp://open?page=shop");
        Engine::Browser::ActivateDeepLink("qvnapp://cb?code=c&state=elsewhere");
        Engine::Browser::ActivateDeepLink("qvnapp://cb?error=access_denied&state=s-1_4242");
    }));
    // Compared with the count after both endings, the completed and the cancelled one, to show
    // that no handler is left behind.
    size_t before = Engine::Browser::DeepLinkActivated().Count();
    DeepLinkBrowser browser;
    auto task = browser.StartAsync(kLoginUrl, "qvnapp://cb", 0, "", {});
    ASSERT_TRUE(Finish(loop, task));
    EXPECT_EQ(task.Result().redirectUrl, "qvnapp://cb?error=access_denied&state=s-1_4242");
    EXPECT_EQ(Engine::Browser::DeepLinkActivated().Count(), before) << "unsubscribed when the wait ends";

    Engine::CancellationTokenSource source;
    // Puts a silent browser in place of the first one, whose links would otherwise complete this
    // second wait.
    BrowserScope quiet(std::make_shared<ScriptedBrowser>(nullptr));
    auto waiting = browser.StartAsync(kLoginUrl, "qvnapp://cb", 0, "", source.Token());
    source.Cancel();
    ASSERT_TRUE(Finish(loop, waiting));
    EXPECT_TRUE(waiting.IsCanceled());
    EXPECT_EQ(Engine::Browser::DeepLinkActivated().Count(), before);
}

TEST(CrossPlatformBrowserTest, UsesTheFirstBrowserOfThisPlatform) {
    Engine::Loop loop;
    const std::string platform = Engine::Application::Platform();
    CrossPlatformBrowser browser;
    // Runs the browser and expects the exception that names the platform. It is used for an empty
    // list and again for a list whose only entry has no browser.
    auto expectMissing = [&] {
        auto task = browser.StartAsync(kLoginUrl, "", 0, "", {});
        ASSERT_TRUE(Finish(loop, task));
        try {
            task.Result();
            ADD_FAILURE() << "no browser expected";
        } catch (const NotSupportedException& e) {
            EXPECT_EQ(std::string(e.what()), "There is no browser found for '" + platform + "' platform.");
        }
    };
    expectMissing();
    // An entry for the right platform with a null browser counts as no browser and must not be
    // called.
    browser.platformBrowsers().emplace_back(platform, nullptr);
    expectMissing();
    browser.platformBrowsers().clear();
    // Three entries show the choice: the other platform's is passed over although it comes first,
    // and of the two that match, the earlier one wins.
    browser.platformBrowsers().emplace_back("some-other-platform", std::make_shared<FixedBrowser>("other"));
    browser.platformBrowsers().emplace_back(platform, std::make_shared<FixedBrowser>("first"));
    browser.platformBrowsers().emplace_back(platform, std::make_shared<FixedBrowser>("second"));
    auto task = browser.StartAsync(kLoginUrl, "", 0, "", {});
    ASSERT_TRUE(Finish(loop, task));
    EXPECT_EQ(task.Result().redirectUrl, "first");
}

TEST(SessionBrowsersTest, WithoutTheIosPluginTheyTakeTheirInertForms) {
    Engine::Loop loop;
    ASWebAuthenticationSessionBrowser web;
    web.setPrefersEphemeralWebBrowserSession(true);
    auto task = web.StartAsync(kLoginUrl, "qvnapp:/callback", 0, "", {});
    ASSERT_TRUE(Finish(loop, task));
    // The two session browsers fail in different ways: this one finishes with an error status in
    // its result, while the web view one throws when its result is read.
    EXPECT_EQ(task.Result().status, BrowserStatus::UnknownError);
    EXPECT_EQ(task.Result().error, "Browser could not be started.");

    WKWebViewAuthenticationSessionBrowser view;
    auto failed = view.StartAsync(kLoginUrl, "qvnapp:/callback", 0, "", {});
    ASSERT_TRUE(Finish(loop, failed));
    EXPECT_THROW(failed.Result(), NotImplementedException);

    // Each pair leaves out one argument and supplies the other, so the name in the exception must
    // be that of the empty one.
    for (auto [login, redirect, name] :
         {std::tuple{"", "qvnapp:/cb", "loginUrl"}, {kLoginUrl.c_str(), "", "redirectUrl"}}) {
        auto missing = web.StartAsync(login, redirect, 0, "", {});
        ASSERT_TRUE(Finish(loop, missing));
        try {
            missing.Result();
            ADD_FAILURE() << name;
        } catch (const ArgumentMissingException& e) {
            EXPECT_EQ(e.ParamName(), name);
        }
    }
    // The scheme is the first non-empty piece between colons, so a leading colon is skipped and
    // ":first:second" gives "first".
    EXPECT_EQ(CallbackSchemeOf("qvnapp:/callback"), "qvnapp");
    EXPECT_EQ(CallbackSchemeOf("qvnapp://cb?x=1"), "qvnapp");
    EXPECT_EQ(CallbackSchemeOf(":first:second"), "first");
}

// Each page either leads to a next request or ends the walk. The form in the first case shows most
// of the rules: "login" resolves against /oauth/authorize to /oauth/login, "john doe" is sent as
// john+doe, and the hidden a&amp;b is read as a&b and sent as a%26b. The submit button has no name
// and is not sent.
TEST(HeadlessBrowserPages, RefreshInstructionsAndFormsLeadOn) {
    using Engine::Browser::HeadlessBrowser;
    const std::string base = "http://127.0.0.1:8/oauth/authorize?x=1";
    const std::vector<std::pair<std::string, std::string>> values{{"username", "john doe"}};
    struct Case {
        const char* name;
        std::string html;
        // No step means the walk stops at this page: it has no form or refresh, its form lies in a
        // comment, or a field such as password has no value to fill in.
        std::optional<HeadlessBrowser::Step> step;
    };
    const Case cases[] = {
        {"login form",
         R"(<form method="POST" action="login"><input name="username"><input type=hidden name=csrf value="a&amp;b"><input type="submit" value="Go"></form>)",
         HeadlessBrowser::Step{"POST", "http://127.0.0.1:8/oauth/login", "username=john+doe&csrf=a%26b"}},
        {"get form", R"(<form action="/find"><input type="text" name="username"></form>)",
         HeadlessBrowser::Step{"GET", "http://127.0.0.1:8/find?username=john+doe", ""}},
        {"a field the player has no value for",
         R"(<form method="post"><input name="username"><input type="password" name="password"></form>)",
         std::nullopt},
        {"refresh, non-ASCII before the address",
         "<meta http-equiv=\"Refresh\" content=\"0;\xC3\xA9\xFF URL='qvnapp://done'\">",
         HeadlessBrowser::Step{"GET", "qvnapp://done", ""}},
        {"a page to stop at", "<html><body>Login successful.</body></html>", std::nullopt},
        {"a form inside a comment", "<!-- <form><input name=username></form> -->", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // For a GET form the fields go into the address and the body stays empty; the base's own
        // ?x=1 is not carried over.
        auto step = HeadlessBrowser::FollowPage(base, c.html, values);
        ASSERT_EQ(step.has_value(), c.step.has_value());
        // Both sides are empty at this point, so there is no request to compare.
        if (!step) continue;
        EXPECT_EQ(step->method, c.step->method);
        EXPECT_EQ(step->url, c.step->url);
        EXPECT_EQ(step->body, c.step->body);
    }
}
