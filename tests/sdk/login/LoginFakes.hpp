#pragma once
// A recording channel adapter for the login suites: one per platform for the process
// (the registry never drops an adapter), answering each operation from a script the test
// sets, and recording every call. Anonymous has its real adapter (AMLoginProxy).

#include <any>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/login/LoginProxy.hpp"
#include "sdk/login/SDKAuthChannelUserInfo.hpp"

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
    // The adapter of the platform, made and registered on first use; a fresh script.
    static FakeAdapter& For(Zel::Login::Platform platform) {
        auto& all = All();
        auto it = all.find(platform);
        if (it == all.end())
            it = all.emplace(platform, std::unique_ptr<FakeAdapter>(new FakeAdapter(platform))).first;
        return *it->second;
    }
    // Every fake back to its start: no script, no calls, empty credential.
    static void ResetAll() {
        for (auto& [platform, fake] : All()) fake->Reset();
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
    explicit FakeAdapter(Zel::Login::Platform platform) : Proxy(platform) { Register(this); }
    static std::map<Zel::Login::Platform, std::unique_ptr<FakeAdapter>>& All() {
        static auto* all = new std::map<Zel::Login::Platform, std::unique_ptr<FakeAdapter>>();
        return *all;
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
        if (answer.code == Zel::Login::ResultCode::OK && (answer.userId || answer.token))
            SetCredential(answer.userId, answer.token);
        if (cb) cb(answer.code, answer.msg, answer.data);
    }
};

}  // namespace ZelTest
