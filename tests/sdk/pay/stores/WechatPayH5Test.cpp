// The WeChat mobile-web checkout channel against the local back end's Pay service: the
// checkout's answer, the trade-state polls on the loop's clock, then verification or
// cancellation of the order.

#include <gtest/gtest.h>

#include <thread>

#include "apps/DemoPhone/JavaFakes.hpp"
#include "sdk/core/Threading/ThreadManager.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/pay/SDKPayV3.hpp"
#include "sdk/pay/Stores/WechatPayH5.hpp"
#include "support/phone/WechatPayFakes.hpp"
#include "tests/sdk/BackendPeer.hpp"
#include "tests/sdk/SdkTestSupport.hpp"

namespace {

using Json = nlohmann::json;
using Zel::SDKPayV3;
using Zel::SDKPayV3Proxy;
using Zel::WechatPayH5;
using C = Zel::SDKPayV3ErrorCode;

// InitChannel fills all three fields. Buy gives only code and message, so onMain says nothing
// about a purchase.
struct Result {
    C code = C::TIME_OUT;
    std::string message;
    bool onMain = false;
};

// Keeps two clocks apart. Until moves the loop by hand and adds to gameSeconds, while its limit
// counts real time. The waits between polls therefore pass quickly: 10 s of game time are 40
// steps, with a sleep of only 2 ms in each.
struct WechatPay : testing::Test {
    void SetUp() override {
        if (QvnTest::BackendProcess::Binary().empty()) GTEST_SKIP() << "qvn-backend not built";
        ASSERT_TRUE(ZelTest::StartBackend(backend, scope.Root() / "backend"));
        ZelTest::ResetSdkNetwork(backend, 5);
        DemoPhone::JavaFakes::InstallPlayer();
        // Installs the default script. Tests that need other codes install a new one and then
        // initialise the channel again.
        TestPhone::WechatPayFakes::Install();
        Zel::V3SDKManager::Instance().Logout();
        SDKPayV3Proxy::ClearProxiesForTests();
        SDKPayV3::ResetForTests();
        Zel::SDKAppInfo info;
        info.GameId = "demo";
        info.GameVersion = "1.0";
        ASSERT_TRUE(ZelTest::StartSdk(loop, backend, info));
        Zel::Utils::LogUtil::SetInternalLogEnable(true);
        ZelTest::SignedIn who;
        ASSERT_TRUE(ZelTest::SignInCharacter(loop, backend, "wx:1", "auth,pay", "device-wx", &who));
        accountId = who.accountId;
        WechatPayH5::BootstrapInit();
        // The registry was emptied above. If BootstrapInit leaves it without this channel, it is
        // registered by hand, as a purchase names its channel by the provider "weixinh5".
        if (!SDKPayV3Proxy::P(std::string("weixinh5"))) SDKPayV3Proxy::Register(WechatPayH5::Instance());
    }
    void TearDown() override {
        // Pending answers are delivered before the channel registry and the Java classes go away.
        Engine::JavaThreads::WaitIdle();
        Zel::ThreadManager::Update();
        SDKPayV3Proxy::ClearProxiesForTests();
        SDKPayV3::ResetForTests();
        Zel::V3SDKManager::Instance().Logout();
        Zel::V3SDKManager::Instance().SetCharacterInfo(nullptr);
        Engine::JavaBridge::Clear();
        Zel::Network::Http::ZelHttpManager::ResetForTests();
    }

