#pragma once
// A case of the SDK's HTTP services against the local back end over HTTPS: the back end
// started in the case's folder, the SDK started on its name service for the demo game, and
// one character signed in through the gateway (its token held by the SDK).

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "apps/backend/BackendFixture.hpp"
#include "sdk/core/Manager/LoginRecords.hpp"
#include "sdk/core/Manager/SDKGateway.hpp"
#include "sdk/core/Threading/ThreadManager.hpp"
#include "sdk/core/Threading/ZelThreadMgr.hpp"
#include "sdk/core/V3SDKManager.hpp"
#include "tests/sdk/BackendPeer.hpp"
#include "tests/sdk/SdkTestSupport.hpp"

namespace ZelTest {

class ServiceCase : public testing::Test {
protected:
    using Json = nlohmann::json;

    void SetUp() override {
        if (QvnTest::BackendProcess::Binary().empty()) GTEST_SKIP() << "qvn-backend not built";
        ASSERT_TRUE(StartBackend(backend, scope.Root() / "backend"));
        PrepareBackend();
        if (HasFatalFailure() || IsSkipped()) return;
        ResetSdkNetwork(backend, 5);
        Zel::V3SDKManager::Instance().Logout();
        Zel::V3SDKManager::Instance().SetServiceStatus(nullptr);
        ASSERT_TRUE(StartSdk(loop, backend, AppInfo()));
        characterId = SignInCharacter("service:1");
        ASSERT_FALSE(characterId.empty());
    }
    void TearDown() override {
        Pump();
        Zel::V3SDKManager::Instance().Logout();
        Zel::V3SDKManager::Instance().SetCharacterInfo(nullptr);
        Zel::V3SDKManager::Instance().SetServiceStatus(nullptr);
        Engine::JavaBridge::Clear();
        Zel::Network::Http::ZelHttpManager::ResetForTests();
    }
    // Runs once the back end is up and before the SDK starts on it (more seed, other peers).
    virtual void PrepareBackend() {}
    virtual Zel::SDKAppInfo AppInfo() {
        Zel::SDKAppInfo app;
        app.GameId = "demo";
        app.GameVersion = "1.0";
        return app;
    }

    // An account of the demo game, its character and the character token through the gateway.
    std::string SignInCharacter(const std::string& user) {
        const Json account =
            backend.Admin("POST", "/admin/accounts", {{"game", "demo"}, {"user", user}}).Json();
        EXPECT_TRUE(account.contains("jwt")) << account.dump();
        Zel::V3SDKManager::Instance().AuthResultInfo()->jwt = account.value("jwt", "");
        const Json character =
            backend.Admin("POST", "/admin/characters", {{"account_id", account["account_id"]}}).Json();
        const std::string id = character.value("character_id", "");
        Zel::V3SDKManager::Instance().CharacterInfo()->CharacterId = id;
        std::optional<bool> done;
        Zel::SDKGateway::CharacterAuthorize(
            id, "auth,mail,fileserver",
            [&](bool success, const std::string&, const std::string& content) {
                if (success) Zel::V3SDKManager::Instance().GateWayResultInfo()->SetGateway2Info(content);
                done = success;
            },
            false, "device-service");
        EXPECT_TRUE(Until([&] { return done.has_value(); })) << "no character authorisation";
        EXPECT_TRUE(done.value_or(false));
        return done.value_or(false) ? id : std::string();
    }

    void Pump() {
        Zel::ThreadManager::Update();
        Zel::Chat::Utils::ZelThreadMgr::FixedUpdate();
    }
    bool Until(const std::function<bool()>& done, double timeoutSeconds = 15) {
        return loop.RunUntil(
            [&] {
                Pump();
                return done();
            },
            timeoutSeconds);
    }
    // Runs the loop for a while (for "nothing else happens").
    void Settle(double seconds = 0.4) {
        loop.RunUntil(
            [&] {
                Pump();
                return false;
            },
            seconds);
    }

    // A request parameter as the back end logged it: a form field, else a query value.
    static std::string Param(const Json& logged, const std::string& name) {
        for (const auto& f : logged["fields"])
            if (f["name"] == name) return f["value"];
        for (const auto& q : logged["query"])
            if (q[0] == name) return q[1];
        return "(missing)";
    }

    SdkScope scope;
    QvnTest::BackendProcess backend;
    Engine::Loop loop;
    std::string characterId;
};

}  // namespace ZelTest
