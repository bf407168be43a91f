#pragma once
// What the sign-in channel suites share: the bridge fixture with the login layer at its
// start, and a recorder of adapter answers that arrive on the fake Java thread.

#include <gtest/gtest.h>

#include <any>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "../../bridges/BridgeFixture.hpp"
#include "../LoginSupport.hpp"
#include "sdk/core/Threading/ThreadManager.hpp"
#include "sdk/login/SDKLogin.hpp"
#include "support/phone/SignInFakes.hpp"

namespace ZelTest {

struct ChannelAnswer {
    Zel::Login::ResultCode code = Zel::Login::ResultCode::OK;
    std::string msg;
    std::any data;
};

// Collects the answers of a LoginCallBack from any thread.
class ChannelAnswers {
public:
    Zel::SDKLogin::LoginCallBack Callback() {
        return [this](Zel::Login::ResultCode code, const std::string& msg, const std::any& data) {
            std::lock_guard lock(m_mutex);
            m_all.push_back({code, msg, data});
            m_changed.notify_all();
        };
    }
    // Waits (pumping both main-thread queues of the SDK) until `count` answers arrived, at
    // most 5 s.
    bool WaitFor(size_t count = 1) {
        return BridgeTest::PumpUntil([&] {
            Zel::ThreadManager::Update();
            return Size() >= count;
        });
    }
    size_t Size() const {
        std::lock_guard lock(m_mutex);
        return m_all.size();
    }
    ChannelAnswer Last() const {
        std::lock_guard lock(m_mutex);
        return m_all.empty() ? ChannelAnswer{} : m_all.back();
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<ChannelAnswer> m_all;
};

struct SignInTest : BridgeTest {
    LoginScope login;
    // Signs the adapter's platform's calls that reached a fake class.
    static size_t Calls(const char* className, const char* method) {
        auto cls = Engine::JavaBridge::Find(className);
        return cls ? cls->CallCount(method) : 0;
    }
    // True when no log line holds the text (credentials stay out of the log).
    bool LogFree(const std::string& secret) const { return !console.Contains(secret); }
};

}  // namespace ZelTest
