// The Google Play billing channel against a recording fake of the billing library (answers on
// the fake Java thread) and the local back end's Pay service: the connection with its replay
// and retry rules, prices, purchases recorded, consumed and honoured, cancelled purchases.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "apps/DemoPhone/JavaFakes.hpp"
#include "apps/DemoPhone/PlayBillingFakes.hpp"
#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "engine/Java/JavaBridge.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/Text/Base64.hpp"
#include "sdk/core/Http/ZelHttpManager.hpp"
#include "sdk/core/Threading/ThreadManager.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"
#include "sdk/pay/SDKPayV3.hpp"
#include "sdk/pay/Stores/GoogleBillingClient.hpp"
#include "sdk/pay/Stores/SDKPayGplayProxy.hpp"
#include "tests/sdk/BackendPeer.hpp"
#include "tests/sdk/SdkTestSupport.hpp"

namespace {

using Json = nlohmann::json;
using Zel::SDKPayGplayProxy;
using Zel::SDKPayV3;
using Zel::SDKPayV3Proxy;
using C = Zel::SDKPayV3ErrorCode;
namespace Fake = DemoPhone::PlayBillingFakes;

constexpr const char* kStoreKey = "gplay-test-signing-key";

struct Answer {
    C code = C::TIME_OUT;
    std::string message;
    std::any data;
};

struct Gplay : testing::Test {
    void SetUp() override {
        if (QvnTest::BackendProcess::Binary().empty()) GTEST_SKIP() << "qvn-backend not built";
        ASSERT_TRUE(ZelTest::StartBackend(backend, scope.Root() / "backend"));
        ZelTest::ResetSdkNetwork(backend, 5);
        DemoPhone::JavaFakes::InstallPlayer();
        Fake::Script script;
        script.signingKey = kStoreKey;
        script.products = {
            {"gem.a", "inapp", "$0.99", "USD"},
            {"gem.x", "inapp", "", "USD", false},
            {"vip", "subs", "", "USD", true, {{0, "USD", "Free", "P1W"}, {4990000, "USD", "$4.99"}}}};
        Fake::Install(script);
        Zel::V3SDKManager::Instance().Logout();
        SDKPayGplayProxy::ResetForTests();
        SDKPayV3Proxy::ClearProxiesForTests();
        SDKPayV3::ResetForTests();
        Zel::SDKAppInfo info;
        info.GameId = "demo";
        info.GameVersion = "1.0";
        ASSERT_TRUE(ZelTest::StartSdk(loop, backend, info));
        Zel::Utils::GlobalUtil::ClearApiInvokedTimesForTests();
        SDKPayGplayProxy::BootstrapInit();
        channel = SDKPayGplayProxy::Instance();
        ASSERT_TRUE(channel);
        ASSERT_EQ(
            backend
                .Admin("POST", "/admin/pay",
                       {{"game", "demo"},
                        {"store_key", kStoreKey},
                        {"buylist", {{"buy_list", {{{"cp_product", "gem.a"}, {"product_id", "gem.a"}}}}}}})
                .status,
            200);
    }
    void TearDown() override {
        Zel::Utils::LogUtil::SetInternalLogEnable(false);
        Engine::JavaThreads::SetInlineForTests(false);
        Engine::JavaThreads::SetStepModeForTests(false);
        Engine::JavaThreads::WaitIdle();
        Zel::ThreadManager::Update();
        channel.reset();
        SDKPayGplayProxy::ResetForTests();
        SDKPayV3Proxy::ClearProxiesForTests();
        SDKPayV3::ResetForTests();
        Zel::V3SDKManager::Instance().Logout();
        Zel::V3SDKManager::Instance().SetCharacterInfo(nullptr);
        Engine::JavaBridge::Clear();
        Zel::Network::Http::ZelHttpManager::ResetForTests();
    }

