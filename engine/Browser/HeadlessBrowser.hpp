#pragma once
// A headless system browser: it fetches a page with the engine's HTTP client and goes on
// the way a player's browser would, until it reaches a page it cannot go on from.
//
// One navigation per Open(), on a worker thread of its own:
//   - a 3xx answer with a Location goes on to that address (GET);
//   - an HTML page with a refresh instruction ("0;url=...") goes on to its address;
//   - an HTML page with a form whose text and password fields all have a value in
//     `formValues` submits it (method and action of the form, hidden fields as given,
//     fields form-encoded as a browser does, spaces as "+");
//   - an address of one of `appUrlSchemes` opens the app: it is raised as a deep link and
//     the navigation ends;
//   - anything else (another page, an error, another scheme) ends the navigation there.
// Cookies are kept within one navigation. Only http and https are fetched; every fetch has
// a time-out. Visits are recorded (method, URL without its query, status) for callers that
// want to see the way it went; query strings are never kept, since they carry codes.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "engine/Browser/SystemBrowser.hpp"

namespace Engine::Browser {

struct HeadlessBrowserOptions {
    // What the player types into forms, by field name.
    std::vector<std::pair<std::string, std::string>> formValues;
    // Schemes (without ":") that open this app.
    std::vector<std::string> appUrlSchemes;
    int maxSteps = 20;        // fetches per navigation
    int timeoutSeconds = 30;  // per fetch
    std::string caFile;       // "" = the system store
};

class HeadlessBrowser final : public SystemBrowser {
public:
    struct Visit {
        std::string method;
        std::string url;  // without query or fragment
        long status = 0;  // 0 when no answer came
    };
    // How a navigation ended.
    enum class End { Page, DeepLink, Error, TooManySteps, UnsupportedScheme };

    explicit HeadlessBrowser(HeadlessBrowserOptions options = {});
    // Waits for the navigations still running.
    ~HeadlessBrowser() override;

    bool Open(const std::string& url) override;

    // Where a page sends the browser next: its refresh instruction, else its first form when
    // the values fill it; nothing when the page is where it stops.
    struct Step {
        std::string method;  // "GET" or "POST"
        std::string url;
        std::string body;  // the form of a POST
    };
    static std::optional<Step> FollowPage(const std::string& url, std::string_view html,
                                          const std::vector<std::pair<std::string, std::string>>& formValues);

    std::vector<Visit> Visits() const;
    std::vector<End> Ends() const;
    // Blocks until `count` navigations have ended or the time passed; whether they had.
    bool WaitForNavigations(size_t count, int timeoutMs) const;

private:
    void Navigate(std::string url);
    void Finish(End end);

    HeadlessBrowserOptions m_options;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    std::vector<Visit> m_visits;
    std::vector<End> m_ends;
    std::vector<std::thread> m_threads;
};

}  // namespace Engine::Browser
