#pragma once
// The system browser with a loopback listener: the provider (through the account service's
// relay page) sends the browser to http://localhost:<port>/, where the listener takes the
// sign-in's answer and shows a page that returns the player to the app through its URL scheme.
//
// The listener binds 127.0.0.1 only and lives for one StartAsync. It takes only the request
// that answers this sign-in (a "code" or "error" with the state of the authorization URL);
// any other request (a site icon, a stray local client) is answered 404 and the wait goes on.

#include <memory>
#include <mutex>
#include <string>

#include "engine/Task.hpp"
#include "sdk/login/OAuth/IBrowser.hpp"

namespace Zel::OAuth::Browser {

class StandaloneBrowser final : public IBrowser {
public:
    // Fails with Engine::Browser::ListenerException when the port cannot be listened on.
    Engine::Task<BrowserResult> StartAsync(std::string loginUrl, std::string redirectUrl, int port,
                                           std::string urlScheme,
                                           Engine::CancellationToken cancellation) override;

    // The page the listener answers with; the scheme is HTML-escaped.
    static std::string GenerateResponseHtml(const std::string& scheme);
    static std::string AddForwardSlashIfNecessary(std::string url);

private:
    std::string m_urlScheme;
};

}  // namespace Zel::OAuth::Browser