    // Lets the Java thread answer and drains the SDK's queue until `done`.
    bool Until(const std::function<bool()>& done, double seconds = 20) {
        return loop.RunUntil(
            [&] {
                Engine::JavaThreads::WaitIdle(std::chrono::milliseconds(50));
                Zel::ThreadManager::Update();
                return done();
            },
            seconds);
    }
    void Settle() {
        for (int i = 0; i < 4; ++i) {
            Engine::JavaThreads::WaitIdle();
            Zel::ThreadManager::Update();
        }
    }
    Answer InitChannel() {
        Answer a;
        channel->Init([&](C code, const std::string& m, const std::any& d) { a = {code, m, d}; }, {});
        return a;
    }
    std::optional<Answer> Prices(const std::vector<std::string>& ids) {
        std::optional<Answer> a;
        channel->ProductList(ids,
                             [&](C code, const std::string& m, const std::any& d) {
                                 a = Answer{code, m, d};
                             },
                             {});
        return a;
    }
    // Connects and fetches the in-app details a launch needs.
    void Ready() {
        ASSERT_EQ(InitChannel().code, C::IAS_SUCCESS);
        std::optional<Answer> a;
        channel->ProductList(std::vector<std::string>{"gem.a"},
                             [&](C code, const std::string& m, const std::any& d) {
                                 a = Answer{code, m, d};
                             },
                             {});
        ASSERT_TRUE(Until([&] { return a.has_value(); })) << "no price answer";
        ASSERT_EQ(a->code, C::IAS_SUCCESS) << a->message;
        Settle();
        Zel::Utils::GlobalUtil::ClearApiInvokedTimesForTests();
    }
    void SignIn() {
        ZelTest::SignedIn who;
        ASSERT_TRUE(ZelTest::SignInCharacter(loop, backend, "gp:1", "auth,pay", "device-gp", &who));
        accountId = who.accountId;
        characterId = who.characterId;
    }
    Zel::BuyItemInfo Request() {
        Zel::BuyItemInfo info{"gem.a"};
        info.ClientID = "demo:1.0";
        info.AccountID = accountId;
        info.ServerID = "s1";
        info.Provider = "gplay";
        info.PayToken = "pay-token-gp";
        info.Quantity = "1";
        info.CPProduct = "gem.a";
        info.CharacterID = characterId;
        return info;
    }
    Answer Buy() {
        const Zel::BuyItemInfo info = Request();
        std::optional<Answer> got;
        Zel::Utils::GlobalUtil::ClearApiInvokedTimesForTests();
        SDKPayV3::BuyItem(
            &info,
            [&](C code, const std::string& m, const std::any& d) {
                got = Answer{code, m, d};
            },
            "", "ext");
        EXPECT_TRUE(Until([&] { return got.has_value(); }, 30)) << "no purchase answer";
        return got.value_or(Answer{});
    }
    Json LastOrder() {
        const Json orders = backend.Admin("GET", "/admin/pay/orders").Json()["orders"];
        return orders.empty() ? Json() : orders.back();
    }
    std::optional<SDKPayGplayProxy::Records> Cache() { return channel->DeserializeObject(); }

    ZelTest::SdkScope scope;
    QvnTest::BackendProcess backend;
    Engine::Loop loop;
    std::shared_ptr<SDKPayGplayProxy> channel;
    std::string accountId, characterId;
};

TEST_F(Gplay, PricesWaitForTheSetupAndArriveAsEntries) {
    const Answer init = InitChannel();
    EXPECT_EQ(init.code, C::IAS_SUCCESS);
    EXPECT_EQ(init.message, "Gplay pay init invoked");
    EXPECT_EQ(Fake::CallCount("startConnection"), 0u) << "Init does not connect";

    std::optional<Answer> a = Prices({"gem.a", "gem.x", "gem.unknown"});
    ASSERT_TRUE(Until([&] { return a.has_value(); }));
    EXPECT_EQ(a->code, C::IAS_SUCCESS);
    EXPECT_EQ(a->message, "Get Google product list success");
    const Json list = Json::parse(Zel::AnyText(a->data).value_or("null"));
    EXPECT_EQ(list, Json::parse(R"([{"product_id":"gem.a","formatted_price":"$0.99","price_country":"USD",
        "discount_price":"$0.99"},{"product_id":"gem.x","formatted_price":null,"price_country":null,
        "discount_price":null}])"));
    EXPECT_EQ(Fake::CallCount("startConnection"), 1u);
    Settle();
    // The first setup looks for purchases left unfinished and starts the heartbeat.
    EXPECT_EQ(Fake::CallCount("queryPurchasesAsync"), 2u);
    EXPECT_TRUE(channel->HeartBeatRunning());

    // Ready now: the catalogue asks subscriptions first, then in-app products, and keeps the
    // server's keys of each entry.
    Zel::Utils::GlobalUtil::ClearApiInvokedTimesForTests();
    Zel::ZelProductList catalogue;
    Zel::ObjectMap subs, inApp, vip, gem;
    vip.InsertOrAssign("goods_type", Zel::Object("subscription"));
    gem.InsertOrAssign("goods_type", Zel::Object("gem"));
    subs.InsertOrAssign("vip", Zel::Object(vip));
    inApp.InsertOrAssign("gem.a", Zel::Object(gem));
    catalogue.SetSubscriptionProductList(subs);
    catalogue.SetInAppProductList(inApp);
    std::optional<std::tuple<C, std::string, std::vector<Zel::ObjectMap>>> merged;
    channel->ProductList(
        &catalogue,
        [&](C code, const std::string& m, const std::optional<std::vector<Zel::ObjectMap>>& l) {
            merged.emplace(code, m, l.value_or(std::vector<Zel::ObjectMap>()));
        },
        {});
    ASSERT_TRUE(Until([&] { return merged.has_value(); }));
    EXPECT_EQ(std::get<0>(*merged), C::IAS_SUCCESS) << std::get<1>(*merged);
    const auto& entries = std::get<2>(*merged);
    ASSERT_EQ(entries.size(), 2u);
    const auto text = [](const Zel::ObjectMap& e, const char* k) {
        return Zel::TextForm(e.at(k)).value_or("null");
    };
    EXPECT_EQ(text(entries[0], "product_id"), "vip");
    EXPECT_EQ(text(entries[0], "formatted_price"), "$4.99");
    EXPECT_EQ(text(entries[0], "discount_price"), "Free");
    EXPECT_EQ(text(entries[0], "goods_type"), "subscription");
    EXPECT_EQ(entries[0].at("original_data").GetList()->size(), 2u);
    EXPECT_EQ(text(entries[1], "product_id"), "gem.a");
    EXPECT_EQ(text(entries[1], "goods_type"), "gem");
    EXPECT_EQ(Fake::DetailQueries(), (std::vector<std::string>{"inapp", "subs", "inapp"}));
}

