// The global-channel Google Play channel against a scripted fake of the global library (it
// runs the purchase and starts the verification through the SDK's invoker) and the local
// back end's Pay service: orders sent as Google Play orders, paid purchases honoured,
// refused ones cancelled, prices, the payload.

#include <gtest/gtest.h>

#include "engine/Java/JavaBridge.hpp"
#include "engine/Text/Base64.hpp"
#include "sdk/channel/PayReports.hpp"
#include "sdk/channel/ZelProductList.hpp"
#include "sdk/pay/Stores/GoogleChannelPay.hpp"
#include "support/phone/StorePayFakes.hpp"
#include "tests/sdk/pay/stores/StoreChannelFixture.hpp"

namespace {

using Json = nlohmann::json;
using Zel::GoogleChannelPay;
using Zel::SDKPayV3;
using ZelTest::Into;
using ZelTest::PayAnswer;
using C = Zel::SDKPayV3ErrorCode;
namespace Fake = TestPhone::StorePayFakes;

struct GoogleChannelPayment : ZelTest::StoreChannelTest {
    void SetUp() override {
        StoreChannelTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Fake::InstallGlobalPay();
        GoogleChannelPay::ResetForTests();
        GoogleChannelPay::BootstrapInit();
        channel = GoogleChannelPay::Instance();
        Configure({{"store_key", Fake::GlobalPayScript{}.signingKey}});
    }
    void TearDown() override {
        channel.reset();
        GoogleChannelPay::ResetForTests();
        StoreChannelTest::TearDown();
    }
    PayAnswer InitChannel() {
        std::optional<PayAnswer> a;
        channel->Init(Into(a), {});
        EXPECT_TRUE(Until([&] { return a.has_value(); })) << "no init answer";
        return a.value_or(PayAnswer{});
    }
    std::shared_ptr<GoogleChannelPay> channel;
};

TEST_F(GoogleChannelPayment, PaidPurchaseIsAGooglePlayOrderVerifiedByTheLibraryAndConsumed) {
    SignIn("gc:1");
    const PayAnswer init = InitChannel();
    EXPECT_EQ(init.code, C::IAS_SUCCESS);
    EXPECT_EQ(init.message, "GoogleChannel pay init invoked.errorCode=2000 error=init ok");

    const PayAnswer bought = Buy(Request("googleChannelPay"));
    ASSERT_EQ(bought.code, C::IAS_SUCCESS) << bought.message;
    EXPECT_EQ(bought.message, "purchased");
    const Json order = LastOrder();
    const std::string orderId = order.value("order_id", "");
    EXPECT_EQ(order.value("provider", ""), "gplay") << "created as a Google Play order";
    // The purchase data is the library's purchase record as JSON.
    const Json purchase = Json::parse(bought.Text());
    EXPECT_EQ(purchase.value("obfuscatedProfileId", ""), orderId);
    EXPECT_EQ(purchase.value("obfuscatedAccountId", ""), accountId + "|" + characterId + "|s1");

    // The library hands the order to the invoker; the Pay service honours the payload.
    ASSERT_TRUE(Until([&] { return !Fake::VerifyAnswers().empty(); })) << LastOrder().dump();
    EXPECT_EQ(Fake::VerifyAnswers()[0].first, 2000) << Fake::VerifyAnswers()[0].second;
    EXPECT_EQ(LastOrderStatus(), "honoured");
    EXPECT_EQ(LastOrder().value("honour_route", ""), "/order/honour/ext");
    ASSERT_EQ(Fake::GlobalConsumed().size(), 1u) << "consumed after the confirmation";
    EXPECT_EQ(Json::parse(Fake::GlobalConsumed()[0]).value("order_id", ""), orderId);
    const std::string token = purchase.value("purchaseToken", "");
    ASSERT_FALSE(token.empty());
    EXPECT_FALSE(Logged(token)) << "purchase tokens never reach the log";
    EXPECT_FALSE(Logged("pay-token-googleChannelPay"));
}

TEST_F(GoogleChannelPayment, RefusedPurchasesAnswerTheirCodeAndCancelTheOrder) {
    SignIn("gc:2");
    const struct {
        int32_t libraryCode;
        C code;
        const char* status;
        const char* reason;
    } cases[] = {
        {2003, C::IAS_ERROR_PAYMENT_IS_CANCEL, "cancelled", "Native buy item callback failed.2003"},
        {2001, C::IAS_ERROR_UNKNOWN_ERROR, "cancelled", "Native buy item callback failed.2001"},
    };
    for (const auto& c : cases) {
        Fake::GlobalPayScript script;
        script.billingCode = c.libraryCode;
        script.billingMessage = "refused";
        Fake::InstallGlobalPay(script);
        const PayAnswer bought = Buy(Request("googleChannelPay"));
        EXPECT_EQ(bought.code, c.code) << c.libraryCode;
        EXPECT_EQ(bought.message, "refused");
        EXPECT_EQ(bought.Text(), "");
        EXPECT_TRUE(Until([&] { return LastOrderStatus() == c.status; })) << LastOrder().dump();
        EXPECT_EQ(LastOrder().value("cancel_reason", ""), c.reason);
    }

    // Paid, but the library sends no data: 0 with empty data, nothing cancelled.
    Fake::GlobalPayScript blank;
    blank.blankPurchaseData = true;
    blank.verify = false;
    Fake::InstallGlobalPay(blank);
    const PayAnswer paid = Buy(Request("googleChannelPay"));
    EXPECT_EQ(paid.code, C::IAS_SUCCESS);
    EXPECT_EQ(paid.Text(), "");
    Settle();
    EXPECT_EQ(LastOrderStatus(), "created");

    // Play services missing (a resolvable error): 4 on the main thread, nothing launched.
    DemoPhone::JavaFakes::InstallGoogleApiAvailability({2, true});
    Zel::Utils::GlobalUtil::sGooglePlayServiceCheck = true;
    const size_t launches = Engine::JavaBridge::Find(Fake::GlobalSdkClass)->CallCount("zelLaunchBillingFlow");
    const PayAnswer missing = Buy(Request("googleChannelPay"));
    EXPECT_EQ(missing.code, C::IAS_ERROR_GOOGLE_SDK_ERROR);
    EXPECT_EQ(missing.message, "Google Service Not Available");
    EXPECT_EQ(Engine::JavaBridge::Find(Fake::GlobalSdkClass)->CallCount("zelLaunchBillingFlow"), launches);
}

TEST_F(GoogleChannelPayment, PayServiceRequestsAreSentAsGooglePlay) {
    SignIn("gc:3");
    // The Pay service answers each provider's own buy list.
    Configure({{"buylists",
                {{"gplay", {{"buy_list", {{{"cp_product", "gplay-list"}}}}}},
                 {"googleChannelPay", {{"buy_list", {{{"cp_product", "channel-list"}}}}}}}}});
    const struct {
        const char* group;
        const char* list;
    } lists[] = {{"", "gplay-list"}, {"  ", "gplay-list"}, {"vip", "channel-list"}};
    for (const auto& c : lists) {
        std::optional<std::string> answer;
        SDKPayV3::GetBuyList(
            "demo:1.0", "googleChannelPay",
            [&](bool, const std::string&, const std::optional<std::string>& data) {
                answer = data.value_or("");
            },
            "", std::string(c.group), "");
        ASSERT_TRUE(Until([&] { return answer.has_value(); }));
        EXPECT_NE(answer->find(c.list), std::string::npos) << "group '" << c.group << "': " << *answer;
    }

    // An unpaid-order query for this channel finds its orders, stored as Google Play ones.
    Configure({{"buylists", Json::object()}});
    ASSERT_EQ(Buy(Request("googleChannelPay")).code, C::IAS_SUCCESS);
    Settle();
    const std::string orderId = LastOrder().value("order_id", "");
    std::optional<std::string> unpaid;
    SDKPayV3::QueryNotVerifyOrder("demo:1.0", accountId, "s1", "googleChannelPay",
                                  [&](bool, const std::string&, const std::optional<std::string>& data) {
                                      unpaid = data.value_or("");
                                  });
    ASSERT_TRUE(Until([&] { return unpaid.has_value(); }));
    EXPECT_NE(unpaid->find(orderId), std::string::npos) << *unpaid;
}

TEST_F(GoogleChannelPayment, PricesByIdsAndByCatalogue) {
    std::optional<PayAnswer> byIds;
    channel->ProductList(std::vector<std::string>{"gem.a", "gem.unknown"}, Into(byIds), {});
    ASSERT_TRUE(Until([&] { return byIds.has_value(); }));
    EXPECT_EQ(byIds->code, C::IAS_SUCCESS);
    EXPECT_EQ(Json::parse(byIds->Text()),
              Json::parse(R"([{"product_id":"gem.a","formatted_price":"$0.99","price_country":"USD",
                              "discount_price":"$0.99"}])"));
    const auto calls = Engine::JavaBridge::Find(Fake::GlobalSdkClass)->Calls();
    const auto query = std::find_if(calls.begin(), calls.end(), [](const auto& call) {
        return call.method == "zelQueryProductDetailsAsync";
    });
    ASSERT_NE(query, calls.end());
    EXPECT_EQ(std::get<std::vector<std::string>>(query->args[1]), std::vector<std::string>{})
        << "no subscriptions";

