// The Huawei purchase channel against a scripted fake of the vendor class (answers on the fake
// Java thread) and the local back end's Pay service: purchases cached, consumed and honoured,
// refused purchases cancelled, open purchases asked for back in the foreground.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "apps/DemoPhone/JavaFakes.hpp"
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
#include "sdk/pay/Stores/HmsPay.hpp"
#include "support/phone/HuaweiPayFakes.hpp"
#include "tests/sdk/BackendPeer.hpp"
#include "tests/sdk/SdkTestSupport.hpp"

namespace {

using Json = nlohmann::json;
using Zel::HmsPay;
using Zel::SDKPayV3;
using Zel::SDKPayV3Proxy;
using C = Zel::SDKPayV3ErrorCode;
namespace Fake = TestPhone::HuaweiPayFakes;

struct Answer {
    C code = C::TIME_OUT;
    std::string message;
    std::any data;
};

size_t JavaCalls(const char* method) {
    auto cls = Engine::JavaBridge::Find(Fake::HmsSdkClass);
    return cls ? cls->CallCount(method) : 0;
}

struct HmsPayChannel : testing::Test {
    void SetUp() override {
        if (QvnTest::BackendProcess::Binary().empty()) GTEST_SKIP() << "qvn-backend not built";
        ASSERT_TRUE(ZelTest::StartBackend(backend, scope.Root() / "backend"));
        ZelTest::ResetSdkNetwork(backend, 5);
        DemoPhone::JavaFakes::InstallPlayer();
        DemoPhone::JavaFakes::InstallArrayList();
        Fake::InstallPay();
        Zel::V3SDKManager::Instance().Logout();
        HmsPay::ResetForTests();
        SDKPayV3Proxy::ClearProxiesForTests();
        SDKPayV3::ResetForTests();
        Zel::SDKAppInfo info;
        info.GameId = "demo";
        info.GameVersion = "1.0";
        ASSERT_TRUE(ZelTest::StartSdk(loop, backend, info));
        HmsPay::BootstrapInit();
        channel = HmsPay::Instance();
        ASSERT_EQ(
            backend
                .Admin("POST", "/admin/pay",
                       {{"game", "demo"},
                        {"store_key", Fake::PayScript{}.signingKey},
                        {"buylist", {{"buy_list", {{{"cp_product", "gem.a"}, {"product_id", "gem.a"}}}}}}})
                .status,
            200);
    }
    void TearDown() override {
        Engine::JavaThreads::WaitIdle();
        Zel::ThreadManager::Update();
        channel.reset();
        HmsPay::ResetForTests();
        SDKPayV3Proxy::ClearProxiesForTests();
        SDKPayV3::ResetForTests();
        Zel::V3SDKManager::Instance().Logout();
        Zel::V3SDKManager::Instance().SetCharacterInfo(nullptr);
        Engine::JavaBridge::Clear();
        Zel::Network::Http::ZelHttpManager::ResetForTests();
    }
    bool Until(const std::function<bool()>& done, double seconds = 20) {
        return loop.RunUntil(
            [&] {
                Engine::JavaThreads::WaitIdle(std::chrono::milliseconds(50));
                Zel::ThreadManager::Update();
                return done();
            },
            seconds);
    }
    Answer InitChannel() {
        std::optional<Answer> a;
        channel->Init([&](C code, const std::string& m, const std::any& d) { a = Answer{code, m, d}; }, {});
        EXPECT_TRUE(Until([&] { return a.has_value(); })) << "no init answer";
        return a.value_or(Answer{});
    }
    void SignIn() {
        ZelTest::SignedIn who;
        ASSERT_TRUE(ZelTest::SignInCharacter(loop, backend, "hw:1", "auth,pay", "device-hw", &who));
        accountId = who.accountId;
        characterId = who.characterId;
    }
    Answer Buy() {
        Zel::BuyItemInfo info{"gem.a"};
        info.ClientID = "demo:1.0";
        info.AccountID = accountId;
        info.ServerID = "s1";
        info.Provider = "huaweihms";
        info.PayToken = "pay-token-hw";
        info.Quantity = "1";
        info.CPProduct = "gem.a";
        info.CharacterID = characterId;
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
    // The signature of the last purchase the fake store reported.
    static std::string LastSignature() {
        const std::string text = Fake::LastBuyAnswer();
        const Json doc = Json::parse(text, nullptr, false);
        return doc.is_object() ? doc.value("in_app_signature", std::string("?")) : std::string("?");
    }
    static std::string CacheText() {
        std::ifstream in(HmsPay::HmsCompletePaymentPath());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    ZelTest::SdkScope scope;
    QvnTest::BackendProcess backend;
    Engine::Loop loop;
    Engine::LogCapture console;
    std::shared_ptr<HmsPay> channel;
    std::string accountId, characterId;
};

TEST_F(HmsPayChannel, PaidPurchaseIsCachedConsumedHonouredAndUncached) {
    Zel::Utils::LogUtil::SetInternalLogEnable(true);
    SignIn();
    const Answer init = InitChannel();
    EXPECT_EQ(init.code, C::IAS_SUCCESS);
    EXPECT_EQ(init.message, "init ok");

    const Answer bought = Buy();
    ASSERT_EQ(bought.code, C::IAS_SUCCESS) << bought.message;
    ASSERT_EQ(Fake::Consumed().size(), 1u) << "consumed at Huawei right after caching";
    EXPECT_TRUE(Until([&] { return LastOrder().value("status", "") == "honoured"; })) << LastOrder().dump();
    // The facade's success report removes the purchase from the cache.
    EXPECT_TRUE(Until([&] {
        return CacheText().find(LastOrder().value("order_id", "")) == std::string::npos;
    })) << CacheText();
    // The store's report shows neither its token nor its signature in a log line or upload.
    ASSERT_TRUE(console.Contains("HmsPayListener onBuyItemCallBack code: 0"));
    EXPECT_FALSE(console.Contains("hms-token-")) << "the purchase token stays out of the log";
    for (const auto& entry : console.Entries())
        EXPECT_EQ(entry.message.find(LastSignature()), std::string::npos) << entry.message;
    for (const Json& request : backend.RequestLog()) {
        if (request.value("path", "").find("/order/honour") != std::string::npos) continue;
        EXPECT_EQ(request.dump().find("hms-token-"), std::string::npos) << request.dump();
        EXPECT_EQ(request.dump().find(LastSignature()), std::string::npos) << request.dump().substr(0, 3000);
    }

    // A confirmation whose purchase text is no object still goes to the cache's delete.
    SDKPayV3::SaveCompletePayment(HmsPay::HmsCompletePaymentPath(), {{"order_id", "kept-1"}});
    console.Clear();
    channel->VerifySuccess("gem.a", "kept-1", std::string("[1]"));
    EXPECT_TRUE(console.Contains("=>DeleteCompletePayment...path: " + HmsPay::HmsCompletePaymentPath()));
    EXPECT_TRUE(console.Contains("<=DeleteCompletePayment e:"));
    EXPECT_NE(CacheText().find("kept-1"), std::string::npos) << "nothing deleted";
}

TEST_F(HmsPayChannel, PaidWithoutCharacterTokenStaysOpenAtHuaweiUntilTheNextQuery) {
    Zel::Utils::LogUtil::SetInternalLogEnable(true);
    ASSERT_EQ(InitChannel().code, C::IAS_SUCCESS);
    std::optional<Answer> got;
    channel->Buy(Zel::BuyItemInfo{"gem.a"}, "order-nt",
                 [&](C code, const std::string& m, const std::any& d) {
                     got = Answer{code, m, d};
                 },
                 {});
    ASSERT_TRUE(Until([&] {
        return console.Contains("hms pay...onBuyItemCallBack error: GlobalUtil.sCharacterJwtToken is empty");
    }));
    for (int i = 0; i < 4; ++i) {
        Engine::JavaThreads::WaitIdle();
        Zel::ThreadManager::Update();
    }
    EXPECT_FALSE(got.has_value()) << "nobody is answered";
    EXPECT_EQ(CacheText().find("order-nt"), std::string::npos) << "nothing cached";
    EXPECT_TRUE(Fake::Consumed().empty()) << "left open at Huawei";
    EXPECT_TRUE(backend.RequestLog("/order/honour/ext").empty());

    // Signed in, the next foreground query delivers it again: cached, consumed, verified, and
    // the latest purchase's callback hears it.
    SignIn();
    auto& sdk = Zel::V3SDKManager::Instance();
    sdk.FireEvent(Zel::V3EventType::OnApplicationEnterBackground);
    sdk.FireEvent(Zel::V3EventType::OnApplicationEnterForeground);
    ASSERT_TRUE(Until([&] { return got.has_value(); }));
    EXPECT_EQ(got->code, C::IAS_SUCCESS);
    EXPECT_EQ(Fake::Consumed().size(), 1u);
    EXPECT_TRUE(Until([&] { return !backend.RequestLog("/order/honour/ext").empty(); }));
}

TEST_F(HmsPayChannel, UnconfirmedPurchaseStaysCachedAndIsVerifiedAgainAtInit) {
    SignIn();
    // The Pay service does not accept the store's signature yet: the purchase stays cached.
    Fake::PayScript script;
    script.signingKey = "hms-rotated-key";
    Fake::InstallPay(script);
    ASSERT_EQ(InitChannel().code, C::IAS_SUCCESS);
    ASSERT_EQ(Buy().code, C::IAS_SUCCESS);
    const std::string orderId = LastOrder().value("order_id", "");
    ASSERT_FALSE(orderId.empty());
    ASSERT_NE(CacheText().find(orderId), std::string::npos) << "an unconfirmed purchase is kept";
    EXPECT_NE(LastOrder().value("status", ""), "honoured");

    ASSERT_EQ(backend
                  .Admin("POST", "/admin/pay",
                         {{"game", "demo"},
                          {"store_key", script.signingKey},
                          {"buylist", {{"buy_list", {{{"cp_product", "gem.a"}, {"product_id", "gem.a"}}}}}}})
                  .status,
              200);
    ASSERT_EQ(InitChannel().code, C::IAS_SUCCESS);
    EXPECT_TRUE(Until([&] { return LastOrder().value("status", "") == "honoured"; })) << LastOrder().dump();
    EXPECT_TRUE(Until([&] { return CacheText().find(orderId) == std::string::npos; })) << CacheText();
}

TEST_F(HmsPayChannel, PricesAndRefusedPurchases) {
    SignIn();
    ASSERT_EQ(InitChannel().code, C::IAS_SUCCESS);
    // The library's null price stays null.
    Fake::PayScript listed;
    listed.products = {{"gem.a", "CNY 6.00"}, {"gem.b", std::nullopt}};
    Fake::InstallPay(listed);
    ASSERT_EQ(InitChannel().code, C::IAS_SUCCESS);
    std::optional<Answer> prices;
    channel->ProductList(std::vector<std::string>{"gem.a", "gem.unknown", "gem.b"},
                         [&](C code, const std::string& m, const std::any& d) {
                             prices = Answer{code, m, d};
                         },
                         {});
    ASSERT_TRUE(Until([&] { return prices.has_value(); }));
    EXPECT_EQ(prices->code, C::IAS_SUCCESS);
    EXPECT_EQ(Zel::AnyText(prices->data).value_or(""),
              R"([{"product_id":"gem.a","formatted_price":"CNY 6.00","price_country":""},)"
              R"({"product_id":"gem.b","formatted_price":null,"price_country":""}])");

    // A refused purchase cancels the SDK order first; code 2 is a cancel, others unknown.
    const struct {
        int32_t huaweiCode;
        C code;
    } cases[] = {{2, C::IAS_ERROR_PAYMENT_IS_CANCEL}, {60051, C::IAS_ERROR_UNKNOWN_ERROR}};
    for (const auto& c : cases) {
        Fake::PayScript script;
        script.buyCode = c.huaweiCode;
        script.buyMessage = "refused " + std::to_string(c.huaweiCode);
        Fake::InstallPay(script);
        ASSERT_EQ(InitChannel().code, C::IAS_SUCCESS);
        const Answer bought = Buy();
        EXPECT_EQ(bought.code, c.code) << c.huaweiCode;
        EXPECT_EQ(bought.message, script.buyMessage);
        EXPECT_TRUE(Until([&] { return LastOrder().value("status", "") == "cancelled"; }))
            << LastOrder().dump();
        EXPECT_TRUE(Fake::Consumed().empty());
    }
}

TEST_F(HmsPayChannel, ForegroundAsksForOpenPurchasesUnlessOneJustArrived) {
    auto& sdk = Zel::V3SDKManager::Instance();
    sdk.FireEvent(Zel::V3EventType::OnApplicationEnterForeground);
    EXPECT_EQ(JavaCalls("queryPurchaseData"), 0u) << "nothing before Init";

    ASSERT_EQ(InitChannel().code, C::IAS_SUCCESS);
    sdk.FireEvent(Zel::V3EventType::OnApplicationEnterBackground);
    sdk.FireEvent(Zel::V3EventType::OnApplicationEnterForeground);
    sdk.FireEvent(Zel::V3EventType::OnApplicationEnterForeground);
    EXPECT_EQ(JavaCalls("queryPurchaseData"), 2u) << "only a purchase answer stops the query";

    // A purchase answer (here one refused) in between skips the next query.
    Fake::PayScript script;
    script.buyCode = 1;
    Fake::InstallPay(script);
    ASSERT_EQ(InitChannel().code, C::IAS_SUCCESS);
    std::optional<Answer> got;
    channel->Buy(Zel::BuyItemInfo{"gem.a"}, "order-x",
                 [&](C code, const std::string& m, const std::any& d) {
                     got = Answer{code, m, d};
                 },
                 {});
    ASSERT_TRUE(Until([&] { return got.has_value(); }));
    sdk.FireEvent(Zel::V3EventType::OnApplicationEnterForeground);
    EXPECT_EQ(JavaCalls("queryPurchaseData"), 0u);
    sdk.FireEvent(Zel::V3EventType::OnApplicationEnterBackground);
    sdk.FireEvent(Zel::V3EventType::OnApplicationEnterForeground);
    EXPECT_EQ(JavaCalls("queryPurchaseData"), 1u);
}

TEST_F(HmsPayChannel, TheClassAndTheActivityAreTakenOnceAndKept) {
    auto player = Engine::JavaBridge::Find(Engine::JavaBridge::PlayerClassName);
    ASSERT_TRUE(player);
    const std::string read = std::string("field:") + Engine::JavaBridge::CurrentActivityField;
    const size_t reads = player->CallCount(read);
    const int before = Engine::JavaBridge::LiveHandles();
    ASSERT_EQ(InitChannel().code, C::IAS_SUCCESS);
    const int kept = Engine::JavaBridge::LiveHandles();
    EXPECT_EQ(kept, before + 2) << "the class and the activity stay open";
    ASSERT_EQ(InitChannel().code, C::IAS_SUCCESS);
    channel->ConsumeProduct("gem.a", "o-1", std::string(R"({"iap_data":"ab"})"));
    Zel::V3SDKManager::Instance().FireEvent(Zel::V3EventType::OnApplicationEnterForeground);
    EXPECT_EQ(Engine::JavaBridge::LiveHandles(), kept) << "no handle opened per call";
    EXPECT_EQ(player->CallCount(read), reads + 1) << "one read of the current activity";
    std::vector<uint64_t> activities;
    for (const auto& call : Engine::JavaBridge::Find(Fake::HmsSdkClass)->Calls())
        if (call.method == "initialize") activities.push_back(std::get<Engine::JavaRef>(call.args.at(0)).id);
    ASSERT_EQ(activities.size(), 2u);
    EXPECT_EQ(activities[0], activities[1]);
}

TEST_F(HmsPayChannel, ConsumeSendsOnlyAnIapDataOfTwoCharactersOrMore) {
    Zel::Utils::LogUtil::SetInternalLogEnable(true);
    const struct {
        std::any extensions;
        bool consumed;
        const char* logged;
    } cases[] = {
        {std::string(R"({"iap_data":"ab"})"), true, nullptr},
        {std::string(R"({"iap_data":"a"})"), false, nullptr},
        {std::string(R"({"order_id":"o"})"), false, nullptr},
        {42, false, nullptr},
        {std::string("[1]"), false, "ConsumeProduct exception: "},
        {std::string("not json"), false, "ConsumeProduct exception: "},
    };
    for (const auto& c : cases) {
        Fake::InstallPay();
        console.Clear();
        channel->ConsumeProduct("gem.a", "o-1", c.extensions);
        EXPECT_EQ(JavaCalls("consumePurchase"), c.consumed ? 1u : 0u)
            << Zel::AnyText(c.extensions).value_or("42");
        if (c.logged) {
            EXPECT_TRUE(console.Contains(c.logged)) << Zel::AnyText(c.extensions).value_or("");
        }
    }
}

TEST_F(HmsPayChannel, PayloadEncodesTheSignatureOnly) {
    Zel::BuyItemInfo info{"gem.a"};
    info.AccountID = "42";
    EXPECT_EQ(channel->CreatePayload(info, "  "), "");
    const std::string payload = channel->CreatePayload(
        info, R"({"order_id":"o-1","product_id":"gem.a","iap_data":"{\"a\":1}","signature":"ab+/= c~"})");
    const auto bytes = Engine::Base64::Decode(payload);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(
        std::string(bytes->begin(), bytes->end()),
        R"(client_order_id=o-1&for_user=42&server_id=&product_id=gem.a&iap_data={"a":1}&signature=ab%2b%2f%3d+c%7e)");
}

}  // namespace