// The facade's catalogue hands the game the subscription's pricing phases as the store gave them.
TEST_F(Gplay, CatalogueKeepsTheSubscriptionsPricingPhases) {
    SignIn();
    ASSERT_EQ(backend
                  .Admin("POST", "/admin/pay",
                         {{"game", "demo"},
                          {"store_key", kStoreKey},
                          {"buylist",
                           {{"buy_list", {{{"cp_product", "gem.a"}, {"product_id", "gem.a"}}}},
                            {"subscription_buy_list", {{{"cp_product", "vip"}, {"product_id", "vip"}}}}}}})
                  .status,
              200);
    ASSERT_EQ(InitChannel().code, C::IAS_SUCCESS);
    std::optional<std::tuple<C, std::string, std::optional<Zel::ObjectList>>> got;
    SDKPayV3::GetAllProductList(
        std::string("gplay"),
        [&](C code, const std::string& m, const auto& list) { got.emplace(code, m, list); }, "",
        std::string("ext"), std::string());
    ASSERT_TRUE(Until([&] { return got.has_value(); }, 30));
    ASSERT_EQ(std::get<0>(*got), C::IAS_SUCCESS) << std::get<1>(*got);
    ASSERT_TRUE(std::get<2>(*got));
    const Json list = Json::parse(Qvn::TMiniJSON::Serialize(Zel::Object(*std::get<2>(*got))));
    ASSERT_EQ(list.size(), 2u) << list.dump();
    EXPECT_EQ(list[0]["product_id"], "vip") << "subscriptions first";
    ASSERT_TRUE(list[0].contains("original_data")) << list[0].dump();
    ASSERT_EQ(list[0]["original_data"].size(), 2u);
    const Json phase = Json::parse(list[0]["original_data"][1].get<std::string>());
    EXPECT_EQ(phase["priceAmountMicros"], 4990000);
    EXPECT_EQ(phase["formattedPrice"], "$4.99");
    EXPECT_EQ(phase["billingPeriod"], "P1M");
}

TEST_F(Gplay, SetupFailuresAnswerOnePendingRequestEach) {
    ASSERT_EQ(InitChannel().code, C::IAS_SUCCESS);
    Fake::QueueSetup({{3, "Billing unavailable"}, {3, "Billing unavailable"}});
    std::optional<Answer> prices = Prices({"gem.a"});
    std::optional<Answer> bought;
    channel->Buy(Request(), "order-1",
                 [&](C code, const std::string& m, const std::any& d) {
                     bought = Answer{code, m, d};
                 },
                 {});
    ASSERT_TRUE(Until([&] { return prices.has_value() && bought.has_value(); }));
    EXPECT_EQ(prices->code, C::IAS_ERROR_GOOGLE_SDK_ERROR);
    EXPECT_EQ(
        prices->message,
        "Get Google product list has setup error, Google responseCode:3, debugMessage:Billing unavailable");
    EXPECT_EQ(bought->code, C::IAS_ERROR_GOOGLE_SDK_ERROR);
    EXPECT_EQ(bought->message,
              "Do Google purchase has setup error, Google responseCode:3, debugMessage:Billing unavailable");
    EXPECT_EQ(Fake::CallCount("queryPurchasesAsync"), 0u) << "a failed setup queries nothing";
    EXPECT_FALSE(channel->HeartBeatRunning());
}