    // Steps the loop in quarter seconds of game time (the polls wait on it), draining the SDK's
    // queue, until `done` or the real time is up.
    bool Until(const std::function<bool()>& done, double realSeconds = 20) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
        while (std::chrono::steady_clock::now() < end) {
            Zel::ThreadManager::Update();
            // Checked before the step, so a condition that already holds adds nothing to
            // gameSeconds.
            if (done()) return true;
            loop.Step(0.25);
            gameSeconds += 0.25;
            // Gives the back end and the network threads real time to work. Without it the game
            // clock would run far ahead of the replies.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    // `states` scripts the trade state that successive polls read. An empty string means no state
    // yet, and a list of one entry serves several polls, as {""} does for five in the timeout
    // test.
    void Configure(const Json& states) {
        // The additional pair of braces makes buy_list an array with one object in it. With one
        // pair less it would be the object itself.
        const Json buyList = {{"buy_list", {{{"cp_product", "gem.a"}, {"product_id", "gem.a"}}}}};
        ASSERT_EQ(backend
                      .Admin("POST", "/admin/pay",
                             {{"game", "demo"},
                              {"buylist", buyList},
                              {"wxpay_mch_id", "m1"},
                              {"wxpay_states", states}})
                      .status,
                  200);
    }
    Result InitChannel() {
        std::optional<Result> r;
        WechatPayH5::Instance()->Init(
            [&](C code, const std::string& m, const std::any&) {
                // The thread is noted inside the callback, the only place where it can be seen.
                r = Result{code, m, Engine::Loop::IsMainThread()};
            },
            std::any(std::string("{}")));
        EXPECT_TRUE(Until([&] { return r.has_value(); }, 5));
        return r.value_or(Result{});
    }
    // Needs a signed-in character, because the character id is read from the SDK's manager and not
    // from the fixture.
    Result Buy() {
        Zel::BuyItemInfo info{"gem.a"};
        info.ClientID = "demo:1.0";
        info.AccountID = accountId;
        info.ServerID = "s1";
        info.Provider = "weixinh5";
        info.Quantity = "1";
        info.CPProduct = "gem.a";
        info.CharacterID = Zel::V3SDKManager::Instance().CharacterInfo()->CharacterId;
        info.PayToken = "pt-1";
        // Cases follow each other within the purchase's 200 ms debounce.
        Zel::Utils::GlobalUtil::ClearApiInvokedTimesForTests();
        std::optional<Result> r;
        SDKPayV3::BuyItem(
            &info,
            [&](C code, const std::string& m, const std::any&) {
                r = Result{code, m};
            },
            "", "ext");
        // The 30 s are real time. On a timeout the failure is recorded and the caller gets
        // TIME_OUT with an empty message.
        EXPECT_TRUE(Until([&] { return r.has_value(); }, 30)) << "no answer";
        return r.value_or(Result{});
    }
    // Gives the last order of the back end's list, or null when there is none.
    Json Order() {
        const Json orders = backend.Admin("GET", "/admin/pay/orders").Json()["orders"];
        return orders.empty() ? Json() : orders.back();
    }
    // Counts since this test's back end started. A test with several purchases has to compare the
    // counts before and after each one.
    size_t Polls() { return backend.RequestLog("/zel/pay2/wxpay/order").size(); }
    // Polls the status instead of reading it once, as the back end may settle the order after the
    // game has its answer.
    bool OrderStatusBecomes(const std::string& status) {
        return Until([&] { return Order().value("status", "") == status; }, 10);
    }

    ZelTest::SdkScope scope;
    QvnTest::BackendProcess backend;
    Engine::Loop loop;
    std::string accountId;
    double gameSeconds = 0;
};

TEST_F(WechatPay, InitCodesAndBuyBeforeInit) {
    // A separate object on which Init was not called. It refuses the purchase inside the call
    // itself, so the answer is checked without running the loop.
    Zel::WechatPayH5 fresh("weixinh5");
    std::optional<Result> early;
    fresh.Buy(
        Zel::BuyItemInfo{"gem.a"}, "",
        [&](C code, const std::string& m, const std::any&) {
            early = Result{code, m};
        },
        std::any(std::string("{}")));
    ASSERT_TRUE(early.has_value());
    EXPECT_EQ(early->code, C::IAS_ERROR_UNKNOWN_ERROR);
    EXPECT_EQ(early->message, "AndroidWechatPayH5 null.");

    const std::pair<int, C> cases[] = {{2000, C::IAS_SUCCESS},
                                       {2005, C::IAS_ERROR_MISSING_PARAMETER},
                                       {2006, C::NOT_INSTALL_DEPEND_APP},
                                       {2001, C::IAS_ERROR_UNKNOWN_ERROR}};
    // The same channel instance is initialised again for each code, so a failed start must not
    // block a later one, nor may an earlier success stick.
    for (const auto& [java, expected] : cases) {
        TestPhone::WechatPayFakes::Script script;
        script.initCode = java;
        TestPhone::WechatPayFakes::Install(script);
        const Result init = InitChannel();
        EXPECT_EQ(init.code, expected) << java;
        EXPECT_TRUE(init.onMain) << "the Java thread's answer reaches the game on the main thread";
    }

    EXPECT_EQ(WechatPayH5::Instance()->CreatePayload({}, R"({"mch_id":"m1","order_id":"o1"})"),
              "bWNoX2lkPW0xJm9yZGVyX2lkPW8x");
    // An order without text gives an empty payload and no failure.
    EXPECT_EQ(WechatPayH5::Instance()->CreatePayload({}, ""), "");
    std::optional<std::string> list;
    WechatPayH5::Instance()->ProductList(
        std::vector<std::string>{"gem.a"},
        [&](C, const std::string&, const std::any& data) { list = Zel::AnyText(data); }, {});
    // The list comes back during the call, with empty price fields. Comparing the optional itself
    // also fails the test if no answer came.
    EXPECT_EQ(list, R"([{"formatted_price":"","product_id":"gem.a","price_country":""}])");
}

// The count in the message starts at 0. Polls 0 and 1 read an empty state and are followed by
// waits of 1 s and 2 s; poll 2 reads SUCCESS, hence "count=2" after three polls.
TEST_F(WechatPay, PaidOnTheThirdPollIsVerifiedAndHonoured) {
    Configure({"", "", "SUCCESS"});
    ASSERT_EQ(InitChannel().code, C::IAS_SUCCESS);
    const Result r = Buy();
    EXPECT_EQ(r.code, C::IAS_SUCCESS) << r.message;
    EXPECT_EQ(r.message, "Succeed.count=2");
    EXPECT_EQ(Polls(), 3u);
    // A lower bound only, since gameSeconds also holds the time spent on initialising and on the
    // requests.
    EXPECT_GE(gameSeconds, 3.0) << "waits of 1 and 2 s between the polls";
    EXPECT_TRUE(OrderStatusBecomes("honoured")) << Order().dump();
    const auto orders = TestPhone::WechatPayFakes::BuyOrders();
    ASSERT_EQ(orders.size(), 1u);
    // The checkout gets its order as JSON text, which carries the merchant id set in Configure and
    // the return address as Referer.
    const Json sent = Json::parse(orders[0]);
    EXPECT_EQ(sent["mch_id"], "m1");
    EXPECT_EQ(sent["Referer"], Zel::PayConfig::LiveReturnUrl());
}

// Five polls have four waits between them, 1 + 2 + 3 + 4 = 10 s, and here the count in the message
// is the number of polls made.
TEST_F(WechatPay, UnansweredStateTimesOutAfterFivePollsAndCancels) {
    Configure({""});
    ASSERT_EQ(InitChannel().code, C::IAS_SUCCESS);
    const Result r = Buy();
    EXPECT_EQ(r.code, C::IAS_ERROR_UNKNOWN_ERROR);
    EXPECT_EQ(r.message, "Fetch wechat order status retry timeout.count=5");
    EXPECT_EQ(Polls(), 5u);
    EXPECT_GE(gameSeconds, 10.0) << "waits of 1, 2, 3 and 4 s";
    EXPECT_TRUE(OrderStatusBecomes("cancelled")) << Order().dump();
}

TEST_F(WechatPay, ClosedOrPendingStatesAndAFailedCheckoutCancel) {
    // `state` is what the back end would report, `checkout` is the code the Java side answers, and
    // `polls` is how many state requests that purchase may cause.
    struct Case {
        std::string state;
        int checkout;
        C code;
        std::string message;
        size_t polls;
    };
    // A state that isn't empty ends the polling at once, whatever it says, so "Succeed.count=0"
    // speaks of the fetch and the code alone tells the outcome. In the last row the checkout fails
    // first, so the scripted SUCCESS is not asked for.
    const std::vector<Case> cases = {
        {"CLOSED", 2000, C::IAS_ERROR_PAYMENT_IS_CANCEL, "Succeed.count=0", 1},
        {"USERPAYING", 2000, C::IAS_ERROR_UNKNOWN_ERROR, "Succeed.count=0", 1},
        {"SUCCESS", 2001, C::IAS_ERROR_UNKNOWN_ERROR, "paid", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state + " " + std::to_string(c.checkout));
        TestPhone::WechatPayFakes::Script script;
        script.buyCode = c.checkout;
        TestPhone::WechatPayFakes::Install(script);
        Configure({c.state});
        // Comes after Install, so that the channel starts against the newly scripted fake.
        ASSERT_EQ(InitChannel().code, C::IAS_SUCCESS);
        // The back end lives through all the cases, so the count grows: the third case starts at 2
        // and must end at 2.
        const size_t before = Polls();
        const Result r = Buy();
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(Polls() - before, c.polls);
        // Earlier cases leave cancelled orders too, so this relies on Order() giving the newest
        // one.
        EXPECT_TRUE(OrderStatusBecomes("cancelled")) << Order().dump();
    }
}

}  // namespace
