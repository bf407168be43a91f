#include "support/phone/SignInFakes.hpp"

#include <memory>
#include <mutex>

#include "support/phone/FakeListeners.hpp"

using namespace Engine;

namespace TestPhone::SignInFakes {
namespace {

using Args = std::vector<JavaValue>;

struct State {
    std::mutex mutex;
    FacebookScript facebook;
    std::vector<std::vector<std::string>> permissions;
    GoogleScript google;
    std::shared_ptr<JavaProxy> googleListener;
    PlayGamesScript playGames;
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

JavaValue OptionalText(const std::optional<std::string>& text) {
    if (!text) return std::monostate{};
    return *text;
}

}  // namespace

std::string FacebookToken::Json() const {
    // Test values only: plain ASCII without quotes, so no escaping is needed.
    return R"({"token":")" + token + R"(","userId":")" + userId + R"(","expires":)" +
           std::to_string(expiresMs) + "}";
}

void InstallFacebook(const FacebookScript& script) {
    {
        std::lock_guard lock(Fakes().mutex);
        Fakes().facebook = script;
        Fakes().permissions.clear();
    }
    auto cls = JavaBridge::Register(FacebookSdkClass);
    auto current = []() -> FacebookScript {
        std::lock_guard lock(Fakes().mutex);
        return Fakes().facebook;
    };
    cls->SetMethod("isInitialized", [current](const Args&) -> JavaValue { return current().initialized; });
    cls->SetMethod("init", [](const Args& args) -> JavaValue {
        auto listener = ListenerArg(args);
        JavaThreads::Post([listener] {
            {
                std::lock_guard lock(Fakes().mutex);
                Fakes().facebook.initialized = true;
            }
            try {
                listener->Invoke("onInitComplete", {});
            } catch (const std::exception&) {
            }
        });
        return std::monostate{};
    });
    cls->SetMethod("isLoggedIn", [current](const Args&) -> JavaValue { return current().loggedIn; });
    cls->SetMethod("logOut", [](const Args&) -> JavaValue {
        SetFacebookLoggedIn(false);
        return std::monostate{};
    });
    cls->SetMethod("logInWithReadPermissions", [](const Args& args) -> JavaValue {
        std::vector<std::string> perms;
        if (!args.empty()) {
            if (auto* list = std::get_if<std::vector<std::string>>(&args[0])) perms = *list;
        }
        FacebookScript s;
        {
            std::lock_guard lock(Fakes().mutex);
            Fakes().permissions.push_back(perms);
            if (Fakes().facebook.login == Outcome::Success) Fakes().facebook.loggedIn = true;
            s = Fakes().facebook;
        }
        switch (s.login) {
            case Outcome::Success:
                Answer(ListenerArg(args), "onLoginResult", {s.token.Json(), std::string(), false});
                break;
            case Outcome::Failure:
                Answer(ListenerArg(args), "onLoginResult", {std::monostate{}, s.error, false});
                break;
            case Outcome::Cancelled:
                Answer(ListenerArg(args), "onLoginResult", {std::monostate{}, s.error, true});
                break;
            case Outcome::Never:
                break;
        }
        return std::monostate{};
    });
    cls->SetMethod("refreshCurrentAccessToken", [current](const Args& args) -> JavaValue {
        const FacebookScript s = current();
        if (s.refresh == Outcome::Never) return std::monostate{};
        const bool give = s.refresh == Outcome::Success && s.loggedIn;
        Answer(ListenerArg(args), "onRefreshResult",
               {give ? JavaValue(s.token.Json()) : JavaValue(std::monostate{}), s.error});
        return std::monostate{};
    });
    cls->SetMethod("graphGet", [current](const Args& args) -> JavaValue {
        const FacebookScript s = current();
        if (s.graph == Outcome::Never) return std::monostate{};
        if (s.graph == Outcome::Success) {
            Answer(ListenerArg(args), "onGraphResult", {std::string(), s.graphAnswer});
        } else {
            Answer(ListenerArg(args), "onGraphResult", {s.graphError, std::monostate{}});
        }
        return std::monostate{};
    });
    cls->SetMethod("getCurrentAccessToken", [current](const Args&) -> JavaValue {
        const FacebookScript s = current();
        if (!s.loggedIn) return std::monostate{};
        return s.token.Json();
    });
    cls->SetMethod("getAppId", [current](const Args&) -> JavaValue { return current().appId; });
    cls->SetMethod("getAppIds", [current](const Args&) -> JavaValue { return current().appIds; });
}

std::vector<std::vector<std::string>> FacebookPermissions() {
    std::lock_guard lock(Fakes().mutex);
    return Fakes().permissions;
}

void SetFacebookLoggedIn(bool loggedIn) {
    std::lock_guard lock(Fakes().mutex);
    Fakes().facebook.loggedIn = loggedIn;
}

void InstallGoogle(const GoogleScript& script) {
    {
        std::lock_guard lock(Fakes().mutex);
        Fakes().google = script;
        Fakes().googleListener.reset();
    }
    auto cls = JavaBridge::Register(GoogleLoginClass);
    // The ID token is a credential: the journal never shows it (it travels in answers only).
    auto signIn = [](const Args&) -> JavaValue {
        GoogleScript s;
        std::shared_ptr<JavaProxy> listener;
        {
            std::lock_guard lock(Fakes().mutex);
            s = Fakes().google;
            listener = Fakes().googleListener;
        }
        if (!listener) throw JavaException("java.lang.IllegalStateException", "not initialized");
        switch (s.login) {
            case Outcome::Success:
                Answer(listener, "onLoginResult", {true, s.id, s.idToken, s.email, s.extension});
                break;
            case Outcome::Failure:
            case Outcome::Cancelled:
                Answer(listener, "onLoginResult",
                       {false, std::monostate{}, std::monostate{}, std::monostate{}, s.extension});
                break;
            case Outcome::Never:
                break;
        }
        return std::monostate{};
    };
    cls->SetMethod("Initialize", [](const Args& args) -> JavaValue {
        auto listener = ListenerArg(args);
        GoogleScript s;
        {
            std::lock_guard lock(Fakes().mutex);
            Fakes().googleListener = listener;
            s = Fakes().google;
        }
        Answer(listener, "onInitResult", {s.initSuccess, s.initMessage, s.initData});
        return std::monostate{};
    });
    cls->SetMethod("Login", signIn);
    cls->SetMethod("SwitchAccount", signIn);
    cls->SetMethod("Logout", [](const Args&) -> JavaValue {
        GoogleScript s;
        std::shared_ptr<JavaProxy> listener;
        {
            std::lock_guard lock(Fakes().mutex);
            s = Fakes().google;
            listener = Fakes().googleListener;
        }
        Answer(listener, "onLogoutResult", {s.logoutSuccess, s.logoutData});
        return std::monostate{};
    });
}

void InstallPlayGames(const PlayGamesScript& script) {
    {
        std::lock_guard lock(Fakes().mutex);
        Fakes().playGames = script;
    }
    auto cls = JavaBridge::Register(PlayGamesClass);
    auto reply = [](NativeAnswer PlayGamesScript::*which, JavaValue result) {
        return [which, result](const JavaRef&, const Args& args) -> JavaValue {
            NativeAnswer a;
            {
                std::lock_guard lock(Fakes().mutex);
                a = Fakes().playGames.*which;
            }
            if (!a.never)
                Answer(ListenerArg(args), "OnAndroidNativeCallback", {a.code, a.msg, OptionalText(a.data)});
            return result;
        };
    };
    cls->SetInstanceMethod("init", reply(&PlayGamesScript::init, std::monostate{}));
    cls->SetInstanceMethod("requestServerSideAccess", reply(&PlayGamesScript::access, std::monostate{}));
    cls->SetInstanceMethod("loadCurrentPlayer", reply(&PlayGamesScript::player, true));
    cls->SetInstanceMethod("checkAuthenticated", reply(&PlayGamesScript::authenticated, true));
}

}  // namespace TestPhone::SignInFakes