TEST_F(Gplay, DisconnectedQueryIsRetriedOnceAndReconnectsAreBounded) {
    Ready();
    Fake::QueueDetails(
        {{-1, "Service connection is disconnected"}, {-1, "Service connection is disconnected"}});
    const size_t connects = Fake::CallCount("startConnection");
    Engine::JavaThreads::SetStepModeForTests(true);
    std::optional<Answer> a = Prices({"gem.a"});
    // The first answer reconnects silently; the setup replays the query as the channel's retry.
    for (int i = 0; i < 3 && !a; ++i) {
        Engine::JavaThreads::Step(1);
        Zel::Utils::GlobalUtil::ClearApiInvokedTimesForTests();
        Zel::ThreadManager::Update();
    }
    ASSERT_TRUE(Until([&] {
        Engine::JavaThreads::Step(1);
        return a.has_value();
    }));
    Engine::JavaThreads::SetStepModeForTests(false);
    EXPECT_EQ(a->code, C::IAS_ERROR_GOOGLE_SDK_ERROR);
    EXPECT_EQ(
        a->message,
        "Retry Google product list still failed, Google responseCode:-1, debugMessage:Service connection is "
        "disconnected");
    EXPECT_EQ(Fake::CallCount("startConnection"), connects + 1);

    // Service disconnections reconnect six times per process, never a seventh.
    Settle();
    const size_t before = Fake::CallCount("startConnection");
    for (int i = 0; i < 7; ++i) {
        Zel::Utils::GlobalUtil::ClearApiInvokedTimesForTests();
        ASSERT_TRUE(Fake::Disconnect());
        Engine::JavaThreads::WaitIdle();
    }
    Settle();
    EXPECT_EQ(Fake::CallCount("startConnection") - before, 6u);
}

TEST_F(Gplay, CompletedPurchaseIsRecordedConsumedAndHonoured) {
    SignIn();
    Ready();
    Engine::LogCapture console;
    Zel::Utils::LogUtil::SetInternalLogEnable(true);
    const Answer r = Buy();
    ASSERT_EQ(r.code, C::IAS_SUCCESS) << r.message;
    EXPECT_EQ(r.message, "Google purchase, Google responseCode:0, debugMessage: result=False");
    const auto* records = std::any_cast<SDKPayGplayProxy::Records>(&r.data);
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 1u);
    const auto& rec = records->front();
    const std::string orderId = LastOrder().value("order_id", "");
    EXPECT_EQ(rec.at("order_id"), orderId);
    EXPECT_EQ(rec.at("product_id"), "gem.a");
    EXPECT_EQ(rec.at("account_id"), accountId);
    EXPECT_EQ(rec.at("character_id"), characterId);
    EXPECT_EQ(rec.at("server_id"), "s1");
    EXPECT_FALSE(rec.contains("goods_type"));
    ASSERT_EQ(Fake::Launches().size(), 1u);
    EXPECT_EQ(Fake::Launches()[0], std::make_pair(accountId + "|" + characterId + "|s1", orderId));
    EXPECT_EQ(DemoPhone::JavaFakes::SharedPreferences()["ZEL_PAY_ORDER"], Json({{"gem.a", orderId}}).dump());

    ASSERT_TRUE(Until([&] { return LastOrder().value("status", "") == "honoured"; })) << LastOrder().dump();
    // Consumed at the report; the confirmation removes the record.
    ASSERT_TRUE(Until([&] {
        auto cache = Cache();
        return cache && cache->empty();
    }));
    Zel::Utils::LogUtil::SetInternalLogEnable(false);
    ASSERT_EQ(Fake::Consumed().size(), 1u);
    const std::string token = Fake::Consumed()[0];
    EXPECT_EQ(rec.at("purchase_token"), token);
    EXPECT_FALSE(console.Contains(token)) << "purchase tokens never reach the log";
    EXPECT_FALSE(console.Contains("pay-token-gp"));
    EXPECT_TRUE(console.Contains("ZEL=>GPay GplayVerifyOrder To handle verify order.GPA."));
    for (const auto& call : Engine::JavaBridge::Journal())
        for (const auto& arg : call.args) EXPECT_EQ(arg.find(token), std::string::npos) << call.method;
}

TEST_F(Gplay, CancelledPurchaseCancelsTheSdkOrderAndQueriesPurchases) {
    SignIn();
    Ready();
    Fake::QueuePurchases({{1, "Billing dialog closed"}});
    Engine::LogCapture console;
    Zel::Utils::LogUtil::SetInternalLogEnable(true);
    const size_t queries = Fake::CallCount("queryPurchasesAsync");
    // The library answers inside the launch call: the order must already be named.
    Engine::JavaThreads::SetInlineForTests(true);
    const Answer r = Buy();
    Engine::JavaThreads::SetInlineForTests(false);
    EXPECT_EQ(r.code, C::IAS_ERROR_PAYMENT_IS_CANCEL);
    EXPECT_EQ(r.message,
              "Google purchase, Google responseCode:1, debugMessage:Billing dialog closed result=True");
    EXPECT_FALSE(r.data.has_value());
    ASSERT_TRUE(Until([&] { return LastOrder().value("status", "") == "cancelled"; })) << LastOrder().dump();
    ASSERT_TRUE(Until([&] { return DemoPhone::JavaFakes::SharedPreferences()["ZEL_PAY_ORDER"].empty(); }));
    // The purchase's own query ran; the one after the closed dialog falls in its 200 ms guard.
    EXPECT_EQ(Fake::CallCount("queryPurchasesAsync") - queries, 2u);
    EXPECT_TRUE(
        console.Contains("To query purchase async after cancel response Code with billing dialog "
                         "closed._isBuyItemRetry=False"));
}

