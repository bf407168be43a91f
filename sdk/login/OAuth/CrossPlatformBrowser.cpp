#include "sdk/login/OAuth/CrossPlatformBrowser.hpp"

#include "engine/Application.hpp"
#include "engine/Text/Format.hpp"

namespace Zel::OAuth::Browser {

Engine::Task<BrowserResult> CrossPlatformBrowser::StartAsync(std::string loginUrl, std::string redirectUrl,
                                                             int port, std::string urlScheme,
                                                             Engine::CancellationToken cancellation) {
    const std::string platform = Engine::Application::Platform();
    std::shared_ptr<IBrowser> browser;
    bool found = false;
    for (const auto& [key, value] : m_platformBrowsers)
        if (key == platform) {
            browser = value;
            found = true;
            break;
        }
    if (!found || !browser)
        throw NotSupportedException(
            Engine::Format("There is no browser found for '{0}' platform.", platform));
    co_return co_await browser->StartAsync(std::move(loginUrl), std::move(redirectUrl), port,
                                           std::move(urlScheme), std::move(cancellation));
}

}  // namespace Zel::OAuth::Browser
