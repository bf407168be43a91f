// The PayPal channel against a scripted fake of the vendor's checkout class and the local
// back end's Pay service (which creates the PayPal order with the SDK order and honours it
// once PayPal reports it captured): credentials from the pay configuration, never logged;
// the buy request; checkout answers verified or refused; the payload.

#include <gtest/gtest.h>

#include <regex>

#include "engine/Text/Base64.hpp"
#include "sdk/pay/Stores/PaypalPay.hpp"
#include "support/phone/StorePayFakes.hpp"
#include "tests/sdk/pay/stores/StoreChannelFixture.hpp"

namespace {

using Json = nlohmann::json;
using Zel::PaypalPay;
using Zel::SDKPayV3;
using ZelTest::Into;
using ZelTest::PayAnswer;
using C = Zel::SDKPayV3ErrorCode;
namespace Fake = TestPhone::StorePayFakes;

constexpr const char* kSecret = "paypal-secret-7f3a";

std::shared_ptr<Zel::PayConfig> Config(std::optional<std::string> env, std::optional<std::string> clientId,
                                       std::optional<std::string> secret) {
    auto config = std::make_shared<Zel::PayConfig>();
    config->PayEnvironment = std::move(env);
    config->PaypalClientId = std::move(clientId);
    config->PaypalSecret = std::move(secret);
    return config;
}

std::vector<Engine::JavaCall> Calls(const char* method) {
    std::vector<Engine::JavaCall> out;
    if (auto cls = Engine::JavaBridge::Find(Fake::PaypalClass))
        for (auto& call : cls->Calls())
            if (call.method == method) out.push_back(call);
    return out;
}

struct PaypalChannel : ZelTest::StoreChannelTest {
    void SetUp() override {
        StoreChannelTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Fake::InstallPaypal();
        PaypalPay::ResetForTests();
        PaypalPay::BootstrapInit();
        channel = PaypalPay::Instance();
        Configure({{"paypal_order_status", "COMPLETED"}});
    }
    void TearDown() override {
        channel.reset();
        PaypalPay::ResetForTests();
        StoreChannelTest::TearDown();
    }
    // Init with the configuration; the answer when one came (synchronously).
    std::optional<PayAnswer> InitWith(std::shared_ptr<Zel::PayConfig> config) {
        Zel::Utils::GlobalUtil::sPayConfig = std::move(config);
        std::optional<PayAnswer> a;
        channel->Init(Into(a), {});
        return a;
    }
    std::shared_ptr<PaypalPay> channel;
};

TEST_F(PaypalChannel, CheckoutIsVerifiedAndCredentialsStayOutOfTheLog) {
    SignIn("pp:1");
    const auto init = InitWith(Config("sandbox", "client-1", kSecret));
    ASSERT_TRUE(init);
    EXPECT_EQ(init->code, C::IAS_SUCCESS);
    EXPECT_EQ(init->message, "Initial android paypal succeed.");
    ASSERT_EQ(Calls("init").size(), 1u);
    EXPECT_EQ(std::get<std::string>(Calls("init")[0].args[1]),
              std::string(R"({"clientId":"client-1","returnUrl":"com.vorlund.zel.demo.gplay://paypalpay",)") +
                  R"("secret":")" + kSecret +
                  R"(","environment":"sandbox","currencyCode":"usd","userAction":"PAY_NOW"})");