// A launch that threw names no pending order, so a later refused purchase cancels only its
// own order.
TEST_F(Gplay, AThrownLaunchLeavesNoPendingOrder) {
    SignIn();
    Ready();
    DemoPhone::JavaFakes::SharedPreferences()["ZEL_PAY_ORDER"] = Json({{"gem.a", "older-order"}}).dump();
    Fake::FailNextLaunch();
    const Zel::BuyItemInfo info = Request();
    Zel::Utils::GlobalUtil::ClearApiInvokedTimesForTests();
    SDKPayV3::BuyItem(
        &info, [](C, const std::string&, const std::any&) {}, "", "ext");
    ASSERT_TRUE(Until([&] { return Fake::CallCount("launchBillingFlow") == 1; }));
    const std::string neverOpened = LastOrder().value("order_id", "");
    ASSERT_FALSE(neverOpened.empty());
    Settle();
    EXPECT_EQ(DemoPhone::JavaFakes::SharedPreferences()["ZEL_PAY_ORDER"], "")
        << "nothing names the unopened order";

    Zel::Utils::GlobalUtil::ClearApiInvokedTimesForTests();
    Fake::QueuePurchases({{1, "Billing dialog closed"}});
    const Answer refused = Buy();
    EXPECT_EQ(refused.code, C::IAS_ERROR_PAYMENT_IS_CANCEL);
    const std::string opened = LastOrder().value("order_id", "");
    ASSERT_NE(opened, neverOpened);
    ASSERT_TRUE(Until([&] { return LastOrder().value("status", "") == "cancelled"; })) << LastOrder().dump();
    // The purchase flow's own check closes the open order it finds before the next purchase;
    // the refused purchase's store answer cancels only the order it opened.
    const Json orders = backend.Admin("GET", "/admin/pay/orders").Json();
    bool seen = false;
    for (const Json& order : orders["orders"])
        if (order.value("order_id", "") == neverOpened) {
            seen = true;
            EXPECT_EQ(order.value("cancel_reason", ""),
                      "Prevent the inability to create a new order and cancel the current order.");
            EXPECT_EQ(order.value("cancel_count", 0), 1) << "the store's refusal did not cancel it";
        }
    EXPECT_TRUE(seen) << orders.dump();
}

// Without the Java wrapper class the setup cannot start: the waiting price and purchase
// requests hear the failure instead of waiting for ever.
TEST_F(Gplay, AMissingWrapperAnswersTheWaitingRequests) {
    Engine::JavaBridge::Unregister(Zel::GooglePay::JavaClassName);
    std::optional<Answer> prices = Prices({"gem.a"});
    ASSERT_TRUE(Until([&] { return prices.has_value(); }));
    EXPECT_EQ(prices->code, C::IAS_ERROR_UNKNOWN_ERROR);
    EXPECT_EQ(prices->message.rfind("Get Google product list error : ", 0), 0u) << prices->message;

    std::optional<Answer> bought;
    Zel::Utils::GlobalUtil::ClearApiInvokedTimesForTests();
    channel->Buy(Request(), "order-w",
                 [&](C code, const std::string& m, const std::any& d) {
                     bought = Answer{code, m, d};
                 },
                 {});
    ASSERT_TRUE(Until([&] { return bought.has_value(); }));
    EXPECT_EQ(bought->code, C::IAS_ERROR_UNKNOWN_ERROR);
    EXPECT_EQ(bought->message.rfind("NativeBuyItem error! -> ", 0), 0u) << bought->message;
}

TEST_F(Gplay, LaunchRefusalsNameTheMissingDetails) {
    ASSERT_EQ(InitChannel().code, C::IAS_SUCCESS);
    struct Case {
        bool ready;
        std::string product;
        std::string message;
    };
    const Case cases[] = {
        {false, "gem.a", "Google NativeBuyItem error! Google sku details list is empty! "},
        {true, "gem.none", "Google NativeBuyItem error! Product gem.none not exist! "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.product);
        if (c.ready) Ready();
        Zel::BuyItemInfo info = Request();
        info.CPProduct = c.product;
        std::optional<Answer> a;
        Zel::Utils::GlobalUtil::ClearApiInvokedTimesForTests();
        channel->NativeBuyItem(info, "order-9", false);  // without a callback nothing is answered
        Zel::Utils::GlobalUtil::ClearApiInvokedTimesForTests();
        channel->Buy(info, "order-9",
                     [&](C code, const std::string& m, const std::any& d) {
                         a = Answer{code, m, d};
                     },
                     {});
        ASSERT_TRUE(Until([&] { return a.has_value(); }));
        EXPECT_EQ(a->code, C::IAS_ERROR_GOOGLE_SDK_ERROR);
        EXPECT_EQ(a->message, c.message);
        EXPECT_TRUE(Fake::Launches().empty());
    }
}

