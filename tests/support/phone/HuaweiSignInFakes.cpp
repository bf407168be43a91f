#include "support/phone/HuaweiSignInFakes.hpp"

#include <map>
#include <memory>
#include <mutex>

#include "support/phone/FakeListeners.hpp"

using namespace Engine;

namespace TestPhone::HuaweiSignInFakes {
namespace {

using Args = std::vector<JavaValue>;
using FakeListeners::ListenerArg;
using FakeListeners::Post;

struct Account {
    std::optional<std::string> email;
    std::string idToken, authorizationCode;
};

struct State {
    std::mutex mutex;
    HmsScript script;
    std::shared_ptr<JavaProxy> initListener, authListener;
    std::map<uint64_t, Account> accounts;
};

State& Fakes() {
    static State* state = new State();
    return *state;
}

std::shared_ptr<JavaProxy> AuthListenerOrThrow() {
    std::lock_guard lock(Fakes().mutex);
    if (!Fakes().authListener) throw JavaException("java.lang.IllegalStateException", "not initialized");
    return Fakes().authListener;
}

HmsScript Script() {
    std::lock_guard lock(Fakes().mutex);
    return Fakes().script;
}

}  // namespace

void InstallHms(const HmsScript& script) {
    {
        std::lock_guard lock(Fakes().mutex);
        Fakes().script = script;
        Fakes().initListener.reset();
        Fakes().authListener.reset();
        Fakes().accounts.clear();
    }
    auto account = JavaBridge::Register(AuthAccountClass);
    auto field = [](std::string Account::*which) {
        return [which](const JavaRef& self, const Args&) -> JavaValue {
            std::lock_guard lock(Fakes().mutex);
            auto it = Fakes().accounts.find(self.id);
            if (it == Fakes().accounts.end()) return std::monostate{};
            return it->second.*which;
        };
    };
    account->SetInstanceMethod("getEmail", [](const JavaRef& self, const Args&) -> JavaValue {
        std::lock_guard lock(Fakes().mutex);
        auto it = Fakes().accounts.find(self.id);
        if (it == Fakes().accounts.end() || !it->second.email) return std::monostate{};
        return *it->second.email;
    });
    account->SetInstanceMethod("getIdToken", field(&Account::idToken));
    account->SetInstanceMethod("getAuthorizationCode", field(&Account::authorizationCode));

    auto cls = JavaBridge::Register(HmsSdkClass);
    cls->SetMethod("init", [](const Args& args) -> JavaValue {
        auto listener = ListenerArg(args);
        std::lock_guard lock(Fakes().mutex);
        Fakes().initListener = listener;
        return std::monostate{};
    });
    cls->SetMethod("initialize", [](const Args& args) -> JavaValue {
        auto listener = ListenerArg(args);
        {
            std::lock_guard lock(Fakes().mutex);
            Fakes().authListener = listener;
        }
        const Answer a = Script().initialize;
        if (!a.never) Post(listener, "onInitCallBack", {a.code, a.message});
        return std::monostate{};
    });
    cls->SetMethod("login", [](const Args&) -> JavaValue {
        auto listener = AuthListenerOrThrow();
        const HmsScript s = Script();
        if (s.login.never) return std::monostate{};
        JavaValue accountValue = std::monostate{};
        if (s.login.code == 0) {
            const JavaRef ref = JavaBridge::NewRef(AuthAccountClass);
            {
                std::lock_guard lock(Fakes().mutex);
                Fakes().accounts[ref.id] = Account{s.email, s.idToken, s.authorizationCode};
            }
            accountValue = ref;
        }
        Post(listener, "onLoginCallBack", {s.login.code, s.login.message, accountValue});
        return std::monostate{};
    });
    cls->SetMethod("signOut", [](const Args&) -> JavaValue {
        auto listener = AuthListenerOrThrow();
        const Answer a = Script().signOut;
        if (!a.never) Post(listener, "onLogoutCallBack", {a.code, a.message});
        return std::monostate{};
    });
}

bool RaiseInitEvent(const std::string& event) {
    std::shared_ptr<JavaProxy> listener;
    {
        std::lock_guard lock(Fakes().mutex);
        listener = Fakes().initListener;
    }
    if (!listener) return false;
    Post(listener, event, {});
    return true;
}

}  // namespace TestPhone::HuaweiSignInFakes