    const PayAnswer bought = Buy(Request("paypal"));
    ASSERT_EQ(bought.code, C::IAS_SUCCESS) << bought.message;
    EXPECT_EQ(bought.message, "COMPLETED");
    EXPECT_EQ(bought.Text(), R"({"status":"COMPLETED"})");
    const std::string orderId = LastOrder().value("order_id", "");
    ASSERT_EQ(Calls("buyItem").size(), 1u);
    const Json request = Json::parse(std::get<std::string>(Calls("buyItem")[0].args[0]));
    std::vector<std::string> keys;
    for (const auto& [key, value] : request.items()) keys.push_back(key);
    EXPECT_EQ(request.value("orderId", "").rfind("PAYID-", 0), 0u) << request.dump();
    EXPECT_EQ(request.value("sdkOrderId", ""), orderId);
    EXPECT_EQ(request.value("secret", ""), kSecret);
    EXPECT_EQ(request["debug"], true) << "a JSON boolean";
    EXPECT_TRUE(std::regex_match(request.value("customRandomId", ""), std::regex("[0-9a-f]{32}")));
    EXPECT_EQ(request.value("price", ""), "0.99");
    EXPECT_EQ(request.value("priceCurrency", ""), "USD");
    EXPECT_EQ(request.value("productName", ""), "Gem pack");
    EXPECT_EQ(request.value("description", ""), "gem.a");
    EXPECT_EQ(request.value("quantity", ""), "1");
    ASSERT_TRUE(Until([&] { return LastOrderStatus() == "honoured"; })) << LastOrder().dump();

    // A cancelled checkout: -1 with PayPal's text, nothing verified; a new random id.
    Fake::PaypalScript cancelled;
    cancelled.succeed = false;
    cancelled.errorInfo = "CANCELLED";
    Fake::InstallPaypal(cancelled);
    const PayAnswer refused = Buy(Request("paypal"));
    EXPECT_EQ(refused.code, C::IAS_ERROR_UNKNOWN_ERROR);
    EXPECT_EQ(refused.message, "Fail buy item with paypal. CANCELLED");
    Settle();
    EXPECT_EQ(LastOrderStatus(), "created");
    const Json second = Json::parse(std::get<std::string>(Calls("buyItem")[0].args[0]));
    EXPECT_NE(second.value("customRandomId", ""), request.value("customRandomId", ""));

    EXPECT_FALSE(Logged(kSecret)) << "the client secret never reaches the log";
    EXPECT_FALSE(Logged("client-1")) << "nor the client id";
    for (const auto& entry : Engine::JavaBridge::Journal())
        for (const auto& arg : entry.args) EXPECT_EQ(arg.find(kSecret), std::string::npos) << entry.method;
}

TEST_F(PaypalChannel, InitChecksTheConfigurationInOrder) {
    const struct {
        std::shared_ptr<Zel::PayConfig> config;
        const char* refusal;
    } refusals[] = {
        {Config("", "client-1", kSecret), "Fail init paypal while env invalid."},
        {Config("live", " ", kSecret), "Fail init paypal while clientId invalid."},
        {Config("live", "client-1", std::nullopt), "Fail init paypal while secret invalid."},
        {nullptr, "Fail init paypal while clientId invalid."},
    };
    for (const auto& c : refusals) {
        console.Clear();
        EXPECT_FALSE(InitWith(c.config)) << "a refused Init gives no answer";
        EXPECT_TRUE(Logged(c.refusal)) << c.refusal;
    }
    EXPECT_TRUE(Calls("init").empty());

    // No environment means live; a Java init answering false still succeeds.
    Fake::PaypalScript falseInit;
    falseInit.initResult = false;
    Fake::InstallPaypal(falseInit);
    const auto ok = InitWith(Config(std::nullopt, "client-1", kSecret));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->code, C::IAS_SUCCESS);
    EXPECT_EQ(channel->PayPalEnv(), "live");

    Fake::PaypalScript throwing;
    throwing.initThrows = true;
    Fake::InstallPaypal(throwing);
    const auto thrown = InitWith(Config("sandbox", "client-1", kSecret));
    ASSERT_TRUE(thrown);
    EXPECT_EQ(thrown->code, C::IAS_ERROR_UNKNOWN_ERROR);
    EXPECT_EQ(
        thrown->message,
        " Initial android paypal exception.java.lang.IllegalArgumentException: bad paypal configuration");

    // A PayPal order without its id fails before the checkout starts; the facade, which
    // catches what a channel's Buy throws, answers the game.
    Zel::BuyItemInfo noId{"gem.a"};
    noId.PrepayInfo = R"({"status":"CREATED"})";
    std::optional<PayAnswer> unanswered;
    EXPECT_THROW(channel->Buy(noId, "o-0", Into(unanswered), {}), std::out_of_range);
    EXPECT_TRUE(Calls("buyItem").empty());
    EXPECT_FALSE(unanswered);

    // Without the PayPal class a purchase answers -1 instead of throwing.
    Engine::JavaBridge::Unregister(Fake::PaypalClass);
    PaypalPay::ResetForTests();
    PaypalPay::BootstrapInit();
    std::optional<PayAnswer> noClass;
    PaypalPay::Instance()->Buy(Zel::BuyItemInfo{"gem.a"}, "o-1", Into(noClass), {});
    ASSERT_TRUE(noClass);
    EXPECT_EQ(noClass->code, C::IAS_ERROR_UNKNOWN_ERROR);
    EXPECT_EQ(noClass->message.rfind("Fail buy item with paypal. ", 0), 0u) << noClass->message;
}

