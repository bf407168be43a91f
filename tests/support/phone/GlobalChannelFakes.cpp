/*
 * Scripts the login picker through one mutex-guarded state that the Java-side methods write and
 * the test functions read. selectLoginPlatform stores the option and listener and marks the picker
 * open; Act then answers that listener, and Choose and Cancel are ready-made calls of it.
 * Answering does not close the picker: that takes dismissLoginPlatforms or a new Install. Install
 * has to run first, since it resets the state and binds the methods.
 */
#include "support/phone/GlobalChannelFakes.hpp"

#include <memory>
#include <mutex>

#include "support/phone/FakeListeners.hpp"

using namespace DemoPhone;
using namespace Engine;

namespace TestPhone::GlobalChannelFakes {
namespace {

using Args = std::vector<JavaValue>;

struct State {
    std::mutex mutex;
    std::map<std::string, std::string> customParams;
    std::vector<std::string> showings;
    std::shared_ptr<JavaProxy> listener;
    // Dismissing clears only this flag and keeps the listener, so Act must test the flag and not
    // the pointer.
    bool open = false;
    int dismissals = 0;
    std::vector<Notice> toasts;
    std::vector<CodeResult> codeResults;
};

State& Fake() {
    static State* state = new State();
    return *state;
}

// Java null reads as "", but a missing argument or another type throws, so a wrongly ordered call
// fails instead of being recorded.
std::string TextAt(const Args& args, size_t i) {
    if (i < args.size()) {
        if (auto* v = std::get_if<std::string>(&args[i])) return *v;
        if (std::holds_alternative<std::monostate>(args[i])) return {};
    }
    throw JavaException("java.lang.IllegalArgumentException", "String expected at " + std::to_string(i));
}

// Stricter than TextAt: null throws as well, and the held type must match exactly, so an int does
// not pass for a boolean.
template <class T>
T ValueAt(const Args& args, size_t i, const char* what) {
    if (i < args.size()) {
        if (auto* v = std::get_if<T>(&args[i])) return *v;
    }
    throw JavaException("java.lang.IllegalArgumentException",
                        std::string(what) + " expected at " + std::to_string(i));
}

// Turns a"b into "a\"b". Only quotes and backslashes are escaped, so the text must not contain
// control characters.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

void Install(const Script& script) {
    ChannelFakes::GlobalScript base;
    base.present = script.present;
    base.init = script.init;
    // Must precede the Find below, and the SetInstanceMethod calls have to follow it to replace
    // the methods it installed.
    ChannelFakes::InstallGlobalSDK(base);
    {
        std::lock_guard lock(Fake().mutex);
        Fake().customParams = script.customParams;
        Fake().showings.clear();
        Fake().listener.reset();
        Fake().open = false;
        Fake().dismissals = 0;
        Fake().toasts.clear();
        Fake().codeResults.clear();
    }
    auto cls = JavaBridge::Find(ChannelFakes::GlobalSdkClass);
    cls->SetInstanceMethod("getCustomParams", [](const JavaRef&, const Args& args) -> JavaValue {
        const std::string key = TextAt(args, 1);
        std::lock_guard lock(Fake().mutex);
        auto it = Fake().customParams.find(key);
        return it == Fake().customParams.end() ? JavaValue() : JavaValue(it->second);
    });
    cls->SetInstanceMethod("selectLoginPlatform", [](const JavaRef&, const Args& args) -> JavaValue {
        const std::string option = TextAt(args, 1);
        // Both arguments are read before the state is touched, so a call without a listener throws
        // and records no showing.
        auto listener = FakeListeners::ListenerArg(args);
        std::lock_guard lock(Fake().mutex);
        Fake().showings.push_back(option);
        Fake().listener = std::move(listener);
        Fake().open = true;
        return true;
    });
    cls->SetInstanceMethod("dismissLoginPlatforms", [](const JavaRef&, const Args&) -> JavaValue {
        std::lock_guard lock(Fake().mutex);
        ++Fake().dismissals;
        // The answer tells whether a picker was open, while the dismissal is counted either way.
        const bool wasOpen = Fake().open;
        Fake().open = false;
        return wasOpen;
    });
    cls->SetInstanceMethod("toast", [](const JavaRef&, const Args& args) -> JavaValue {
        Notice notice{TextAt(args, 1), TextAt(args, 2)};
        std::lock_guard lock(Fake().mutex);
        Fake().toasts.push_back(std::move(notice));
        return true;
    });
    cls->SetInstanceMethod("callGetCodeListener", [](const JavaRef&, const Args& args) -> JavaValue {
        // Arguments count from 0 here because this method, unlike the others, takes no activity
        // first.
        CodeResult result{ValueAt<bool>(args, 0, "boolean"), ValueAt<int32_t>(args, 1, "int"),
                          TextAt(args, 2)};
        std::lock_guard lock(Fake().mutex);
        Fake().codeResults.push_back(std::move(result));
        return std::monostate{};
    });
}

void SetCustomParam(const std::string& key, const std::optional<std::string>& value) {
    std::lock_guard lock(Fake().mutex);
    if (value)
        Fake().customParams[key] = *value;
    else
        Fake().customParams.erase(key);
}

std::vector<std::string> Showings() {
    std::lock_guard lock(Fake().mutex);
    return Fake().showings;
}

bool PickerOpen() {
    std::lock_guard lock(Fake().mutex);
    return Fake().open;
}

int Dismissals() {
    std::lock_guard lock(Fake().mutex);
    return Fake().dismissals;
}

bool Act(int32_t code, const std::string& msg, const std::string& data) {
    std::shared_ptr<JavaProxy> listener;
    {
        std::lock_guard lock(Fake().mutex);
        // Openness is checked when the action is played; a dismissal after that does not withdraw
        // the answer already posted.
        if (!Fake().open) return false;
        listener = Fake().listener;
    }
    FakeListeners::Post(std::move(listener), "onSdkFinish", {code, msg, data});
    return true;
}

bool Choose(const std::string& platform, const std::string& moreMembers) {
    // Choose("email", "\"action\":\"GetEmailCode\"") sends
    // {"platform":"email","action":"GetEmailCode"}. The extra members go in as they are, without a
    // leading comma.
    std::string data = "{\"platform\":" + Quoted(platform);
    if (!moreMembers.empty()) data += "," + moreMembers;
    return Act(2000, "", data + "}");
}

bool Cancel() { return Act(2003, "user closed", "{}"); }

std::vector<Notice> Toasts() {
    std::lock_guard lock(Fake().mutex);
    return Fake().toasts;
}

std::vector<CodeResult> CodeResults() {
    std::lock_guard lock(Fake().mutex);
    return Fake().codeResults;
}

}  // namespace TestPhone::GlobalChannelFakes
