// The Flexion and Catappult store channels against scripted fakes of their vendor classes
// and the local back end's Pay service: Flexion purchases verified with their signature and
// receipt, the pay environment and payment channel in the payload, refusals; Catappult
// handing the order's payment address to its class.

#include <gtest/gtest.h>

#include "engine/Text/Base64.hpp"
#include "sdk/pay/Stores/CatappultPay.hpp"
#include "sdk/pay/Stores/FlexionPay.hpp"
#include "support/phone/StorePayFakes.hpp"
#include "tests/sdk/pay/stores/StoreChannelFixture.hpp"

namespace {

using Json = nlohmann::json;
using Zel::CatappultPay;
using Zel::FlexionPay;
using ZelTest::Into;
using ZelTest::PayAnswer;
using C = Zel::SDKPayV3ErrorCode;
namespace Fake = TestPhone::StorePayFakes;

std::string Decode(const std::string& payload) {
    const auto bytes = Engine::Base64::Decode(payload);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<not base64>");
}

size_t JavaCalls(const char* className, const char* method) {
    auto cls = Engine::JavaBridge::Find(className);
    return cls ? cls->CallCount(method) : 0;
}

struct FlexionChannel : ZelTest::StoreChannelTest {
    void SetUp() override {
        StoreChannelTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Fake::InstallFlexion();
        FlexionPay::ResetForTests();
        FlexionPay::BootstrapInit();
        channel = FlexionPay::Instance();
        Configure({{"store_key", Fake::FlexionScript{}.signingKey}});
    }
    void TearDown() override {
        channel.reset();
        FlexionPay::ResetForTests();
        StoreChannelTest::TearDown();
    }
    PayAnswer InitChannel(std::optional<std::string> env) {
        auto config = std::make_shared<Zel::PayConfig>();
        config->PayEnvironment = std::move(env);
        Zel::Utils::GlobalUtil::sPayConfig = config;
        std::optional<PayAnswer> a;
        channel->Init(Into(a), {});
        EXPECT_TRUE(Until([&] { return a.has_value(); })) << "no init answer";
        return a.value_or(PayAnswer{});
    }
    std::shared_ptr<FlexionPay> channel;
};

TEST_F(FlexionChannel, PaidPurchaseIsVerifiedWithItsReceiptAndConsumed) {
    SignIn("fx:1");
    const PayAnswer init = InitChannel("test");
    EXPECT_EQ(init.code, C::IAS_SUCCESS);
    EXPECT_EQ(init.message, "init ok");

    const PayAnswer bought = Buy(Request("flexion"));
    ASSERT_EQ(bought.code, C::IAS_SUCCESS) << bought.message;
    EXPECT_EQ(bought.message, "paid");
    EXPECT_NE(std::any_cast<Engine::JavaRef>(&bought.data), nullptr) << "the Java purchase object";
    const Json order = LastOrder();
    EXPECT_EQ(order["fields"].value("payment_channel", ""), "flexion-web") << order.dump();
    ASSERT_TRUE(Until([&] { return LastOrderStatus() == "honoured"; })) << LastOrder().dump();
    // Consumed with the purchase token after the confirmation.
    ASSERT_TRUE(Until([&] { return Fake::FlexionConsumed().size() == 1; }));
    const std::string token = Fake::FlexionConsumed()[0];
    EXPECT_EQ(token.rfind("flexion-token-", 0), 0u) << token;
    EXPECT_FALSE(Logged(token)) << "purchase tokens never reach the log";
    EXPECT_FALSE(Logged("pay-token-flexion"));
}

TEST_F(FlexionChannel, RefusedPurchasesAndPurchasesWithoutAToken) {
    SignIn("fx:2");
    const struct {
        int32_t flexionCode;
        C code;
    } cases[] = {{2, C::IAS_ERROR_PAYMENT_IS_CANCEL}, {7, C::IAS_ERROR_UNKNOWN_ERROR}};
    for (const auto& c : cases) {
        Fake::FlexionScript script;
        script.buyCode = c.flexionCode;
        script.buyMessage = "refused";
        Fake::InstallFlexion(script);
        ASSERT_EQ(InitChannel(std::nullopt).code, C::IAS_SUCCESS);
        const PayAnswer bought = Buy(Request("flexion"));
        EXPECT_EQ(bought.code, c.code) << c.flexionCode;
        EXPECT_EQ(bought.message, "refused");
        EXPECT_EQ(bought.Text(), "");
        Settle();
        // Neither verified nor cancelled by the channel.
        EXPECT_EQ(LastOrderStatus(), "created") << LastOrder().dump();
    }

    // A purchase whose token is null is verified with an empty token and never consumed.
    Fake::FlexionScript script;
    script.nullToken = true;
    Fake::InstallFlexion(script);
    ASSERT_EQ(InitChannel(std::nullopt).code, C::IAS_SUCCESS);
    ASSERT_EQ(Buy(Request("flexion")).code, C::IAS_SUCCESS);
    ASSERT_TRUE(Until([&] { return LastOrderStatus() == "honoured"; })) << LastOrder().dump();
    Settle();
    EXPECT_TRUE(Fake::FlexionConsumed().empty());
    // Consumption only for a text with a token of two characters or more.
    channel->ConsumeProduct("gem.a", "o-1", std::any(42));
    channel->ConsumeProduct("gem.a", "o-1", std::any(std::string(R"({"purchase_token":"x"})")));
    EXPECT_TRUE(Fake::FlexionConsumed().empty());
    channel->ConsumeProduct("gem.a", "o-1", std::any(std::string(R"({"purchase_token":"xy"})")));
    EXPECT_EQ(Fake::FlexionConsumed(), std::vector<std::string>{"xy"});
}

TEST_F(FlexionChannel, PricesAndThePayloadWithEnvironmentAndPaymentChannel) {
    std::optional<PayAnswer> prices;
    ASSERT_EQ(InitChannel(std::nullopt).code, C::IAS_SUCCESS);
    channel->ProductList(std::vector<std::string>{"gem.a", "gem.unknown"}, Into(prices), {});
    ASSERT_TRUE(Until([&] { return prices.has_value(); }));
    EXPECT_EQ(prices->code, C::IAS_SUCCESS);
    EXPECT_EQ(prices->Text(), R"([{"product_id":"gem.a","formatted_price":"0.99","price_country":"EUR"}])");

    Zel::BuyItemInfo info{"gem.a"};
    info.AccountID = "42";
    info.ServerID = "s1";
    const std::string record =
        R"({"product_id":"gem.a","order_id":"o-1","purchase_token":"t","signature":"s+/=","receipt":"{\"a\":1}"})";
    EXPECT_EQ(channel->CreatePayload(info, ""), "");
    const struct {
        std::optional<std::string> env;
        const char* sent;
    } envs[] = {{std::nullopt, "live"}, {"  ", "live"}, {"test", "test"}};
    for (const auto& c : envs) {
        ASSERT_EQ(InitChannel(c.env).code, C::IAS_SUCCESS);
        EXPECT_EQ(
            Decode(channel->CreatePayload(info, record)),
            std::string(R"(client_order_id=o-1&for_user=42&server_id=s1&product_id=gem.a&signature=s+/=)") +
                R"(&receipt={"a":1}&env=)" + c.sent + "&payment_channel=flexion-web")
            << c.env.value_or("<none>");
    }
    EXPECT_FALSE(Logged("s+/=")) << "the store's signature never reaches the log";

