#pragma once
// The platform's "open a URL in the system browser" service and the deep-link event through
// which the app is opened by a URL of its own scheme.
//
// Rules:
// - OpenUrl hands the URL to the installed SystemBrowser and returns at once; what the
//   browser does next runs on its own threads. Without one installed, a HeadlessBrowser with
//   default options serves (it follows redirects and stops at the first page it cannot go on
//   from). The sign-in flows open their pages this way.
// - SystemBrowser::OpenURL is the app's plain "show this address" (terms, payment pages): the
//   headless device shows nothing and fetches nothing; the address goes to the host's
//   handler when one is set and into a short journal (the last 16) that a test reads. The
//   journal is memory only: addresses may carry a bearer token for the page they open.
// - ActivateDeepLink may be called from any thread; DeepLinkActivated() is raised on the main
//   thread (through the loop's action queue) with the URL, and the URL is kept as
//   LastDeepLink(). Without a loop the link is dropped with a warning.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Event.hpp"

namespace Engine::Browser {

class SystemBrowser {
public:
    virtual ~SystemBrowser() = default;
    // Shows the URL; false when the browser cannot take it (not a URL it speaks).
    virtual bool Open(const std::string& url) = 0;

    // Only http and https addresses open; answers whether it did. Any thread.
    static bool OpenURL(const std::string& url);
    static std::vector<std::string> Opened();
    using Handler = std::function<void(const std::string& url)>;
    static void SetHandler(Handler handler);
    // Forgets the journal and the handler.
    static void Reset();
};

// nullptr restores the default.
void SetSystemBrowser(std::shared_ptr<SystemBrowser> browser);
std::shared_ptr<SystemBrowser> GetSystemBrowser();

// Opens the URL in the system browser; false when it refused the URL.
bool OpenUrl(const std::string& url);

Event<const std::string&>& DeepLinkActivated();
void ActivateDeepLink(std::string url);
// The URL of the last deep link raised ("" when none).
std::string LastDeepLink();

}  // namespace Engine::Browser
