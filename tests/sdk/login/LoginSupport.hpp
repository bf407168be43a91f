#pragma once
// What the login suites share: the login layer back at its start for each test, a
// capture of the facade's answers, and the batch-log records of one action.

#include <gtest/gtest.h>

#include <any>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../SdkTestSupport.hpp"
#include "LoginFakes.hpp"
#include "engine/Log.hpp"
#include "sdk/core/Collector/UploadLogUtil.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"
#include "sdk/login/AntiAddictionManager.hpp"
#include "sdk/login/LoginProxy.hpp"
#include "sdk/login/SDKAuth.hpp"
#include "sdk/login/SDKAuthImplement.hpp"
#include "sdk/login/SDKAuthParameterTool.hpp"
#include "sdk/login/SDKAuthRefreshManager.hpp"
#include "sdk/login/SDKLogin.hpp"
#include "sdk/login/SdkUserTable.hpp"
#include "tests/sdk/SecretRegistry.hpp"

namespace ZelTest {

struct AuthAnswer {
    Zel::AuthV3CallbackCode code = Zel::AuthV3CallbackCode::AUTH_SUCCESS;
    std::string message;
    std::string data;
};

// Collects every answer of an AuthCallBack.
struct AuthAnswers {
    std::vector<AuthAnswer> all;
    Zel::SDKAuth::AuthCallBack Callback() {
        return [this](Zel::AuthV3CallbackCode code, const std::string& message, const std::any& data) {
            all.push_back({code, message, Zel::DataText(data)});
        };
    }
    bool Has() const { return !all.empty(); }
    const AuthAnswer& Last() const { return all.back(); }
    int Code() const { return static_cast<int>(all.back().code); }
};

class LoginScope {
public:
    LoginScope() {
        Zel::Utils::LogUtil::SetInternalLogEnable(true);
        Reset();
        Zel::UploadLogUtil::Instance().IsEnableBatchLog = true;
        Zel::UploadLogUtil::Instance().ResetBatchLogForTests();
    }
    ~LoginScope() {
        Secrets::CheckSdkState();
        Reset();
        for (auto it = m_held.rbegin(); it != m_held.rend(); ++it)
            Zel::Login::Proxy::ReplaceForTests(it->first, it->second);
        Zel::UploadLogUtil::Instance().IsEnableBatchLog = false;
    }
    LoginScope(const LoginScope&) = delete;
    LoginScope& operator=(const LoginScope&) = delete;
    // Gives the real adapter its platform's registry slot for this test; the slot goes back
    // to the adapter that held it (or to none) when the scope ends.
    void Hold(Zel::Login::Proxy* adapter) {
        ASSERT_NE(adapter, nullptr);
        m_held.emplace_back(adapter->mode(), Zel::Login::Proxy::ReplaceForTests(adapter->mode(), adapter));
    }
    // Leaves the platform without an adapter for this test (a real adapter made by an
    // earlier test stays registered for the process, as in the app).
    void Vacate(Zel::Login::Platform platform) {
        m_held.emplace_back(platform, Zel::Login::Proxy::ReplaceForTests(platform, nullptr));
    }
    static void Reset() {
        FakeAdapter::ResetAll();
        Zel::Login::Proxy::ResetProfileForTests();
        Zel::SDKAuth::ResetForTests();
        Zel::SDKAuthParameterTool::ResetForTests();
        Zel::SDKAuthRefreshManager::Instance().ResetForTests();
        Zel::AntiAddictionManager::Instance().ResetForTests();
        Zel::Utils::GlobalUtil::ClearApiInvokedTimesForTests();
        Zel::V3SDKManager::Instance().Logout();
        Zel::SdkUserTable::ResetForTests();
    }
    // The messages of the stored batch records of `action`.
    static std::vector<std::string> Batches(const std::string& action) {
        std::vector<std::string> out;
        for (const auto& record : Zel::UploadLogUtil::Instance().StoredBatchLogs()) {
            std::string a, m;
            for (const auto& [k, v] : record) {
                if (k == "action") a = v;
                if (k == "msg" || k == "message") m = v;
            }
            if (a == action) out.push_back(m);
        }
        return out;
    }
    // Every stored batch record's text, for "this secret appears nowhere" checks.
    static std::string AllBatchText() {
        std::string out;
        for (const auto& record : Zel::UploadLogUtil::Instance().StoredBatchLogs())
            for (const auto& [k, v] : record) out += k + "=" + v + "\n";
        return out;
    }

    SdkScope scope;
    Engine::LogCapture console;

private:
    std::vector<std::pair<Zel::Login::Platform, Zel::Login::Proxy*>> m_held;
};

}  // namespace ZelTest