    // Without the store's class every call answers -1 with the Java failure.
    Engine::JavaBridge::Unregister(Fake::FlexionClass);
    FlexionPay::ResetForTests();
    FlexionPay::BootstrapInit();
    channel = FlexionPay::Instance();
    const PayAnswer missing = InitChannel(std::nullopt);
    EXPECT_EQ(missing.code, C::IAS_ERROR_UNKNOWN_ERROR);
    EXPECT_NE(missing.message.find("ClassNotFoundException"), std::string::npos) << missing.message;
    std::optional<PayAnswer> noPrices, noBuy;
    channel->ProductList(std::vector<std::string>{"gem.a"}, Into(noPrices), {});
    channel->Buy(info, "o-1", Into(noBuy), {});
    ASSERT_TRUE(noPrices && noBuy);
    EXPECT_EQ(noPrices->code, C::IAS_ERROR_UNKNOWN_ERROR);
    EXPECT_EQ(noBuy->code, C::IAS_ERROR_UNKNOWN_ERROR);
}

struct CatappultChannel : ZelTest::StoreChannelTest {
    void SetUp() override {
        StoreChannelTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Fake::InstallCatappult();
        CatappultPay::ResetForTests();
        CatappultPay::BootstrapInit();
        channel = CatappultPay::Instance();
        Configure();
    }
    void TearDown() override {
        channel.reset();
        CatappultPay::ResetForTests();
        StoreChannelTest::TearDown();
    }
    std::shared_ptr<CatappultPay> channel;
};

