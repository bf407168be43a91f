#include "infrastructure/App/DeepLinkManager.hpp"

#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "common/Runtime/Debug/D.hpp"
#include "common/Runtime/Utils/SplitView.hpp"
#include "engine/Application.hpp"
#include "engine/Backtrace.hpp"
#include "engine/Browser/SystemBrowser.hpp"
#include "infrastructure/App/AppInfos.hpp"
#include "infrastructure/Boot/GameBoot.hpp"
#include "sdk/core/Utils/LogUtil.hpp"

namespace Qvn {

namespace {

struct State {
    std::mutex mutex;
    // Empty until Init or the first parsed query creates the map; TryGet answers false for a
    // missing table just as for a missing key.
    std::optional<std::map<std::string, std::string>> arguments;
    Engine::EventHandle subscription = 0;
};

State& Shared() {
    static State state;
    return state;
}

// The process's own command line; the program path alone when no argument was given.
std::string LastCommandLineArgument() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Each argument in this file ends with a NUL, so without the pop the last piece would be
    // empty: "game\0x\0" becomes "game\0x" and yields "x".
    if (!all.empty() && all.back() == '\0') all.pop_back();
    return std::string(SplitView(all, '\0').back());
}

bool ReadBool(const std::string& text, bool& value) {
    std::string lower;
    for (char c : text) lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    if (lower == "true") return value = true, true;
    if (lower == "false") return value = false, true;
    return false;
}

}  // namespace

void DeepLinkManager::Init(const std::string& url) {
    auto& state = Shared();
    {
        // The lock ends with this block because OnDeepLinkActivated below takes the same mutex
        // again while parsing.
        std::lock_guard lock(state.mutex);
        // A second Init must not handle every later link twice.
        if (state.subscription) Engine::Browser::DeepLinkActivated().Remove(state.subscription);
        state.subscription = Engine::Browser::DeepLinkActivated().Add(
            [](const std::string& link) { OnDeepLinkActivated(link); });
        state.arguments.emplace();
    }
    if (Engine::Application::Platform() == "windows")
        OnDeepLinkActivated(LastCommandLineArgument());
    else
        OnDeepLinkActivated(url.empty() ? Engine::Browser::LastDeepLink() : url);
}

void DeepLinkManager::OnDeepLinkActivated(const std::string& url) {
    ParseDeepLinkUrl(url);
    // Reads the whole table, not just this link's arguments, and only ever sets the flag, so a
    // later link without the key leaves debug mode on.
    if (GetBool("vorlundtest")) AppInfos::IsDebug = true;
    bool logging = AppInfos::IsDebug && GameBoot::EnableLog();
    D::SetEnable(logging);
    Zel::Utils::LogUtil::SetInternalLogEnable(logging);
    OnDeepLinkActivatedBroadcast().Raise(url);
}

void DeepLinkManager::ParseDeepLinkUrl(const std::string& url) {
    auto pieces = SplitView(url, '?');
    if (pieces.size() < 2) return;
    auto& state = Shared();
    std::unique_lock lock(state.mutex);
    if (!state.arguments) state.arguments.emplace();
    for (std::string_view part : SplitView(pieces[1], '&')) {
        auto pair = SplitView(part, '=');
        if (pair.size() < 2) {
            lock.unlock();
            D::Error("Failed to parse deep link url: " + url + ", error: argument \"" + std::string(part) +
                     "\" has no value\n" + Engine::CurrentBacktrace());
            return;
        }
        (*state.arguments)[std::string(pair[0])] = std::string(pair[1]);
    }
}

std::string DeepLinkManager::GetString(const std::string& key) {
    std::string value;
    TryGet(key, value);
    return value;
}

bool DeepLinkManager::GetBool(const std::string& key) {
    std::string text;
    bool value = false;
    return TryGet(key, text) && ReadBool(text, value) && value;
}

bool DeepLinkManager::ContainsKey(const std::string& key) {
    std::string value;
    return TryGet(key, value);
}

bool DeepLinkManager::TryGet(const std::string& key, std::string& value, bool clearOnGet) {
    value.clear();
    auto& state = Shared();
    std::lock_guard lock(state.mutex);
    if (!state.arguments) return false;
    auto found = state.arguments->find(key);
    if (found == state.arguments->end()) return false;
    value = found->second;
    // The value is copied out above, since erasing destroys the entry.
    if (clearOnGet) state.arguments->erase(found);
    return true;
}

Engine::Event<const std::string&>& DeepLinkManager::OnDeepLinkActivatedBroadcast() {
    static Engine::Event<const std::string&> event;
    return event;
}

void DeepLinkManager::ResetForTests() {
    auto& state = Shared();
    std::lock_guard lock(state.mutex);
    if (state.subscription) Engine::Browser::DeepLinkActivated().Remove(state.subscription);
    state.subscription = 0;
    state.arguments.reset();
}

}  // namespace Qvn
