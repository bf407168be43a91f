#pragma once
// Picks the browser of the platform the app runs on (Engine::Application::Platform()).

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sdk/login/OAuth/IBrowser.hpp"

namespace Zel::OAuth::Browser {

// The platform has no browser in the map.
class NotSupportedException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CrossPlatformBrowser final : public IBrowser {
public:
    using PlatformBrowsers = std::vector<std::pair<std::string, std::shared_ptr<IBrowser>>>;

    // Hands every argument to the first entry of the current platform; fails with
    // NotSupportedException "There is no browser found for '<platform>' platform." without one.
    Engine::Task<BrowserResult> StartAsync(std::string loginUrl, std::string redirectUrl, int port,
                                           std::string urlScheme,
                                           Engine::CancellationToken cancellation) override;

    PlatformBrowsers& platformBrowsers() { return m_platformBrowsers; }

private:
    PlatformBrowsers m_platformBrowsers;
};

}  // namespace Zel::OAuth::Browser