TEST_F(CatappultChannel, PurchaseHandsTheOrdersPaymentAddressToTheStore) {
    SignIn("ca:1");
    std::optional<PayAnswer> init;
    channel->Init(Into(init), {});
    ASSERT_TRUE(init);
    EXPECT_EQ(init->code, C::IAS_SUCCESS);
    EXPECT_EQ(init->message, "Succeed");

    const PayAnswer bought = Buy(Request("catappult"));
    EXPECT_EQ(bought.code, C::IAS_SUCCESS);
    EXPECT_EQ(bought.message, "success!");
    const auto calls = Engine::JavaBridge::Find(Fake::CatappultClass)->Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(std::get<std::string>(calls[0].args[1]),
              "https://pay.zel.test/order/" + LastOrder().value("order_id", ""));
    Settle();
    EXPECT_EQ(LastOrderStatus(), "created") << "the client verifies nothing";
}

TEST_F(CatappultChannel, PricesAreEmptyAndBadPurchasesAnswerMinusOne) {
    std::optional<PayAnswer> prices;
    channel->ProductList(std::vector<std::string>{"a", "b"}, Into(prices), {});
    ASSERT_TRUE(prices);
    EXPECT_EQ(prices->code, C::IAS_SUCCESS);
    EXPECT_EQ(prices->message, "success!");
    EXPECT_EQ(prices->Text(), R"([{"formatted_price":"","product_id":"a","price_country":""},)"
                              R"({"formatted_price":"","product_id":"b","price_country":""}])");

    std::optional<PayAnswer> noUrl;
    channel->Buy(Zel::BuyItemInfo{"a"}, "o-1", Into(noUrl), {});
    ASSERT_TRUE(noUrl);
    EXPECT_EQ(noUrl->code, C::IAS_ERROR_UNKNOWN_ERROR);
    EXPECT_EQ(noUrl->message, "CatappultPay buy failed,ospUrl is empty.");
    EXPECT_EQ(JavaCalls(Fake::CatappultClass, "buyItem"), 0u);

    Fake::InstallCatappult(true);
    Zel::BuyItemInfo info{"a"};
    info.PaymentURL = "https://pay.zel.test/order/o-2";
    std::optional<PayAnswer> thrown;
    channel->Buy(info, "o-2", Into(thrown), {});
    ASSERT_TRUE(thrown);
    EXPECT_EQ(thrown->code, C::IAS_ERROR_UNKNOWN_ERROR);
    EXPECT_EQ(thrown->message,
              "CatappultPay buy failed...android.content.ActivityNotFoundException: no browser.");
}

}  // namespace