TEST_F(PaypalChannel, CheckoutAnswerWithoutJsonVerifiesNullsAndPayloadLeavesReceiptEmpty) {
    ASSERT_TRUE(InitWith(Config("sandbox", "client-1", kSecret)));
    std::vector<std::pair<std::string, std::string>> verified;
    SDKPayV3::SetVerifyHandlerForTests(
        [&](const std::string& data, const std::string& provider, Zel::OnZelFinish<std::string>,
            const std::map<std::string, std::string>&) { verified.emplace_back(data, provider); });
    Fake::PaypalScript script;
    script.echoRequest = false;
    Fake::InstallPaypal(script);
    std::optional<PayAnswer> answer;
    Zel::BuyItemInfo info{"gem.a"};
    info.PrepayInfo = R"({"id":"PAYID-1"})";
    channel->Buy(info, "o-1", Into(answer), {});
    ASSERT_TRUE(Until([&] { return answer.has_value(); }));
    EXPECT_EQ(answer->code, C::IAS_SUCCESS);
    ASSERT_EQ(verified.size(), 1u);
    EXPECT_EQ(verified[0],
              std::make_pair(std::string(R"({"order_id":null,"product_id":null})"), std::string("paypal")));

    info.AccountID = "42";
    const auto bytes =
        Engine::Base64::Decode(channel->CreatePayload(info, R"({"order_id":"o-1","product_id":"Gem pack"})"));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()),
              "client_order_id=o-1&for_user=42&server_id=&transaction_id=&product_id=Gem "
              "pack&receipt=&env=sandbox");
    EXPECT_EQ(channel->CreatePayload(info, ""), "");
}

TEST_F(PaypalChannel, PricesAreTheServersBuyList) {
    SignIn("pp:2");
    std::optional<PayAnswer> prices;
    channel->ProductList(std::vector<std::string>{"ignored"}, Into(prices), {});
    ASSERT_TRUE(Until([&] { return prices.has_value(); }));
    EXPECT_EQ(prices->code, C::IAS_SUCCESS) << prices->message;
    EXPECT_EQ(Json::parse(prices->Text()),
              Json::parse(R"([{"cp_product":"gem.a","product_id":"gem.a","price":"0.99"}])"));

    // An answer without the list is no success.
    ASSERT_EQ(backend.Admin("POST", "/admin/pay", {{"game", "demo"}, {"buylist", {{"other", 1}}}}).status,
              200);
    std::optional<PayAnswer> noList;
    channel->ProductList(std::vector<std::string>{"ignored"}, Into(noList), {});
    ASSERT_TRUE(Until([&] { return noList.has_value(); }));
    EXPECT_EQ(noList->code, C::IAS_ERROR_UNKNOWN_ERROR);
    EXPECT_FALSE(noList->data.has_value());
}

}  // namespace
