/*
 * Runs store purchases end to end through the SDK facade, with a back-end process on one side and
 * Java fakes on the other. SetUp starts the process, points the SDK's network at it, resets the
 * singletons and then starts the SDK. A test calls Configure and SignIn next, because Request
 * copies the account and character ids that SignIn stores. Buy passes the request on and lets
 * Until pump the loop, the Java thread and the main-thread queue until the callback has filled an
 * optional. TearDown drains pending work before it clears the shared state.
 */
#pragma once
// What the store-channel suites share: the local back end with the game's pay settings, a
// started SDK with a signed-in character, the Java stand-in's player and list classes, and
// a purchase through the facade that waits for its answer on the SDK's main-thread queue.

#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "apps/DemoPhone/JavaFakes.hpp"
#include "engine/Java/JavaBridge.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "sdk/channel/GlobalSDK.hpp"
#include "sdk/core/Http/ZelHttpManager.hpp"
#include "sdk/core/Threading/ThreadManager.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"
#include "sdk/pay/SDKPayV3.hpp"
#include "tests/sdk/BackendPeer.hpp"
#include "tests/sdk/SdkTestSupport.hpp"
#include "tests/sdk/SecretRegistry.hpp"

namespace ZelTest {

// The default code is TIME_OUT, so a purchase that got no answer can't be taken for a success.
struct PayAnswer {
    Zel::SDKPayV3ErrorCode code = Zel::SDKPayV3ErrorCode::TIME_OUT;
    std::string message;
    std::any data;
    // Data that holds no text reads as an empty string, so this alone can't tell a missing text
    // from an empty one.
    std::string Text() const { return Zel::AnyText(data).value_or(""); }
};

// Records one answer of a channel callback.
inline auto Into(std::optional<PayAnswer>& out) {
    // The callback holds a reference, so the optional must outlive the pending call. A second
    // answer would overwrite the first.
    return [&out](Zel::SDKPayV3ErrorCode code, const std::string& m, const std::any& d) {
        out = PayAnswer{code, m, d};
    };
}

struct StoreChannelTest : testing::Test {
    void SetUp() override {
        // The skip returns from SetUp, yet googletest still calls TearDown, which therefore has to
        // cope with an SDK that was not started.
        if (QvnTest::BackendProcess::Binary().empty()) GTEST_SKIP() << "qvn-backend not built";
        ASSERT_TRUE(StartBackend(backend, scope.Root() / "backend"));
        ResetSdkNetwork(backend, 5);
        DemoPhone::JavaFakes::InstallPlayer();
        DemoPhone::JavaFakes::InstallArrayList();
        Zel::GlobalSDK::Instance().ResetForTests();
        Zel::V3SDKManager::Instance().Logout();
        Zel::SDKPayV3Proxy::ClearProxiesForTests();
        Zel::SDKPayV3::ResetForTests();
        Zel::SDKAppInfo info;
        info.GameId = "demo";
        info.GameVersion = "1.0";
        ASSERT_TRUE(StartSdk(loop, backend, info));
        Zel::Utils::GlobalUtil::ClearApiInvokedTimesForTests();
        Zel::Utils::LogUtil::SetInternalLogEnable(true);
    }
    void TearDown() override {
        Zel::Utils::LogUtil::SetInternalLogEnable(false);
        // The Java thread finishes first and the queue runs second, so answers it posted are
        // delivered while their targets are still registered.
        Engine::JavaThreads::WaitIdle();
        Zel::ThreadManager::Update();
        // Runs before the resets below, while the state left by the test still stands.
        Secrets::CheckSdkState();
        Zel::Utils::GlobalUtil::sPayConfig.reset();
        Zel::Utils::GlobalUtil::sGooglePlayServiceCheck = false;
        Zel::SDKPayV3Proxy::ClearProxiesForTests();
        Zel::SDKPayV3::ResetForTests();
        Zel::GlobalSDK::Instance().ResetForTests();
        Zel::V3SDKManager::Instance().Logout();
        Zel::V3SDKManager::Instance().SetCharacterInfo(nullptr);
        Engine::JavaBridge::Clear();
        Zel::Network::Http::ZelHttpManager::ResetForTests();
    }