TEST_F(Gplay, ConsumeOrAcknowledgeByGoodsTypeAndThePayload) {
    ASSERT_EQ(InitChannel().code, C::IAS_SUCCESS);
    struct Case {
        std::string goods;
        bool consumed, acknowledged;
    };
    const Case cases[] = {{"", true, true}, {"Subscription ", false, true}, {"gem", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.goods);
        const std::string token = Fake::AddOwnedPurchase("gem.a", "a|c|s", "o-" + c.goods);
        const size_t consumed = Fake::CallCount("consumeAsync"),
                     acknowledged = Fake::CallCount("acknowledgePurchase");
        channel->NativeConsumePurchase(c.goods, "False", "1", token);
        Engine::JavaThreads::WaitIdle();
        EXPECT_EQ(Fake::CallCount("consumeAsync") - consumed, c.consumed ? 1u : 0u);
        EXPECT_EQ(Fake::CallCount("acknowledgePurchase") - acknowledged, c.acknowledged ? 1u : 0u);
        if (c.acknowledged && !c.consumed) {
            EXPECT_EQ(Fake::Acknowledged().back(), token);
        }
    }

    EXPECT_EQ(SDKPayGplayProxy::EscapeSignature("a+b/c= d=="), "a%2bb%2fc%3d+d%3d%3d");
    const std::string payload = channel->CreatePayload(
        {}, R"({"product_id":"gem.a","signature":"x%3d%3d","order_id":"o1","iap_data":"{\"a\":1}",)"
            R"("account_id":"acc","server_id":"s1"})");
    const auto decoded = Engine::Base64::Decode(payload);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()),
              "client_order_id=o1&for_user=acc&server_id=s1&product_id=gem.a&env=&iap_data={\"a\":1}&"
              "signature=x%3d%3d");
    EXPECT_EQ(channel->CreatePayload({}, ""), "");

    // Records keep one entry per order id; the confirmation removes it, a short token consumes nothing.
    SDKPayGplayProxy::Record rec;
    rec.InsertOrAssign("order_id", "o1");
    rec.InsertOrAssign("purchase_token", "t");
    EXPECT_TRUE(channel->SaveCompletePayment(rec));
    EXPECT_TRUE(channel->SaveCompletePayment(rec));
    ASSERT_TRUE(Cache());
    EXPECT_EQ(Cache()->size(), 1u);
    const size_t consumedBefore = Fake::CallCount("consumeAsync");
    channel->ConsumeProduct("gem.a", "o1",
                            std::any(std::string(R"({"purchase_token":"t","goods_type":"gem"})")));
    EXPECT_EQ(Fake::CallCount("consumeAsync"), consumedBefore);
    EXPECT_TRUE(Cache()->empty());

    // The heartbeat with no cache file verifies nothing.
    std::filesystem::remove(SDKPayGplayProxy::sGplayCompletePaymentPath());
    Engine::LogCapture console;
    Zel::Utils::LogUtil::SetInternalLogEnable(true);
    Zel::Utils::GlobalUtil::ClearApiInvokedTimesForTests();
    channel->HeartBeatCallback();
    Zel::ThreadManager::Update();
    Zel::Utils::LogUtil::SetInternalLogEnable(false);
    EXPECT_TRUE(console.Contains("Heartbeat to verify order.-1"));

    // Without the Java billing class Init answers -1 and throws nothing.
    Engine::JavaBridge::Unregister(Fake::GooglePayClass);
    SDKPayGplayProxy fresh("gplay");
    std::optional<C> code;
    fresh.Init([&](C c, const std::string&, const std::any&) { code = c; }, {});
    EXPECT_EQ(code, C::IAS_ERROR_UNKNOWN_ERROR);
}

}  // namespace