    // By catalogue: in-app and subscription ids in one query; entries as maps.
    auto catalogue = Zel::ZelProductList::Parse(Zel::PayReports::ParseJson(
        R"({"buy_list":[{"cp_product":"gem.a"}],"subscription_buy_list":[{"cp_product":"vip"}]})"));
    ASSERT_TRUE(catalogue.GetData());
    std::optional<std::vector<Zel::ObjectMap>> entries;
    std::optional<C> code;
    channel->ProductList(
        &*catalogue.GetData(),
        [&](C c, const std::string&, const std::optional<std::vector<Zel::ObjectMap>>& list) {
            code = c;
            entries = list.value_or(std::vector<Zel::ObjectMap>{});
        },
        {});
    ASSERT_TRUE(Until([&] { return code.has_value(); }));
    EXPECT_EQ(*code, C::IAS_SUCCESS);
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ(Zel::PayReports::Member(&(*entries)[1], "product_id"), "vip");

    // A failed details answer gives -1 with the library's message.
    Fake::GlobalPayScript failing;
    failing.detailsCode = 2001;
    Fake::InstallGlobalPay(failing);
    byIds.reset();
    channel->ProductList(std::vector<std::string>{"gem.a"}, Into(byIds), {});
    ASSERT_TRUE(Until([&] { return byIds.has_value(); }));
    EXPECT_EQ(byIds->code, C::IAS_ERROR_UNKNOWN_ERROR);
    EXPECT_EQ(byIds->message, "details failed");
}

