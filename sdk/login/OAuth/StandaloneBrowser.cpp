#include "sdk/login/OAuth/StandaloneBrowser.hpp"

#include "engine/Browser/LoopbackListener.hpp"
#include "engine/Browser/SystemBrowser.hpp"
#include "engine/Text/MarkupEscape.hpp"
#include "sdk/login/OAuth/UrlBuilder.hpp"

namespace Zel::OAuth::Browser {

using Engine::Browser::ListenerContext;
using Engine::Browser::LoopbackListener;

bool IsSignInAnswer(const std::string& url, const std::string& expectedState) {
    bool answer = false, stateMatches = expectedState.empty();
    for (const auto& [name, value] : Utils::UrlBuilder::ParseQueryOf(url)) {
        if (name == "code" || name == "error") answer = true;
        if (name == "state" && value == expectedState) stateMatches = true;
    }
    return answer && stateMatches;
}

std::string StateOf(const std::string& loginUrl) {
    for (const auto& [name, value] : Utils::UrlBuilder::ParseQueryOf(loginUrl))
        if (name == "state") return value;
    return {};
}

namespace {

// Serves requests until the one that answers the sign-in arrives (listener thread).
void Await(LoopbackListener* listener, Engine::TaskCompletionSource<BrowserResult> pending, std::string page,
           std::string expectedState) {
    listener->GetContext(
        [listener, pending, page, expectedState](std::shared_ptr<ListenerContext> context) mutable {
            if (!IsSignInAnswer(context->Request().url, expectedState)) {
                context->Response().status = 404;
                context->Response().contentType = "text/plain";
                context->Response().body = "Not found";
                context->Close();
                Await(listener, pending, page, expectedState);
                return;
            }
            context->Response().status = 200;
            context->Response().contentType = "text/html";
            context->Response().body = page;
            context->Close();
            pending.TrySetResult(BrowserResult(BrowserStatus::Success, context->Request().url));
        });
}
}  // namespace

std::string StandaloneBrowser::AddForwardSlashIfNecessary(std::string url) {
    if (url.empty() || url.back() != '/') url.push_back('/');
    return url;
}

std::string StandaloneBrowser::GenerateResponseHtml(const std::string& scheme) {
    const std::string s = Engine::EscapeMarkup(scheme);
    return "<!DOCTYPE html>\n"
           "<html>\n"
           "<head>\n"
           "<meta charset=\"utf-8\">\n"
           "<meta http-equiv=\"refresh\" content=\"0;url=" +
           s +
           "\">\n"
           "<title>Login</title>\n"
           "<script>\n"
           "// Give the app a moment to come to the front, then try to close this window.\n"
           "function openAppAndClose() {\n"
           "    setTimeout(function () {\n"
           "        window.close();\n"
           "        if (!window.closed) { alert(\"This window can only be closed manually.\"); }\n"
           "    }, 1000);\n"
           "}\n"
           "// The player followed the link by hand.\n"
           "function closeTab() {\n"
           "    setTimeout(function () {\n"
           "        window.close();\n"
           "        if (!window.closed) { alert(\"Please close this tab manually.\"); }\n"
           "    }, 500);\n"
           "}\n"
           "</script>\n"
           "</head>\n"
           "<body onload=\"openAppAndClose()\">\n"
           "<b>Login successful.</b>\n"
           "<p>Redirecting to the app automatically. If not redirected, click <a href=\"" +
           s +
           "\" onclick=\"closeTab()\">here</a></p>\n"
           "<p>This window can be closed manually.</p>\n"
           "</body>\n"
           "</html>\n";
}

Engine::Task<BrowserResult> StandaloneBrowser::StartAsync(std::string loginUrl, std::string redirectUrl,
                                                          int port, std::string urlScheme,
                                                          Engine::CancellationToken cancellation) {
    Engine::TaskCompletionSource<BrowserResult> pending;
    auto registration = cancellation.Register([pending]() mutable { pending.TrySetCanceled(); });
    m_urlScheme = urlScheme;
    // The listener's address, http://localhost:<port>/, takes the place of the redirect URI:
    // the relay page behind that URI sends the browser on to it.
    LoopbackListener listener;
    listener.Start(port);
    struct StopOnExit {
        LoopbackListener& l;
        ~StopOnExit() { l.Stop(); }
    } stop{listener};
    Await(&listener, pending, GenerateResponseHtml(m_urlScheme), StateOf(loginUrl));
    Engine::Browser::OpenUrl(loginUrl);
    co_return co_await pending.Task();
}

}  // namespace Zel::OAuth::Browser