namespace {

TEST_F(Gplay, DisconnectedLaunchIsRelaunchedOnceThenFailsAndCancels) {
    SignIn();
    Ready();
    const std::string cut = "Service connection is disconnected";
    Fake::QueuePurchases({{-1, cut}, {-1, cut}});
    const Zel::BuyItemInfo info = Request();
    std::optional<Answer> got;
    Engine::JavaThreads::SetStepModeForTests(true);
    SDKPayV3::BuyItem(
        &info,
        [&](C code, const std::string& m, const std::any& d) {
            got = Answer{code, m, d};
        },
        "", "ext");
    // Each answer of the library in turn; the relaunch after the reconnect must not fall in the
    // launch's own 200 ms guard here.
    ASSERT_TRUE(Until([&] {
        if (Engine::JavaThreads::Step(1, std::chrono::milliseconds(20)) > 0)
            Zel::Utils::GlobalUtil::ClearApiInvokedTimesForTests();
        return got.has_value();
    }));
    Engine::JavaThreads::SetStepModeForTests(false);
    EXPECT_EQ(got->code, C::IAS_ERROR_GOOGLE_SDK_ERROR);
    EXPECT_EQ(got->message,
              "Retry Google purchase still failed, Google responseCode:-1, debugMessage:" + cut);
    EXPECT_EQ(Fake::Launches().size(), 2u) << "one relaunch after the reconnect";
    ASSERT_TRUE(Until([&] { return LastOrder().value("status", "") == "cancelled"; })) << LastOrder().dump();
}

TEST_F(Gplay, OwnedPurchasesAreFoundByQueriesAndForegroundQueriesOnlyWithoutAnUpdate) {
    SignIn();
    // Paid in an earlier run for an order of this account, never consumed: the first setup's query
    // finds it, records it and hands it to the Pay service; without a purchase callback the
    // result is only reported.
    const Answer first = Buy();  // a normal purchase creates the order the old purchase names
    ASSERT_EQ(first.code, C::IAS_ERROR_GOOGLE_SDK_ERROR) << "not ready without details: " << first.message;
    const std::string orderId = LastOrder().value("order_id", "");
    SDKPayGplayProxy::ResetForTests();
    SDKPayV3Proxy::ClearProxiesForTests();
    SDKPayGplayProxy::BootstrapInit();
    channel = SDKPayGplayProxy::Instance();
    const std::string token = Fake::AddOwnedPurchase("gem.a", accountId + "|" + characterId + "|s1", orderId);
    Zel::Utils::GlobalUtil::ClearApiInvokedTimesForTests();
    Ready();
    ASSERT_TRUE(Until([&] { return LastOrder().value("status", "") == "honoured"; })) << LastOrder().dump();
    ASSERT_TRUE(Until([&] {
        const auto consumed = Fake::Consumed();
        return std::find(consumed.begin(), consumed.end(), token) != consumed.end();
    }));

    // Background then foreground: one query; with a purchase update in between: none.
    Settle();
    Zel::Utils::GlobalUtil::ClearApiInvokedTimesForTests();
    auto& sdk = Zel::V3SDKManager::Instance();
    size_t before = Fake::CallCount("queryPurchasesAsync");
    sdk.FireEvent(Zel::V3EventType::OnApplicationEnterBackground);
    sdk.FireEvent(Zel::V3EventType::OnApplicationEnterForeground);
    EXPECT_EQ(Fake::CallCount("queryPurchasesAsync") - before, 2u);

    Zel::Utils::GlobalUtil::ClearApiInvokedTimesForTests();
    sdk.FireEvent(Zel::V3EventType::OnApplicationEnterBackground);
    Fake::AddOwnedPurchase("vip", accountId + "|" + characterId + "|s1", "other-order", false);
    sdk.FireEvent(Zel::V3EventType::OnApplicationEnterForeground);  // finds the subscription
    Settle();
    Zel::Utils::GlobalUtil::ClearApiInvokedTimesForTests();
    before = Fake::CallCount("queryPurchasesAsync");
    Engine::LogCapture console;
    Zel::Utils::LogUtil::SetInternalLogEnable(true);
    sdk.FireEvent(Zel::V3EventType::OnApplicationEnterForeground);
    EXPECT_EQ(Fake::CallCount("queryPurchasesAsync"), before);
    EXPECT_TRUE(console.Contains("No query google play while entry foreground."));
}

}  // namespace

