/*
 * Keeps two separate pieces of process-wide state, each behind its own mutex: the installed
 * browser with the last deep link, and the journal with its handler. OpenUrl goes through the
 * browser object, while SystemBrowser::OpenURL touches just the journal and handler. Browser,
 * handler and event are called with these locks released, so they may call back into these
 * functions.
 */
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

// What SystemBrowser::OpenURL keeps.
struct Journal {
    std::mutex mutex;
    std::vector<std::string> opened;
    SystemBrowser::Handler handler;
};
Journal& TheJournal() {
    static Journal* journal = new Journal();
    return *journal;
}
constexpr size_t kJournal = 16;
}  // namespace

bool SystemBrowser::OpenURL(const std::string& url) {
    if (!url.starts_with("https://") && !url.starts_with("http://")) return false;
    Handler handler;
    {
        std::lock_guard lock(TheJournal().mutex);
        auto& opened = TheJournal().opened;
        // Evicts the oldest address before appending: with 16 kept, the 17th goes in at index 15
        // and the former index 0 is gone.
        if (opened.size() == kJournal) opened.erase(opened.begin());
        opened.push_back(url);
        handler = TheJournal().handler;
    }
    if (handler) handler(url);
    return true;
}

std::vector<std::string> SystemBrowser::Opened() {
    std::lock_guard lock(TheJournal().mutex);
    return TheJournal().opened;
}

void SystemBrowser::SetHandler(Handler handler) {
    std::lock_guard lock(TheJournal().mutex);
    TheJournal().handler = std::move(handler);
}

void SystemBrowser::Reset() {
    std::lock_guard lock(TheJournal().mutex);
    TheJournal().opened.clear();
    TheJournal().handler = {};
}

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
    // The local shared_ptr keeps this browser alive through Open even if another thread installs a
    // different one meanwhile.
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
            // Stored before the event is raised, so a listener calling LastDeepLink() gets this
            // URL; the scope ends first because that call locks g_mutex too.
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
