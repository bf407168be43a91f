#pragma once
// The platform's "open a URL in the system browser" service and the deep-link event through
// which the app is opened by a URL of its own scheme.
//
// Rules:
// - OpenUrl hands the URL to the installed SystemBrowser and returns at once; what the
//   browser does next runs on its own threads. Without one installed, a HeadlessBrowser with
//   default options serves (it follows redirects and stops at the first page it cannot go on
//   from).
// - ActivateDeepLink may be called from any thread; DeepLinkActivated() is raised on the main
//   thread (through the loop's action queue) with the URL, and the URL is kept as
//   LastDeepLink(). Without a loop the link is dropped with a warning.

#include <memory>
#include <string>

#include "engine/Event.hpp"

namespace Engine::Browser {

class SystemBrowser {
public:
    virtual ~SystemBrowser() = default;
    // Shows the URL; false when the browser cannot take it (not a URL it speaks).
    virtual bool Open(const std::string& url) = 0;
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
