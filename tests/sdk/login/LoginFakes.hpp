#pragma once
// A recording channel adapter for the login suites: one per platform for the process,
// answering each operation from a script the test sets, and recording every call. It takes
// its platform's registry slot for the test that uses it. Anonymous has its real adapter
// (AMLoginProxy).

#include <any>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/core/Types/SDKAuthChannelUserInfo.hpp"
#include "sdk/login/LoginProxy.hpp"
#include "tests/sdk/SecretRegistry.hpp"

namespace ZelTest {

class FakeAdapter : public Zel::Login::Proxy {
public:
    struct Answer {
        Zel::Login::ResultCode code = Zel::Login::ResultCode::OK;
        std::string msg;
        std::any data = std::string();
        // The credential the adapter holds after a successful sign-in.
        std::optional<std::string> userId, token;
    };
    // The adapter of the platform, made on first use; it holds the platform in the registry
    // until ResetAll gives the platform back to the adapter it took it from.
    static FakeAdapter& For(Zel::Login::Platform platform) {
        auto& all = All();
        auto it = all.find(platform);
        if (it == all.end())
            it = all.emplace(platform, std::unique_ptr<FakeAdapter>(new FakeAdapter(platform))).first;
        FakeAdapter& fake = *it->second;
        if (Zel::Login::Proxy::P(platform) != &fake)
            Taken().emplace_back(platform, Zel::Login::Proxy::ReplaceForTests(platform, &fake));
        return fake;
    }
    // Every fake back to its start: no script, no calls, empty credential; every platform a
    // fake took back to its adapter.
    static void ResetAll() {
        for (auto& [platform, fake] : All()) fake->Reset();
        auto& taken = Taken();
        for (auto it = taken.rbegin(); it != taken.rend(); ++it)
            Zel::Login::Proxy::ReplaceForTests(it->first, it->second);
        taken.clear();
    }
    void Reset() {
        scripts.clear();
        calls.clear();
        pending.clear();
        mToken = std::string();
        mUserId = std::string();
    }
    void SetCredential(std::optional<std::string> user, std::optional<std::string> token) {
        mUserId = std::move(user);
        mToken = std::move(token);
    }
    // Answers of an operation in order; the last one repeats. No script: no answer (the
    // callback is kept in `pending`).
    std::map<std::string, std::deque<Answer>> scripts;
    std::vector<std::string> calls;
    std::vector<std::pair<std::string, LoginCallBack>> pending;
    std::string lastPers, lastArg0;
    int Count(const std::string& op) const {
        int n = 0;
        for (const auto& c : calls) n += c == op;
        return n;
    }

    void Init(LoginCallBack cb, const std::string& arg0, const std::string&, bool) override {
        lastArg0 = arg0;
        Run("Init", std::move(cb));
    }
    void Login(LoginCallBack cb, bool, const std::string& pers) override {
        lastPers = pers;
        Run("Login", std::move(cb));
    }
    void Logout(LoginCallBack cb) override { Run("Logout", std::move(cb)); }
    void RefreshAccessToken(LoginCallBack cb, bool) override { Run("RefreshAccessToken", std::move(cb)); }
    void GetUserInfoWithThirdChannel(LoginCallBack cb, const std::any&) override {
        Run("GetUserInfoWithThirdChannel", std::move(cb));
    }

private:
    explicit FakeAdapter(Zel::Login::Platform platform) : Proxy(platform) {}
    static std::map<Zel::Login::Platform, std::unique_ptr<FakeAdapter>>& All() {
        static auto* all = new std::map<Zel::Login::Platform, std::unique_ptr<FakeAdapter>>();
        return *all;
    }
    // The platforms taken from another adapter (or from none), with that adapter, in order.
    static std::vector<std::pair<Zel::Login::Platform, Zel::Login::Proxy*>>& Taken() {
        static auto* taken = new std::vector<std::pair<Zel::Login::Platform, Zel::Login::Proxy*>>();
        return *taken;
    }
    void Run(const std::string& op, LoginCallBack cb) {
        calls.push_back(op);
        auto it = scripts.find(op);
        if (it == scripts.end() || it->second.empty()) {
            pending.emplace_back(op, std::move(cb));
            return;
        }
        Answer answer = it->second.front();
        if (it->second.size() > 1) it->second.pop_front();
        if (answer.token) Secrets::Register(Secrets::Kind::Token, *answer.token);
        if (answer.code == Zel::Login::ResultCode::OK && (answer.userId || answer.token))
            SetCredential(answer.userId, answer.token);
        if (cb) cb(answer.code, answer.msg, answer.data);
    }
};

}  // namespace ZelTest
