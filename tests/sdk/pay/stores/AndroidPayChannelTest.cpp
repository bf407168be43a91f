// The domestic Android pay channel against a scripted fake of the maker's channel library
// (answers on the fake Java thread) and the local back end's Pay service: Huawei purchases
// cached, consumed and honoured, Flexion purchases cached and verified again at Init, the
// internal channel's pay-type choice, refusals, the order bean, the payloads, the global
// channel's routing and the foreground query.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "apps/DemoPhone/ChannelFakes.hpp"
#include "apps/DemoPhone/JavaFakes.hpp"
#include "engine/Java/JavaBridge.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/Text/Base64.hpp"
#include "sdk/channel/GlobalSDK.hpp"
#include "sdk/channel/ZelSdk.hpp"
#include "sdk/core/Http/ZelHttpManager.hpp"
#include "sdk/core/Threading/ThreadManager.hpp"
#include "sdk/core/Threading/ZelThreadMgr.hpp"
#include "sdk/core/Types/PayConfig.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"
#include "sdk/pay/SDKPayV3.hpp"
#include "sdk/pay/Stores/AndroidPay.hpp"
#include "support/phone/DomesticPayFakes.hpp"
#include "tests/sdk/BackendPeer.hpp"
#include "tests/sdk/SdkTestSupport.hpp"

