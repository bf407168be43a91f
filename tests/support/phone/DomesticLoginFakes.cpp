/*
 * Scripts the Java side of a phone sign-in so that tests can drive it without the real SDK.
 * InstallDomesticLogin stores a LoginScript and sets handlers on the fake SDK, user and screen
 * classes; each scripted login call then reads that script and answers through the listener passed
 * to it. ReportSignIn and the Play-based functions go the other way, firing a listener the code
 * under test has already registered. Notices reads back what was called on the screen class. The
 * handlers and test functions share one mutex-guarded State, which a new install resets, so
 * install comes before anything else.
 */
#include "support/phone/DomesticLoginFakes.hpp"

#include <map>
#include <memory>
#include <mutex>

#include "support/phone/FakeListeners.hpp"

using namespace DemoPhone;
using namespace Engine;

namespace TestPhone::DomesticLoginFakes {
namespace {

using Args = std::vector<JavaValue>;
using ChannelFakes::InternalSdkClass;
using ChannelFakes::ZelSdkClass;
using FakeListeners::ListenerArg;
using FakeListeners::Post;

// One mutex guards every other field. It is not recursive, so no function may call another that
// locks it while holding it.
struct State {
    std::mutex mutex;
    LoginScript script;
    // Keyed by JavaRef id, which is how the user getters get from a bare reference back to its
    // SignIn.
    std::map<uint64_t, SignIn> users;
    std::vector<std::string> extraInfos;
    // Index into the screen class's full call list, not a count of notices; calls below it are
    // hidden from Notices.
    size_t noticeMark = 0;
};

// The state is never deleted, so a late callback during program exit still finds a live mutex.
State& Fakes() {
    static State* state = new State();
    return *state;
}

// Returns a copy, so that callers can go on to functions that take the lock themselves.
LoginScript Script() {
    std::lock_guard lock(Fakes().mutex);
    return Fakes().script;
}

// The entry is stored before the reference is handed out, so a listener that receives the user can
// read its fields at once.
JavaValue NewUser(const SignIn& signIn) {
    const JavaRef ref = JavaBridge::NewRef(UserInfoClass);
    std::lock_guard lock(Fakes().mutex);
    Fakes().users[ref.id] = signIn;
    return ref;
}

// A listener action: the reply's method on the listener, or a thrown Java exception.
JavaNativeClass::InstanceMethod Action(const char* name, Reply (*reply)(const LoginScript&),
                                       const char* successMethod, Args (*successArgs)(const LoginScript&)) {
    // The captured names are raw pointers, so pass string literals or other text that outlives the
    // handler.
    return [=](const JavaRef&, const Args& args) -> JavaValue {
        auto listener = ListenerArg(args);
        // The lock is already released here. Login's successArgs calls NewUser, which locks the
        // same mutex and would deadlock otherwise.
        const LoginScript s = Script();
        switch (reply(s)) {
            case Reply::Success:
                Post(listener, successMethod, successArgs(s));
                break;
            case Reply::Failure:
                Post(listener, "onFailed", {s.failMessage});
                break;
            case Reply::Cancel:
                Post(listener, "onCancel", {});
                break;
            case Reply::Throw:
                // Thrown out of the call itself; the listener hears nothing.
                throw JavaException("java.lang.IllegalStateException", std::string(name) + " failed");
            case Reply::Never:
                break;
        }
        return std::monostate{};
    };
}

// A reference with no stored SignIn reads as empty text, the same as a field left empty.
std::string UserText(const JavaRef& self, std::string SignIn::*field) {
    std::lock_guard lock(Fakes().mutex);
    auto it = Fakes().users.find(self.id);
    return it == Fakes().users.end() ? std::string() : it->second.*field;
}

// False means no listener was found for that setter, and nothing is posted. True says only that
// the call was posted, not what the listener did with it.
bool Play(const char* className, const char* setter, const char* method, Args args) {
    auto listener = ChannelFakes::LastProxy(className, setter);
    if (!listener) return false;
    Post(std::move(listener), method, std::move(args));
    return true;
}

}  // namespace

void InstallDomesticLogin(const LoginScript& script) {
    {
        std::lock_guard lock(Fakes().mutex);
        Fakes().script = script;
        Fakes().users.clear();
        Fakes().extraInfos.clear();
        Fakes().noticeMark = 0;
    }
    ChannelFakes::ZelSdkScript channel;
    channel.present = script.libraryPresent;
    channel.ccn = script.ccn;
    channel.loginExtraInfo = script.loginExtraInfo;
    // Must precede the Find below, whose result takes the handlers.
    ChannelFakes::InstallZelSdk(channel);
    auto sdk = JavaBridge::Find(ZelSdkClass);
    sdk->SetInstanceMethod("LoginInit", Action(
                                            "LoginInit", [](const LoginScript& s) { return s.loginInit; },
                                            "onSuccess", [](const LoginScript&) { return Args{}; }));
    sdk->SetInstanceMethod("Login", Action(
                                        "Login", [](const LoginScript& s) { return s.login; }, "onSuccess",
                                        [](const LoginScript& s) { return Args{NewUser(s.signIn)}; }));
    sdk->SetInstanceMethod("LoginRefreshToken",
                           Action(
                               "LoginRefreshToken", [](const LoginScript& s) { return s.refresh; },
                               "onTokenRefreshed", [](const LoginScript& s) { return Args{s.refreshData}; }));
    sdk->SetInstanceMethod("Logout", Action(
                                         "Logout", [](const LoginScript& s) { return s.logout; }, "onSuccess",
                                         [](const LoginScript&) { return Args{}; }));
    sdk->SetInstanceMethod("SetLoginExtraInfo", [](const JavaRef&, const Args& args) -> JavaValue {
        // The text is the second argument; a missing or non-string one throws and records nothing.
        const std::string* text = args.size() > 1 ? std::get_if<std::string>(&args[1]) : nullptr;
        if (!text) throw JavaException("java.lang.IllegalArgumentException", "String expected at 1");
        std::lock_guard lock(Fakes().mutex);
        Fakes().extraInfos.push_back(*text);
        return std::monostate{};
    });
    sdk->SetInstanceMethod("setLoginListener", [](const JavaRef&, const Args& args) -> JavaValue {
        // Called only for its handling of the argument. The listener is not kept here, because
        // ReportSignIn gets it through LastProxy.
        ListenerArg(args);
        return std::monostate{};
    });

    auto user = JavaBridge::Find(UserInfoClass);
    user->SetInstanceMethod("getLoginType", [](const JavaRef& self, const Args&) -> JavaValue {
        std::lock_guard lock(Fakes().mutex);
        auto it = Fakes().users.find(self.id);
        // An unknown user and a SignIn without a login type both give the empty value.
        if (it == Fakes().users.end() || !it->second.loginType) return std::monostate{};
        return *it->second.loginType;
    });
    user->SetInstanceMethod("getToken", [](const JavaRef& self, const Args&) -> JavaValue {
        return UserText(self, &SignIn::token);
    });
    user->SetInstanceMethod(
        "getUid", [](const JavaRef& self, const Args&) -> JavaValue { return UserText(self, &SignIn::uid); });

    ChannelFakes::InternalScript internal;
    internal.lastAccountInfo = script.cachedLoginType;
    ChannelFakes::InstallInternalSDK(internal);
    if (!script.internalClassPresent) {
        // The class is installed first and then removed, and the early return skips the screen
        // handlers, which would have no class to sit on.
        JavaBridge::Unregister(InternalSdkClass);
        return;
    }
    auto screen = JavaBridge::Find(InternalSdkClass);
    screen->SetInstanceMethod("setShowTouristLogin",
                              [](const JavaRef&, const Args&) -> JavaValue { return std::monostate{}; });
    for (const char* setter :
         {"setVerifyCodeListener", "setSwitchAccountListener", "setAccountBindListener"}) {
        screen->SetInstanceMethod(setter, [](const JavaRef&, const Args& args) -> JavaValue {
            ListenerArg(args);
            return std::monostate{};
        });
    }
    // What a phone sign-in hands the screen carries the phone password.
    screen->SetSecretArguments("notifyPhoneCodeLoginSuccess", {0});
}

// Ignores the scripted login reply: it reports success even when the script makes Login fail. The
// listener is looked up first, so a false return leaves no unused user behind.
bool ReportSignIn(const SignIn& signIn) {
    auto listener = ChannelFakes::LastProxy(ZelSdkClass, "setLoginListener");
    if (!listener) return false;
    Post(std::move(listener), "onSuccess", {NewUser(signIn)});
    return true;
}

bool RequestCode(const std::string& phone) {
    return Play(InternalSdkClass, "setVerifyCodeListener", "getVerifyCode", {phone});
}

bool VerifyCode(const std::string& phone, const std::string& code) {
    return Play(InternalSdkClass, "setVerifyCodeListener", "phoneCodeVerify", {phone, code});
}

bool SwitchAccount() { return Play(InternalSdkClass, "setSwitchAccountListener", "onSwitchAccount", {}); }

bool RequestBindRelation() {
    return Play(InternalSdkClass, "setAccountBindListener", "requestAccountBindRelation", {});
}

// Lists screen calls from the mark on, in recorded order. With five calls and a mark of 3, only
// indexes 3 and 4 are considered. Without the class the list is empty.
std::vector<Notice> Notices() {
    std::vector<Notice> out;
    auto cls = JavaBridge::Find(InternalSdkClass);
    if (!cls) return out;
    const auto calls = cls->Calls();
    size_t mark = 0;
    {
        std::lock_guard lock(Fakes().mutex);
        mark = Fakes().noticeMark;
    }
    for (size_t i = mark; i < calls.size(); ++i) {
        if (calls[i].self == 0) continue;  // getInstance
        out.push_back({calls[i].method, calls[i].args});
    }
    return out;
}

// Moves the mark to the end instead of erasing calls. The count is taken before locking, so a call
// recorded in between lands at or after the mark and still shows up in Notices.
void ClearNotices() {
    auto cls = JavaBridge::Find(InternalSdkClass);
    const size_t count = cls ? cls->Calls().size() : 0;
    std::lock_guard lock(Fakes().mutex);
    Fakes().noticeMark = count;
}

// A copy of the texts in call order since the last install.
std::vector<std::string> LoginExtraInfos() {
    std::lock_guard lock(Fakes().mutex);
    return Fakes().extraInfos;
}

}  // namespace TestPhone::DomesticLoginFakes
