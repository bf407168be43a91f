// After every login, pay and bridge test: no secret the test handed out (tests/sdk/SecretRegistry.hpp)
// appears in the clear in a log line, a stored upload or a file the test left. A finding fails
// the test with the value's kind and where it was, never the value.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/Log.hpp"
#include "sdk/core/Collector/UploadLogUtil.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"
#include "sdk/login/LoginProxy.hpp"
#include "support/TestSupport.hpp"
#include "tests/sdk/SecretRegistry.hpp"

namespace ZelTest::Secrets {

void CheckSdkState() {
    Register(Kind::Token, Zel::V3SDKManager::Instance().AccountToken());
    Register(Kind::Token, Zel::Utils::GlobalUtil::sCharacterJwtToken.Get());
    for (int platform = 0; platform <= 40; ++platform)
        if (auto* adapter = Zel::Login::Proxy::P(static_cast<Zel::Login::Platform>(platform)))
            Register(Kind::Token, adapter->Token().value_or(""));
    std::string uploads;
    for (const auto& record : Zel::UploadLogUtil::Instance().StoredBatchLogs())
        for (const auto& [key, value] : record) uploads += key + "=" + value + "\n";
    Scan("the stored uploads", uploads);
}

}  // namespace ZelTest::Secrets

namespace {

namespace Secrets = ZelTest::Secrets;

bool Watched(const testing::TestInfo& test) {
    const std::string file = test.file() ? test.file() : "";
    for (const char* folder : {"tests/sdk/login/", "tests/sdk/pay/", "tests/sdk/bridges/"})
        if (file.find(folder) != std::string::npos) return true;
    return false;
}

class SecretsListener : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo& test) override {
        if (!Watched(test)) return;
        Secrets::Begin();
        m_console = std::make_unique<Engine::LogCapture>();
        // A test's temporary folders are looked at just before they are removed.
        QvnTest::TempDir::BeforeRemove = [](const std::filesystem::path& folder) {
            Secrets::ScanFolder(folder);
        };
    }

    void OnTestEnd(const testing::TestInfo&) override {
        if (!m_console) return;
        QvnTest::TempDir::BeforeRemove = nullptr;
        Secrets::CheckSdkState();
        for (const auto& entry : m_console->Entries()) Secrets::Scan("a log line", entry.message);
        m_console.reset();
        for (const std::string& finding : Secrets::End()) ADD_FAILURE() << finding;
    }

private:
    std::unique_ptr<Engine::LogCapture> m_console;
};

// Added once the test program has set up its own printer, so that a finding is reported
// before the printer closes the test.
class SecretsEnvironment : public testing::Environment {
public:
    void SetUp() override { testing::UnitTest::GetInstance()->listeners().Append(new SecretsListener()); }
};

[[maybe_unused]] testing::Environment* const kSecrets =
    testing::AddGlobalTestEnvironment(new SecretsEnvironment());

}  // namespace