TEST_F(GoogleChannelPayment, WithoutTheLibraryEveryCallAnswersItsFailure) {
    SignIn("gc:4");
    Engine::JavaBridge::Unregister(Fake::GlobalSdkClass);
    Zel::GlobalSDK::Instance().ResetForTests();
    EXPECT_EQ(InitChannel().code, C::IAS_ERROR_UNKNOWN_ERROR);
    std::optional<PayAnswer> prices;
    channel->ProductList(std::vector<std::string>{"gem.a"}, Into(prices), {});
    ASSERT_TRUE(Until([&] { return prices.has_value(); }));
    EXPECT_EQ(prices->code, C::IAS_ERROR_JSON_ERROR);
    EXPECT_EQ(prices->message, "Android javaObject NULL.");
    const PayAnswer bought = Buy(Request("googleChannelPay"));
    EXPECT_EQ(bought.code, C::IAS_ERROR_UNKNOWN_ERROR);
    EXPECT_EQ(bought.message, "Error invalid.");
    EXPECT_TRUE(Until([&] { return LastOrderStatus() == "cancelled"; })) << LastOrder().dump();
    EXPECT_EQ(LastOrder().value("cancel_reason", ""), "Native buy item callback failed.2005");
}

// A Java failure of the library's init or details call is answered, once.
TEST_F(GoogleChannelPayment, JavaFailuresOfInitAndDetailsAreAnswered) {
    auto cls = Engine::JavaBridge::Find(Fake::GlobalSdkClass);
    ASSERT_TRUE(cls);
    cls->SetInstanceFailure("init", "java.lang.IllegalStateException", "no activity");
    cls->SetInstanceFailure("zelQueryProductDetailsAsync", "java.lang.IllegalStateException",
                            "not connected");
    const PayAnswer init = InitChannel();
    EXPECT_EQ(init.code, C::IAS_ERROR_UNKNOWN_ERROR);
    EXPECT_EQ(
        init.message,
        "GoogleChannel pay init invoked.errorCode=2005 error=java.lang.IllegalStateException: no activity");
    std::optional<PayAnswer> byIds;
    channel->ProductList(std::vector<std::string>{"gem.a"}, Into(byIds), {});
    ASSERT_TRUE(Until([&] { return byIds.has_value(); })) << "the details call's failure is answered";
    EXPECT_EQ(byIds->code, C::IAS_ERROR_UNKNOWN_ERROR);
    EXPECT_EQ(byIds->message, "java.lang.IllegalStateException: not connected");
    std::optional<std::optional<std::vector<Zel::ObjectMap>>> byList;
    std::optional<C> listCode;
    Zel::ZelProductList list;
    channel->ProductList(
        &list,
        [&](C code, const std::string&, const std::optional<std::vector<Zel::ObjectMap>>& entries) {
            listCode = code;
            byList = entries;
        },
        {});
    ASSERT_TRUE(Until([&] { return listCode.has_value(); }));
    EXPECT_EQ(*listCode, C::IAS_ERROR_UNKNOWN_ERROR);
}

TEST_F(GoogleChannelPayment, PayloadCarriesTheOrderTextAsItIs) {
    const auto decode = [](const std::string& payload) {
        const auto bytes = Engine::Base64::Decode(payload);
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<not base64>");
    };
    const Zel::BuyItemInfo unused{"ignored"};
    EXPECT_EQ(channel->CreatePayload(unused, " "), "");
    EXPECT_EQ(decode(channel->CreatePayload(unused, "[1]")),
              "client_order_id=&for_user=&server_id=&product_id=&env=&iap_data=&signature=");
    EXPECT_EQ(
        decode(channel->CreatePayload(
            unused, R"({"order_id":"o-1","product_id":"gem.a","iap_data":"{\"k\":\"a&b=c\"}",)"
                    R"("signature":"s+/=","account_id":"42","server_id":"s1"})")),
        R"(client_order_id=o-1&for_user=42&server_id=s1&product_id=gem.a&env=&iap_data={"k":"a&b=c"}&signature=s+/=)");
}

}  // namespace
