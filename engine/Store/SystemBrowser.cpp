/*
 * Opens web addresses by journaling them and passing them to an installed handler, and holds the
 * product name under the same mutex. An address with another scheme is turned away before it
 * reaches the journal or the handler.
 */
#include "engine/Store/SystemBrowser.hpp"

#include <mutex>

namespace Engine {
namespace {
struct State {
    std::mutex mutex;
    std::vector<std::string> opened;
    SystemBrowser::Handler handler;
    std::string productName = "Qvn Client";
};
State& TheState() {
    static State* state = new State();
    return *state;
}
constexpr size_t kJournal = 16;
}  // namespace

bool SystemBrowser::OpenURL(const std::string& url) {
    if (!url.starts_with("https://") && !url.starts_with("http://")) return false;
    Handler handler;
    {
        std::lock_guard lock(TheState().mutex);
        auto& opened = TheState().opened;
        // With 16 entries held, the oldest goes first, so the seventeenth address leaves the count
        // at 16.
        if (opened.size() == kJournal) opened.erase(opened.begin());
        opened.push_back(url);
        handler = TheState().handler;
    }
    // Runs on a copy, outside the lock, so the handler may itself call Opened or SetHandler
    // without deadlocking.
    if (handler) handler(url);
    return true;
}

std::vector<std::string> SystemBrowser::Opened() {
    std::lock_guard lock(TheState().mutex);
    return TheState().opened;
}

void SystemBrowser::SetHandler(Handler handler) {
    std::lock_guard lock(TheState().mutex);
    TheState().handler = std::move(handler);
}

void SystemBrowser::Reset() {
    std::lock_guard lock(TheState().mutex);
    TheState().opened.clear();
    TheState().handler = {};
}

std::string AppListing::ProductName() {
    std::lock_guard lock(TheState().mutex);
    return TheState().productName;
}

void AppListing::SetProductName(std::string name) {
    std::lock_guard lock(TheState().mutex);
    TheState().productName = std::move(name);
}

}  // namespace Engine