namespace {

TEST_F(Gplay, PurchaseSignedWithAnotherKeyIsNotHonouredAndStaysRecorded) {
    Fake::Script forged;
    forged.signingKey = "not-the-store-key";
    forged.products = {{"gem.a", "inapp", "$0.99", "USD"}};
    Fake::Install(forged);
    SignIn();
    Ready();
    Engine::LogCapture console;
    Zel::Utils::LogUtil::SetInternalLogEnable(true);
    const Answer r = Buy();
    ASSERT_EQ(r.code, C::IAS_SUCCESS) << "the library reported it paid: " << r.message;
    const std::string orderId = LastOrder().value("order_id", "");
    ASSERT_TRUE(Until([&] {
        return console.Contains("Finish verify order in PAYV3.success=True errorCode=5001");
    })) << "the Pay service refuses the signature";
    EXPECT_EQ(LastOrder().value("status", ""), "created") << "a forged receipt delivers nothing";
    const auto cache = Cache();
    ASSERT_TRUE(cache);
    ASSERT_EQ(cache->size(), 1u) << "kept for the next verification";
    EXPECT_EQ(cache->front().at("order_id"), orderId);
}

// Values the library leaves null stay null in the price list, not empty texts.
TEST_F(Gplay, PricesKeepTheLibrarysNulls) {
    ASSERT_EQ(InitChannel().code, C::IAS_SUCCESS);
    auto details = Engine::JavaBridge::Find("com.android.billingclient.api.ProductDetails");
    auto offers =
        Engine::JavaBridge::Find("com.android.billingclient.api.ProductDetails$OneTimePurchaseOfferDetails");
    ASSERT_TRUE(details && offers);
    struct Case {
        const char* what;
        const char* nullMethod;
        bool onOffer;
        const char* expected;
    };
    const Case cases[] = {
        {"no product id", "getProductId", false,
         R"([{"product_id":null,"formatted_price":"$0.99","price_country":"USD","discount_price":"$0.99"}])"},
        {"no currency", "getPriceCurrencyCode", true,
         R"([{"product_id":"gem.a","formatted_price":"$0.99","price_country":null,"discount_price":"$0.99"}])"},
        {"no price", "getFormattedPrice", true,
         R"([{"product_id":"gem.a","formatted_price":null,"price_country":"USD","discount_price":null}])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fake::Install([] {
            Fake::Script script;
            script.signingKey = kStoreKey;
            script.products = {{"gem.a", "inapp", "$0.99", "USD"}};
            return script;
        }());
        details = Engine::JavaBridge::Find("com.android.billingclient.api.ProductDetails");
        offers = Engine::JavaBridge::Find(
            "com.android.billingclient.api.ProductDetails$OneTimePurchaseOfferDetails");
        (c.onOffer ? offers : details)->SetInstanceResult(c.nullMethod, std::monostate{});
        Zel::Utils::GlobalUtil::ClearApiInvokedTimesForTests();
        std::optional<Answer> a = Prices({"gem.a"});
        ASSERT_TRUE(Until([&] { return a.has_value(); }));
        EXPECT_EQ(a->code, C::IAS_SUCCESS) << a->message;
        EXPECT_EQ(Json::parse(Zel::AnyText(a->data).value_or("null")), Json::parse(c.expected));
    }
}

// A subscription without an offer list ends the catalogue query with the exception, the
// entries built before it handed on.
TEST_F(Gplay, ASubscriptionWithoutOffersEndsTheCatalogueQuery) {
    ASSERT_NO_FATAL_FAILURE(Ready());
    Engine::JavaBridge::Find("com.android.billingclient.api.ProductDetails")
        ->SetInstanceResult("getSubscriptionOfferDetails", std::monostate{});
    Zel::ZelProductList catalogue;
    Zel::ObjectMap subs, inApp;
    subs.InsertOrAssign("vip", Zel::Object(Zel::ObjectMap()));
    inApp.InsertOrAssign("gem.a", Zel::Object(Zel::ObjectMap()));
    catalogue.SetSubscriptionProductList(subs);
    catalogue.SetInAppProductList(inApp);
    std::optional<std::tuple<C, std::string, std::optional<std::vector<Zel::ObjectMap>>>> got;
    channel->ProductList(
        &catalogue,
        [&](C code, const std::string& m, const std::optional<std::vector<Zel::ObjectMap>>& l) {
            got.emplace(code, m, l);
        },
        {});
    ASSERT_TRUE(Until([&] { return got.has_value(); }));
    EXPECT_EQ(std::get<0>(*got), C::IAS_ERROR_UNKNOWN_ERROR);
    EXPECT_EQ(std::get<1>(*got).rfind("Exception google play sku details response. sku=subs, exception=", 0),
              0u)
        << std::get<1>(*got);
    ASSERT_TRUE(std::get<2>(*got)) << "the list as built so far";
    EXPECT_TRUE(std::get<2>(*got)->empty());
    Settle();
    EXPECT_EQ(Fake::DetailQueries().back(), "subs") << "no in-app query after the failure";
}

// Each wrapper call answers the Java method's own boolean.
TEST_F(Gplay, WrapperCallsAnswerTheJavaBoolean) {
    auto cls = Engine::JavaBridge::Find(Zel::GooglePay::JavaClassName);
    ASSERT_TRUE(cls);
    Zel::GooglePay pay;
    std::shared_ptr<Engine::JavaProxy> none;
    const struct {
        const char* method;
        std::function<bool()> call;
    } calls[] = {
        {"startConnection", [&] { return pay.StartConnection(none); }},
        {"endConnection", [&] { return pay.EndConnection(); }},
        {"queryProductDetailsAsync", [&] { return pay.QueryProductDetailsAsync({"gem.a"}, "inapp", none); }},
        {"queryPurchasesAsync", [&] { return pay.QueryPurchasesAsync("inapp", none); }},
        {"consumeAsync", [&] { return pay.ConsumeAsync("tok", none); }},
        {"acknowledgePurchase", [&] { return pay.AcknowledgePurchase("tok", none); }},
        {"isProductListFeatureSupported", [&] { return pay.IsProductListFeatureSupported(); }},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.method);
        for (bool answer : {true, false}) {
            cls->SetInstanceResult(c.method, answer);
            EXPECT_EQ(c.call(), answer);
        }
    }
}

}  // namespace
