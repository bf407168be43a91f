#include "support/phone/SignInFakes2.hpp"

#include <memory>
#include <mutex>

#include "support/phone/FakeListeners.hpp"

using namespace Engine;

namespace TestPhone::SignInFakes2 {
namespace {

using Args = std::vector<JavaValue>;

struct State {
    std::mutex mutex;
    LineScript line;
    TwitterScript twitter;
    std::shared_ptr<JavaProxy> twitterListener;
    CodeScript vk, funTap;
    std::shared_ptr<JavaProxy> vkListener, funTapListener;
};

State& Fakes() {
    static State* state = new State();
    return *state;
}

using FakeListeners::ListenerArg;
// The library answers later, on its own thread.
void Answer(std::shared_ptr<JavaProxy> proxy, std::string method, Args args) {
    FakeListeners::Post(std::move(proxy), std::move(method), std::move(args));
}

template <class T>
T Current(T State::*which) {
    std::lock_guard lock(Fakes().mutex);
    return Fakes().*which;
}

void InstallCodeClass(const char* className, CodeScript State::*script,
                      std::shared_ptr<JavaProxy> State::*listener, const char* logoutAnswer) {
    auto cls = JavaBridge::Register(className);
    cls->SetMethod("initSDK", [script, listener](const Args& args) -> JavaValue {
        auto proxy = ListenerArg(args);
        CodeScript s;
        {
            std::lock_guard lock(Fakes().mutex);
            Fakes().*listener = proxy;
            s = Fakes().*script;
        }
        Answer(proxy, "initCallback", {s.initCode, s.initMessage});
        return std::monostate{};
    });
    // The token is a credential: it travels in answers only, never in the journal.
    cls->SetMethod("login", [script, listener](const Args&) -> JavaValue {
        const CodeScript s = Current(script);
        if (s.callsThrow) throw JavaException("java.lang.IllegalStateException", "login broke");
        if (s.loginCode)
            Answer(Current(listener), "loginCallback", {*s.loginCode, s.loginMessage, s.userId, s.token});
        return std::monostate{};
    });
    cls->SetMethod("logout", [script, listener, logoutAnswer](const Args&) -> JavaValue {
        const CodeScript s = Current(script);
        if (s.callsThrow) throw JavaException("java.lang.IllegalStateException", "logout broke");
        Answer(Current(listener), logoutAnswer, {s.logoutCode, s.logoutMessage});
        return std::monostate{};
    });
}

}  // namespace

void InstallLine(const LineScript& script) {
    {
        std::lock_guard lock(Fakes().mutex);
        Fakes().line = script;
    }
    auto cls = JavaBridge::Register(LineSdkClass);
    cls->SetMethod("setup", [](const Args&) -> JavaValue { return std::monostate{}; });
    cls->SetMethod("login", [](const Args& args) -> JavaValue {
        const LineScript s = Current(&State::line);
        if (s.loginSuccess) {
            Answer(ListenerArg(args), "onLoginSuccess",
                   {s.accessToken, s.expiresIn, s.idToken, s.refreshToken, s.userId, s.displayName,
                    s.pictureUrl});
        } else {
            Answer(ListenerArg(args), "onLoginError", {s.errorCode, s.errorMessage});
        }
        return std::monostate{};
    });
    cls->SetMethod("logout", [](const Args& args) -> JavaValue {
        Answer(ListenerArg(args), "onLogoutResult", {Current(&State::line).logoutSuccess});
        return std::monostate{};
    });
}

void InstallTwitter(const TwitterScript& script) {
    {
        std::lock_guard lock(Fakes().mutex);
        Fakes().twitter = script;
        Fakes().twitterListener.reset();
    }
    auto cls = JavaBridge::Register(TwitterClass);
    cls->SetMethod("Initialize", [](const Args& args) -> JavaValue {
        auto proxy = ListenerArg(args);
        TwitterScript s;
        {
            std::lock_guard lock(Fakes().mutex);
            Fakes().twitterListener = proxy;
            s = Fakes().twitter;
        }
        Answer(proxy, "onInitResult", {s.initSuccess, s.initMessage, s.initData});
        return std::monostate{};
    });
    cls->SetMethod("Login", [](const Args&) -> JavaValue {
        const TwitterScript s = Current(&State::twitter);
        auto proxy = Current(&State::twitterListener);
        if (!proxy) throw JavaException("java.lang.IllegalStateException", "not initialized");
        if (s.loginSuccess)
            Answer(
                proxy, "onLoginResult",
                {*s.loginSuccess, s.loginMessage, *s.loginSuccess ? JavaValue(s.accessToken) : JavaValue()});
        return std::monostate{};
    });
}

void InstallVK(const CodeScript& script) {
    {
        std::lock_guard lock(Fakes().mutex);
        Fakes().vk = script;
        Fakes().vkListener.reset();
    }
    InstallCodeClass(VKClass, &State::vk, &State::vkListener, "logoutCallback");
}

void InstallFunTap(const CodeScript& script) {
    {
        std::lock_guard lock(Fakes().mutex);
        Fakes().funTap = script;
        Fakes().funTapListener.reset();
    }
    InstallCodeClass(FunTapClass, &State::funTap, &State::funTapListener, "onLogoutResult");
}

}  // namespace TestPhone::SignInFakes2