namespace {

using Json = nlohmann::json;
using Zel::AndroidPay;
using Zel::SDKPayV3;
using Zel::SDKPayV3Proxy;
using C = Zel::SDKPayV3ErrorCode;
namespace Fake = TestPhone::DomesticPayFakes;

struct Answer {
    C code = C::TIME_OUT;
    std::string message;
    std::any data;
};

size_t LibraryCalls(const char* method) {
    auto cls = Engine::JavaBridge::Find(DemoPhone::ChannelFakes::ZelSdkClass);
    return cls ? cls->CallCount(method) : 0;
}

// A form field of a logged request; "?" when it is missing.
std::string Field(const Json& fields, const std::string& name) {
    for (const auto& f : fields)
        if (f.value("name", "") == name) return f.value("value", "");
    return "?";
}

std::string Decoded(const std::string& base64) {
    const auto bytes = Engine::Base64::Decode(base64);
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<not base64>";
}

// A store channel that only records what reaches it (the global channel's pay provider).
struct RecordingChannel : SDKPayV3Proxy {
    RecordingChannel() : SDKPayV3Proxy("recorder") {}
    void Init(InitCallBack callBack, const std::any&) override {
        calls.push_back("Init");
        if (callBack) callBack(C::IAS_SUCCESS, "recorder init", std::any());
    }
    void ProductList(const ProductIds&, GetProductListCallBack callBack, const std::any&) override {
        calls.push_back("ProductList");
        if (callBack) callBack(C::IAS_SUCCESS, "recorder prices", std::string("[]"));
    }
    using SDKPayV3Proxy::ProductList;
    void Buy(const Zel::BuyItemInfo&, const std::string& orderID, BuyItemCallBack callBack,
             const std::any&) override {
        calls.push_back("Buy " + orderID);
        if (callBack) callBack(C::IAS_SUCCESS, "recorder paid", std::string());
    }
    void ConsumeProduct(const std::string&, const std::string& order, const std::any&) override {
        calls.push_back("ConsumeProduct " + order);
    }
    void VerifySuccess(const std::string&, const std::string& order, const std::any&) override {
        calls.push_back("VerifySuccess " + order);
    }
    std::string CreatePayload(const Zel::BuyItemInfo&, const std::string&) override {
        return "recorder-payload";
    }
    std::vector<std::string> calls;
};

struct AndroidPayChannel : testing::Test {
    void SetUp() override {
        if (QvnTest::BackendProcess::Binary().empty()) GTEST_SKIP() << "qvn-backend not built";
        ASSERT_TRUE(ZelTest::StartBackend(backend, scope.Root() / "backend"));
        ZelTest::ResetSdkNetwork(backend, 5);
        DemoPhone::JavaFakes::InstallPlayer();
        DemoPhone::JavaFakes::InstallArrayList();
        Fake::Install();
        Zel::ZelSdk::ResetForTests();
        Zel::GlobalSDK::Instance().ResetForTests();
        Zel::V3SDKManager::Instance().Logout();
        AndroidPay::ResetForTests();
        SDKPayV3Proxy::ClearProxiesForTests();
        SDKPayV3::ResetForTests();
        SDKPayV3::SetCertificationSourceForTests([](bool*) { return false; });
        Zel::SDKAppInfo info;
        info.GameId = "demo";
        info.GameVersion = "1.0";
        ASSERT_TRUE(ZelTest::StartSdk(loop, backend, info));
        AndroidPay::BootstrapInit();
        channel = AndroidPay::Instance();
        ASSERT_TRUE(channel);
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
        Zel::Utils::LogUtil::SetInternalLogEnable(false);
        Engine::JavaThreads::SetStepModeForTests(false);
        Engine::JavaThreads::WaitIdle();
        Drain();
        channel.reset();
        AndroidPay::ResetForTests();
        SDKPayV3Proxy::ClearProxiesForTests();
        SDKPayV3::ResetForTests();
        Zel::Utils::GlobalUtil::sPayConfig.reset();
        Zel::V3SDKManager::Instance().Logout();
        Zel::V3SDKManager::Instance().SetCharacterInfo(nullptr);
        Zel::ZelSdk::ResetForTests();
        Zel::GlobalSDK::Instance().ResetForTests();
        Engine::JavaBridge::Clear();
        Zel::Network::Http::ZelHttpManager::ResetForTests();
    }
    static void Drain() {
        Zel::ThreadManager::Update();
        Zel::Chat::Utils::ZelThreadMgr::FixedUpdate();
    }
    // Lets the Java thread answer and drains both SDK queues until `done`.
    bool Until(const std::function<bool()>& done, double seconds = 20) {
        return loop.RunUntil(
            [&] {
                Engine::JavaThreads::WaitIdle(std::chrono::milliseconds(50));
                Drain();
                return done();
            },
            seconds);
    }
    // Installs the library anew for `script` and forgets the kept library handle.
    void Library(const Fake::PayScript& script) {
        Fake::Install(script);
        Zel::ZelSdk::ResetForTests();
    }
    void SignIn() {
        ZelTest::SignedIn who;
        ASSERT_TRUE(ZelTest::SignInCharacter(loop, backend, "dom:1", "auth,pay", "device-dom", &who));
        accountId = who.accountId;
        characterId = who.characterId;
    }
    Answer InitChannel() {
        std::optional<Answer> a;
        channel->Init([&](C code, const std::string& m, const std::any& d) { a = Answer{code, m, d}; }, {});
        EXPECT_TRUE(Until([&] { return a.has_value(); })) << "no init answer";
        return a.value_or(Answer{});
    }
    Zel::BuyItemInfo Request() const {
        Zel::BuyItemInfo info{"gem.a"};
        info.ClientID = "demo:1.0";
        info.AccountID = accountId;
        info.ServerID = "s1";
        info.Provider = "android";
        info.PayToken = "pay-token-dom";
        info.Quantity = "1";
        info.CPProduct = "gem.a";
        info.CharacterID = characterId;
        info.ProductName = "Gems";
        info.Price = "6.00";
        return info;
    }
    // A purchase through the payment facade, as the game makes it.
    void StartBuy(std::optional<Answer>& got) {
        const Zel::BuyItemInfo info = Request();
        Zel::Utils::GlobalUtil::ClearApiInvokedTimesForTests();
        SDKPayV3::BuyItem(
            &info,
            [&got](C code, const std::string& m, const std::any& d) {
                got = Answer{code, m, d};
            },
            "", "ext");
    }
    Answer Buy() {
        std::optional<Answer> got;
        StartBuy(got);
        EXPECT_TRUE(Until([&] { return got.has_value(); }, 30)) << "no purchase answer";
        return got.value_or(Answer{});
    }
    Json LastOrder() {
        const Json orders = backend.Admin("GET", "/admin/pay/orders").Json()["orders"];
        return orders.empty() ? Json() : orders.back();
    }
    static std::string CacheText() {
        std::ifstream in(AndroidPay::ChannelCompletePaymentPath());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    ZelTest::SdkScope scope;
    QvnTest::BackendProcess backend;
    Engine::Loop loop;
    std::shared_ptr<AndroidPay> channel;
    std::string accountId, characterId;
};

TEST_F(AndroidPayChannel, HuaweiPurchaseIsCachedConsumedHonouredAndUncached) {
    SignIn();
    const Answer init = InitChannel();
    EXPECT_EQ(init.code, C::IAS_SUCCESS);
    EXPECT_EQ(init.message, "");
    // The standing listener is in place before the library starts its pay side.
    const auto calls = Engine::JavaBridge::Find(DemoPhone::ChannelFakes::ZelSdkClass)->Calls();
    const auto at = [&](const char* method) {
        return std::find_if(calls.begin(), calls.end(), [&](const auto& c) { return c.method == method; }) -
               calls.begin();
    };
    ASSERT_LT(at("setPayListener"), at("PayInit"));
    EXPECT_TRUE(Fake::StandingListener());

    Engine::LogCapture console;
    Zel::Utils::LogUtil::SetInternalLogEnable(true);
    const Answer bought = Buy();
    ASSERT_EQ(bought.code, C::IAS_SUCCESS) << bought.message;
    EXPECT_EQ(bought.message, "pay success");
    EXPECT_TRUE(std::any_cast<Engine::JavaRef>(&bought.data)) << "the library's purchase info";
    const Json order = LastOrder();
    EXPECT_EQ(order.value("provider", ""), "huaweihms") << "the order names the real store";
    ASSERT_EQ(Fake::Consumed().size(), 1u) << "consumed right after caching";
    EXPECT_NE(Fake::Consumed()[0].find(order.value("order_id", "?")), std::string::npos);

    EXPECT_TRUE(Until([&] { return LastOrder().value("status", "") == "honoured"; })) << LastOrder().dump();
    // The order's state can be read before the back end's request log has its row.
    Json honour;
    EXPECT_TRUE(Until([&] { return (honour = backend.RequestLog("/order/honour/ext")).size() >= 1; }));
    ASSERT_EQ(honour.size(), 1u);
    EXPECT_EQ(Field(honour[0]["fields"], "provider"), "huaweihms");
    EXPECT_TRUE(Until([&] { return Fake::Consumed().size() == 2; })) << "consumed again once confirmed";
    EXPECT_EQ(CacheText().find(order.value("order_id", "?")), std::string::npos) << CacheText();
    ASSERT_TRUE(console.Contains("To verify android pay after buy succeed.ccn=huaweihms"));
    EXPECT_FALSE(console.Contains("token-1")) << "the purchase token stays out of the log";

    // A confirmation whose purchase text is no object still goes to the cache's delete.
    SDKPayV3::SaveCompletePayment(AndroidPay::ChannelCompletePaymentPath(), {{"order_id", "kept-1"}});
    console.Clear();
    channel->VerifySuccess("gem.a", "kept-1", std::string("not json"));
    EXPECT_TRUE(console.Contains("=>DeleteCompletePayment...path: "));
    EXPECT_TRUE(console.Contains("<=DeleteCompletePayment e:"));
    EXPECT_NE(CacheText().find("kept-1"), std::string::npos) << "nothing deleted";
    // A consume whose purchase text is no object fails and is logged.
    const size_t consumes = LibraryCalls("PayConsume");
    channel->ConsumeProduct("gem.a", "kept-1", std::string("[1]"));
    EXPECT_TRUE(console.Contains("ConsumeProduct exception: "));
    EXPECT_EQ(LibraryCalls("PayConsume"), consumes);
}

TEST_F(AndroidPayChannel, PaidWithoutCharacterTokenStaysOpenAtTheStoreUntilTheNextQuery) {
    ASSERT_EQ(InitChannel().code, C::IAS_SUCCESS);
    std::optional<Answer> got;
    channel->Buy(Zel::BuyItemInfo{"gem.a"}, "o-1",
                 [&](C code, const std::string& m, const std::any& d) {
                     got = Answer{code, m, d};
                 },
                 {});
    ASSERT_TRUE(Until([&] { return got.has_value(); }));
    EXPECT_EQ(got->code, C::IAS_ERROR_UNKNOWN_ERROR) << "the waiting purchase hears one answer";
    EXPECT_NE(got->message.find("sCharacterJwtToken is empty.ccn=huaweihms"), std::string::npos)
        << got->message;
    EXPECT_EQ(CacheText(), "") << "nothing cached";
    EXPECT_TRUE(Fake::Consumed().empty()) << "left open at the store for the next query";
    EXPECT_TRUE(backend.RequestLog("/order/honour/ext").empty());

    // Signed in, the foreground query delivers it again to the standing listener.
    SignIn();
    auto& sdk = Zel::V3SDKManager::Instance();
    sdk.FireEvent(Zel::V3EventType::OnApplicationEnterBackground);
    sdk.FireEvent(Zel::V3EventType::OnApplicationEnterForeground);
    EXPECT_TRUE(Until([&] { return !backend.RequestLog("/order/honour/ext").empty(); }))
        << "verified once a character is signed in";
    EXPECT_EQ(Fake::Consumed().size(), 1u);
}

TEST_F(AndroidPayChannel, FlexionPurchaseIsCachedUnconsumedAndVerifiedAgainAtInit) {
    Fake::PayScript script;
    script.ccn = "flexion";
    Library(script);
    auto config = std::make_shared<Zel::PayConfig>();
    config->PayEnvironment = "sandbox";
    Zel::Utils::GlobalUtil::sPayConfig = config;
    SignIn();
    Engine::LogCapture console;
    Zel::Utils::LogUtil::SetInternalLogEnable(true);
    // The Pay service refuses this receipt without removing the order, every time.
    ASSERT_EQ(backend
                  .Admin("POST", "/admin/pay/knobs",
                         {{"route", "/order/honour/ext"},
                          {"count", -1},
                          {"answer",
                           {{"error_code", "5001"},
                            {"error_msg", "the purchase signature does not verify"},
                            {"need_remove_order", "false"}}}})
                  .status,
              200);
    ASSERT_EQ(InitChannel().code, C::IAS_SUCCESS);
    ASSERT_EQ(Buy().code, C::IAS_SUCCESS);
    const std::string orderId = LastOrder().value("order_id", "");
    EXPECT_EQ(LastOrder().value("provider", ""), "flexion");
    EXPECT_TRUE(Fake::Consumed().empty()) << "a Flexion record has no iap data to consume";

    ASSERT_TRUE(Until([&] { return !backend.RequestLog("/order/honour/ext").empty(); }));
    const Json fields = backend.RequestLog("/order/honour/ext")[0]["fields"];
    EXPECT_EQ(Field(fields, "provider"), "flexion");
    const std::string payload = Decoded(Field(fields, "payload"));
    EXPECT_EQ(payload.rfind("client_order_id=" + orderId + "&for_user=" + accountId +
                                "&server_id=s1&product_id=gem.a&signature=",
                            0),
              0u)
        << payload;
    EXPECT_NE(payload.find("&env=sandbox&payment_channel=card"), std::string::npos) << payload;
    // Not honoured: once the answer is in, the purchase stays cached...
    ASSERT_TRUE(
        Until([&] { return console.Contains("Finish verify order in PAYV3.success=True errorCode=5001"); }));
    EXPECT_TRUE(Fake::Consumed().empty());
    const std::string cache = CacheText();
    EXPECT_NE(cache.find(orderId), std::string::npos);
    EXPECT_NE(cache.find("sandbox"), std::string::npos) << "the record carries the pay environment";
    // ...and goes through verification again at the next Init.
    ASSERT_EQ(InitChannel().code, C::IAS_SUCCESS);
    EXPECT_TRUE(Until([&] { return backend.RequestLog("/order/honour/ext").size() >= 2; }));
}

TEST_F(AndroidPayChannel, InternalChannelChoosesAPayTypeThenBuysWithoutVerifying) {
    Fake::PayScript script;
    script.ccn = "internal";
    script.chosenPayType = "weixin";
    Library(script);
    SignIn();
    ASSERT_EQ(InitChannel().code, C::IAS_SUCCESS);
    EXPECT_FALSE(Fake::StandingListener()) << "only the Huawei and Flexion builds get a standing listener";

    // The pay-type screen answers later, as the player takes a while to choose.
    Engine::JavaThreads::SetStepModeForTests(true);
    std::optional<Answer> got;
    StartBuy(got);
    ASSERT_TRUE(Until([&] { return Engine::JavaThreads::Pending() > 0; }));
    EXPECT_EQ(Fake::LastOrder().value()["setSdkOrderId"], Engine::JavaValue(std::string())) << "no order yet";
    EXPECT_TRUE(backend.Admin("GET", "/admin/pay/orders").Json()["orders"].empty());
    Zel::Utils::GlobalUtil::ClearApiInvokedTimesForTests();
    Engine::JavaThreads::SetStepModeForTests(false);

    ASSERT_TRUE(Until([&] { return got.has_value(); }, 30));
    EXPECT_EQ(got->code, C::IAS_SUCCESS) << got->message;
    EXPECT_EQ(got->message, "pay success");
    EXPECT_EQ(LibraryCalls("PayBuyItem"), 2u);
    const Json order = LastOrder();
    EXPECT_EQ(order.value("provider", ""), "weixin");
    EXPECT_EQ(Fake::LastOrder().value()["setSdkOrderId"], Engine::JavaValue(order.value("order_id", "?")));
    EXPECT_TRUE(backend.RequestLog("/order/honour/ext").empty()) << "WeChat purchases are not verified here";
    EXPECT_EQ(CacheText(), "");
    EXPECT_TRUE(Fake::Consumed().empty());
}

TEST_F(AndroidPayChannel, RefusedPurchasesCancelTheOrder) {
    SignIn();
    const struct {
        Fake::BuyReply reply;
        C code;
        const char* message;
        bool namesOrder;
    } cases[] = {
        {Fake::BuyReply::Failed, C::IAS_ERROR_UNKNOWN_ERROR, "channel refused", true},
        {Fake::BuyReply::Cancelled, C::IAS_ERROR_PAYMENT_IS_CANCEL, "pay cancel", true},
        {Fake::BuyReply::FailedWithoutInfo, C::IAS_ERROR_UNKNOWN_ERROR, "channel refused", false},
    };
    for (const auto& c : cases) {
        Fake::PayScript script;
        script.buy = c.reply;
        Library(script);
        ASSERT_EQ(InitChannel().code, C::IAS_SUCCESS);
        const size_t cancelsBefore = backend.RequestLog("/cancel/clientorder").size();
        const Answer bought = Buy();
        EXPECT_EQ(bought.code, c.code) << c.message;
        EXPECT_EQ(bought.message, c.message);
        EXPECT_EQ(Zel::AnyText(bought.data).value_or("?"), "");
        const std::string orderId = LastOrder().value("order_id", "?");
        // The facade may cancel an earlier order first; the channel's cancel carries its reason.
        Json cancel;
        ASSERT_TRUE(Until([&] {
            const Json log = backend.RequestLog("/cancel/clientorder");
            for (size_t i = cancelsBefore; i < log.size(); ++i)
                if (Field(log[i]["fields"], "reason") == c.message) cancel = log[i]["fields"];
            return !cancel.is_null();
        })) << c.message;
        EXPECT_EQ(Field(cancel, "order_id"), c.namesOrder ? orderId : "") << c.message;
        EXPECT_TRUE(Fake::Consumed().empty());
        EXPECT_TRUE(backend.RequestLog("/order/honour/ext").empty());
    }
}

TEST_F(AndroidPayChannel, PricesAsProductEntries) {
    ASSERT_EQ(InitChannel().code, C::IAS_SUCCESS);
    const struct {
        bool succeed, listNull;
        C code;
        const char* data;
    } cases[] = {
        {true, false, C::IAS_SUCCESS,
         R"([{"product_id":"gem.a","formatted_price":"CNY 6.00","price_country":""},)"
         R"({"product_id":"gem.b","formatted_price":null,"price_country":""}])"},
        {true, true, C::IAS_SUCCESS, "[]"},
        {false, true, C::IAS_ERROR_UNKNOWN_ERROR, "[]"},
    };
    for (const auto& c : cases) {
        Fake::PayScript script;
        script.listSucceeds = c.succeed;
        script.listNull = c.listNull;
        script.listMessage = c.succeed ? "list ok" : "list refused";
        script.products = {{"gem.a", "CNY 6.00"}, {"gem.b", std::nullopt}};
        Library(script);
        std::optional<Answer> prices;
        channel->ProductList(std::vector<std::string>{"gem.a", "gem.unknown", "gem.b"},
                             [&](C code, const std::string& m, const std::any& d) {
                                 prices = Answer{code, m, d};
                             },
                             {});
        ASSERT_TRUE(Until([&] { return prices.has_value(); }));
        EXPECT_EQ(prices->code, c.code);
        EXPECT_EQ(prices->message, script.listMessage);
        EXPECT_EQ(Zel::AnyText(prices->data).value_or(""), c.data);
    }
}

TEST_F(AndroidPayChannel, OrderBeanCarriesAmountCountAndPayDetails) {
    Fake::PayScript script;
    script.ccn = "oppo";
    script.buy = Fake::BuyReply::Never;
    Library(script);
    using V = Engine::JavaValue;
    const struct {
        const char* price;
        const char* quantity;
        std::optional<std::string> answer;  // the order-creation answer
        V amount;
        V count;
        std::optional<std::string> callbackUrl;
        std::optional<std::string> extraInfo;
    } cases[] = {
        {"6.00", "2",
         R"({"order_id":"o-1","prepay_info":"{\"notify_url\":\"https://pay.example/n\",\"a\":1}"})", 6.0, 2,
         "https://pay.example/n", R"({"notify_url":"https://pay.example/n","a":1,"oppo_server_id":"s1"})"},
        {"1,234.5", "", R"({"order_id":"o-2","prepay_info":"alipay-order-string"})", 1234.5, 1, std::nullopt,
         "alipay-order-string"},
        {"abc", "x", R"({"order_id":"o-3"})", 0.0, 1, "", R"({"oppo_server_id":"s1"})"},
        {"", "3", std::nullopt, 0.0, 3, std::nullopt, std::nullopt},
        {"6", "1", "not json", 6.0, 1, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        Zel::BuyItemInfo info{"gem.a"};
        info.ServerID = "s1";
        info.ProductName = "Gems";
        info.Price = c.price;
        info.Quantity = c.quantity;
        channel->Buy(info, "o-x", nullptr, c.answer ? std::any(*c.answer) : std::any());
        const auto bean = Fake::LastOrder();
        ASSERT_TRUE(bean) << c.price;
        const auto field = [&](const char* setter) -> std::optional<V> {
            auto it = bean->find(setter);
            return it == bean->end() ? std::nullopt : std::optional<V>(it->second);
        };
        EXPECT_EQ(field("setGoodsId"), V(std::string("gem.a")));
        EXPECT_EQ(field("setSdkOrderId"), V(std::string("o-x")));
        EXPECT_EQ(field("setGoodsDesc"), V(std::string("Gems")));
        EXPECT_EQ(field("setAmount"), c.amount) << c.price;
        EXPECT_EQ(field("setAmountStr"), V(std::string(c.price)));
        EXPECT_EQ(field("setCount"), c.count) << c.quantity;
        EXPECT_EQ(field("setCallbackUrl"), c.callbackUrl ? std::optional<V>(*c.callbackUrl) : std::nullopt)
            << c.price;
        EXPECT_EQ(field("setExtraInfo"), c.extraInfo ? std::optional<V>(*c.extraInfo) : std::nullopt)
            << c.price;
    }
    // A quantity beyond 16 bits never reaches the library; the purchase hears one answer.
    const size_t before = LibraryCalls("PayBuyItem");
    std::optional<Answer> got;
    Zel::BuyItemInfo info{"gem.a"};
    info.Quantity = "70000";
    channel->Buy(info, "",
                 [&](C code, const std::string& m, const std::any& d) {
                     got = Answer{code, m, d};
                 },
                 {});
    ASSERT_TRUE(got);
    EXPECT_EQ(got->code, C::IAS_ERROR_UNKNOWN_ERROR);
    EXPECT_EQ(LibraryCalls("PayBuyItem"), before);
}

TEST_F(AndroidPayChannel, PayloadPerRealStore) {
    Zel::BuyItemInfo info{"gem.a"};
    info.AccountID = "42";
    info.ServerID = "s9";
    const std::string purchase =
        R"({"order_id":"o-1","product_id":"gem.a","iap_data":"{\"mch_id\":\"m-7\",\"order_id\":\"wx-1\"}",)"
        R"("signature":"ab+/= c~","receipt":"r-1","transaction_id":"t-1","pay_env":"live",)"
        R"("paymentChannel":"card"})";
    const struct {
        const char* ccn;
        const char* payType;
        const char* payload;
    } cases[] = {
        {"huawei", "",
         R"(client_order_id=o-1&for_user=42&server_id=&product_id=gem.a&iap_data={"mch_id":"m-7","order_id":"wx-1"}&signature=ab%2b%2f%3d+c%7e)"},
        {"internal", "weixin", "mch_id=m-7&order_id=wx-1"},
        {"internal", "alipayv2",
         "order_id=o-1&for_user=42&server_id=&transaction_id=t-1&product_id=gem.a&receipt=r-1&env=live"},
        {"flexion", "",
         "client_order_id=o-1&for_user=42&server_id=s9&product_id=gem.a&signature=ab+/= "
         "c~&receipt=r-1&env=live&payment_channel=card"},
        {"mi", "", ""},
    };
    for (const auto& c : cases) {
        Fake::PayScript script;
        script.ccn = c.ccn;
        script.payType = c.payType;
        Library(script);
        EXPECT_EQ(channel->CreatePayload(info, "  "), "") << c.ccn;
        EXPECT_EQ(Decoded(channel->CreatePayload(info, purchase)), c.payload) << c.ccn << " " << c.payType;
    }
}

TEST_F(AndroidPayChannel, GlobalBuildsGoToTheGlobalPayProvider) {
    auto recorder = std::make_shared<RecordingChannel>();
    ASSERT_TRUE(SDKPayV3Proxy::Register(recorder));
    DemoPhone::ChannelFakes::GlobalScript global;
    global.payProvider = "recorder";
    for (const std::optional<std::string>& ccn :
         {std::optional<std::string>("Global"), std::optional<std::string>(""),
          std::optional<std::string>()}) {
        Fake::PayScript script;
        script.ccn = ccn;
        Library(script);
        DemoPhone::ChannelFakes::InstallGlobalSDK(global);
        Zel::GlobalSDK::Instance().ResetForTests();
        recorder->calls.clear();
        std::vector<C> codes;
        const auto note = [&](C code, const std::string&, const std::any&) { codes.push_back(code); };
        channel->Init(note, {});
        channel->ProductList(std::vector<std::string>{"gem.a"}, note, {});
        channel->Buy(Zel::BuyItemInfo{"gem.a"}, "o-9", note, {});
        channel->ConsumeProduct("gem.a", "o-9", std::string("{}"));
        channel->VerifySuccess("gem.a", "o-9", std::string("{}"));
        EXPECT_EQ(channel->CreatePayload(Zel::BuyItemInfo{"gem.a"}, "{}"), "recorder-payload");
        EXPECT_EQ(recorder->calls, (std::vector<std::string>{"Init", "ProductList", "Buy o-9",
                                                             "ConsumeProduct o-9", "VerifySuccess o-9"}))
            << ccn.value_or("null");
        EXPECT_EQ(codes, std::vector<C>(3, C::IAS_SUCCESS));
        for (const char* action : {"PayInit", "PayProductList", "PayBuyItem", "PayConsume", "setPayListener"})
            EXPECT_EQ(LibraryCalls(action), 0u) << action;
    }
}

TEST_F(AndroidPayChannel, ForegroundAsksForOpenPurchasesUnlessOneJustArrived) {
    auto& sdk = Zel::V3SDKManager::Instance();
    sdk.FireEvent(Zel::V3EventType::OnApplicationEnterForeground);
    EXPECT_EQ(LibraryCalls("QueryPurchase"), 0u) << "nothing before Init";

    ASSERT_EQ(InitChannel().code, C::IAS_SUCCESS);
    sdk.FireEvent(Zel::V3EventType::OnApplicationEnterBackground);
    sdk.FireEvent(Zel::V3EventType::OnApplicationEnterForeground);
    sdk.FireEvent(Zel::V3EventType::OnApplicationEnterForeground);
    EXPECT_EQ(LibraryCalls("QueryPurchase"), 2u) << "only a purchase answer stops the query";

    // A purchase answer (here a cancellation) in the background skips the next query.
    Fake::PayScript script;
    script.buy = Fake::BuyReply::Cancelled;
    Library(script);
    ASSERT_EQ(InitChannel().code, C::IAS_SUCCESS);
    sdk.FireEvent(Zel::V3EventType::OnApplicationEnterBackground);
    std::optional<Answer> got;
    channel->Buy(Zel::BuyItemInfo{"gem.a"}, "order-x",
                 [&](C code, const std::string& m, const std::any& d) {
                     got = Answer{code, m, d};
                 },
                 {});
    ASSERT_TRUE(Until([&] { return got.has_value(); }));
    sdk.FireEvent(Zel::V3EventType::OnApplicationEnterForeground);
    EXPECT_EQ(LibraryCalls("QueryPurchase"), 0u);
    sdk.FireEvent(Zel::V3EventType::OnApplicationEnterBackground);
    sdk.FireEvent(Zel::V3EventType::OnApplicationEnterForeground);
    EXPECT_EQ(LibraryCalls("QueryPurchase"), 1u);
}

}  // namespace