    // Lets the Java thread answer and drains the SDK's queue until `done`.
    bool Until(const std::function<bool()>& done, double seconds = 20) {
        return loop.RunUntil(
            [&] {
                // Each pass gives the Java thread up to 50 ms, runs what it queued and only then
                // asks done(), so a callback posted in this pass already counts.
                Engine::JavaThreads::WaitIdle(std::chrono::milliseconds(50));
                Zel::ThreadManager::Update();
                return done();
            },
            seconds);
    }
    void Settle() {
        // One round may start new Java work: an answer whose callback calls Java again needs two
        // rounds. Chains longer than four rounds stay pending.
        for (int i = 0; i < 4; ++i) {
            Engine::JavaThreads::WaitIdle();
            Zel::ThreadManager::Update();
        }
    }
    // The game's pay settings: the buy list of "gem.a" plus `extra`.
    void Configure(nlohmann::json extra = nlohmann::json::object()) {
        nlohmann::json body = {
            {"game", "demo"},
            {"buylist",
             {{"buy_list", {{{"cp_product", "gem.a"}, {"product_id", "gem.a"}, {"price", "0.99"}}}}}}};
        // update() replaces whole top-level keys, so an `extra` with its own "buylist" drops the
        // "gem.a" list instead of adding to it.
        body.update(extra);
        ASSERT_EQ(backend.Admin("POST", "/admin/pay", body).status, 200);
    }
    void SignIn(const std::string& user) {
        SignedIn who;
        // A failed sign-in leaves this helper before the ids are stored, so they keep their
        // earlier values.
        ASSERT_TRUE(SignInCharacter(loop, backend, user, "auth,pay", "device-" + user, &who));
        accountId = who.accountId;
        characterId = who.characterId;
    }
    // Call SignIn first, or the account and character ids are empty. The product id is the one
    // that Configure puts on the buy list.
    Zel::BuyItemInfo Request(const std::string& provider) const {
        Zel::BuyItemInfo info{"gem.a"};
        info.ClientID = "demo:1.0";
        info.AccountID = accountId;
        info.ServerID = "s1";
        info.Provider = provider;
        info.PayToken = "pay-token-" + provider;
        info.Quantity = "1";
        info.CPProduct = "gem.a";
        info.CharacterID = characterId;
        info.ProductName = "Gem pack";
        info.Price = "0.99";
        info.Currency = "USD";
        return info;
    }
    // A purchase through the facade: order creation, then the channel's answer.
    PayAnswer Buy(const Zel::BuyItemInfo& info) {
        std::optional<PayAnswer> got;
        Zel::Utils::GlobalUtil::ClearApiInvokedTimesForTests();
        Zel::SDKPayV3::BuyItem(&info, Into(got), "", "ext");
        // googletest allows ASSERT only in functions that return void, so a missing answer is
        // recorded here and the default answer goes back to the caller.
        EXPECT_TRUE(Until([&] { return got.has_value(); }, 30)) << "no purchase answer";
        return got.value_or(PayAnswer{});
    }
    nlohmann::json LastOrder() {
        const nlohmann::json orders = backend.Admin("GET", "/admin/pay/orders").Json()["orders"];
        return orders.empty() ? nlohmann::json() : orders.back();
    }
    // Needs at least one order, since value() throws on the null that LastOrder gives for an empty
    // list.
    std::string LastOrderStatus() { return LastOrder().value("status", ""); }
    // Whether any log line of the test so far holds `text`.
    bool Logged(const std::string& text) const { return console.Contains(text); }

    // Declared first and so destroyed last: the back end works in a folder under this scope's
    // root.
    SdkScope scope;
    QvnTest::BackendProcess backend;
    Engine::Loop loop;
    std::string accountId, characterId;
    // Built with the fixture, before SetUp runs, so Logged also finds lines written while the SDK
    // starts.
    Engine::LogCapture console;
};

}  // namespace ZelTest
