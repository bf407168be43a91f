#include "engine/Browser/SystemBrowser.hpp"

#include <mutex>

#include "engine/Browser/HeadlessBrowser.hpp"
#include "engine/Http/HttpRequest.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"

namespace Engine::Browser {

namespace {
std::mutex g_mutex;
std::shared_ptr<SystemBrowser> g_browser;
std::string g_lastDeepLink;
}  // namespace

void SetSystemBrowser(std::shared_ptr<SystemBrowser> browser) {
    std::lock_guard lock(g_mutex);
    g_browser = std::move(browser);
}

std::shared_ptr<SystemBrowser> GetSystemBrowser() {
    std::lock_guard lock(g_mutex);
    if (!g_browser) g_browser = std::make_shared<HeadlessBrowser>();
    return g_browser;
}

bool OpenUrl(const std::string& url) {
    auto browser = GetSystemBrowser();
    bool taken = browser->Open(url);
    if (!taken) Engine::Log::Warning("The browser refused to open " + Engine::Http::UrlForLog(url));
    return taken;
}

Event<const std::string&>& DeepLinkActivated() {
    static Event<const std::string&> event;
    return event;
}

void ActivateDeepLink(std::string url) {
    // Loop::Post drops the action, with a warning, when there is no loop.
    Engine::Loop::Post([url = std::move(url)] {
        {
            std::lock_guard lock(g_mutex);
            g_lastDeepLink = url;
        }
        DeepLinkActivated().RaiseGuarded(url);
    });
}

std::string LastDeepLink() {
    std::lock_guard lock(g_mutex);
    return g_lastDeepLink;
}

}  // namespace Engine::Browser
