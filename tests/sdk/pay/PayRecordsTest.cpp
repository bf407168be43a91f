// The store-channel contract, the pay configuration and the web payment channel's pieces that
// need no peer: records, registry, the default catalogue price query, the payment page's
// address and the masks of logged purchase data.

#include <gtest/gtest.h>

#include "engine/Browser/SystemBrowser.hpp"
#include "engine/Log.hpp"
#include "engine/SystemInfo.hpp"
#include "sdk/channel/PayReports.hpp"
#include "sdk/channel/ZelProductList.hpp"
#include "sdk/core/Manager/LoginRecords.hpp"
#include "sdk/core/Threading/ThreadManager.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"
#include "sdk/pay/SDKPayV3.hpp"
#include "sdk/pay/Stores/AggregatePay.hpp"
#include "tests/sdk/SdkTestSupport.hpp"

namespace {

using Zel::BuyItemInfo;
using Zel::Object;
using Zel::ObjectMap;
using Zel::SDKPayV3;
using Zel::SDKPayV3ErrorCode;
using Zel::SDKPayV3Proxy;

struct PayScope {
    ZelTest::SdkScope sdk;
    PayScope() {
        SDKPayV3Proxy::ClearProxiesForTests();
        SDKPayV3::ResetForTests();
        Zel::Utils::GlobalUtil::sPayConfig = nullptr;
        Zel::PayConfig::ResetReturnUrlsForTests();
        Engine::Browser::SystemBrowser::Reset();
    }
    ~PayScope() {
        Zel::PayConfig::ResetReturnUrlsForTests();
        SDKPayV3Proxy::ClearProxiesForTests();
        SDKPayV3::ResetForTests();
        Zel::Utils::GlobalUtil::sPayConfig = nullptr;
        Zel::Utils::GlobalUtil::ExtraCountryCode.Set("");
        Zel::Utils::GlobalUtil::sCharacterJwtToken.Set("");
        Engine::SystemInfo::Reset();
        Engine::Browser::SystemBrowser::Reset();
    }
};

// A channel whose slot 5 answers what the test scripts, recording the ids it was asked for.
struct ScriptedChannel : SDKPayV3Proxy {
    using SDKPayV3Proxy::ProductList;
    explicit ScriptedChannel(std::string mode) : SDKPayV3Proxy(std::move(mode)) {}
    std::vector<ProductIds> asked;
    SDKPayV3ErrorCode code = SDKPayV3ErrorCode::IAS_SUCCESS;
    std::any answer;
    void Init(InitCallBack callBack, const std::any&) override {
        callBack(SDKPayV3ErrorCode::IAS_SUCCESS, "", {});
    }
    void ProductList(const ProductIds& products, GetProductListCallBack callBack, const std::any&) override {
        asked.push_back(products);
        callBack(code, "store says", answer);
    }
};

TEST(PayRecords, BuyItemTextFormsAndEntryConversions) {
    BuyItemInfo empty;
    EXPECT_EQ(
        empty.ToString(),
        "ClientID: , AccountID: , ServerID: , Provider: , PayToken: , ProductID: , Quantity: , CPProduct: , "
        "CharacterID: , ExtensionInfo: , ShopProductKey: , PrepayInfo: , ProductName: , Currency: , Price: ");
    BuyItemInfo full{"gem.1"};
    full.PayToken = "secret-pay-token";
    full.Price = "0.99";
    full.Currency = "USD";
    full.ProductName = "Gems";
    full.Provider = "gplay";
    full.UrlScheme = "not in the text";
    EXPECT_EQ(full.ToString().find("not in the text"), std::string::npos);
    EXPECT_EQ(Zel::PayReports::MaskedInfo(full).find("secret-pay-token"), std::string::npos);
    EXPECT_NE(Zel::PayReports::MaskedInfo(full).find("PayToken: ***"), std::string::npos);

    // The stored entry (lower-case price keys) reads back whole through both overloads.
    const auto stored = BuyItemInfo::DictFromBuyItemInfo(full);
    ASSERT_EQ(stored.size(), 14u);
    ObjectMap objects;
    for (const auto& [k, v] : stored) objects.InsertOrAssign(k, Object(v));
    for (const BuyItemInfo& back :
         {BuyItemInfo::DictToBuyItemInfo(objects), *BuyItemInfo::DictToBuyItemInfo(stored)}) {
        EXPECT_EQ(back.ProductID, "gem.1");
        EXPECT_EQ(back.Provider, "gplay");
        EXPECT_EQ(back.Price, "0.99");
        EXPECT_EQ(back.Currency, "USD");
        EXPECT_EQ(back.ProductName, "Gems");
        EXPECT_FALSE(back.UrlScheme.has_value());
    }
    // An empty object map gives empty key fields; the strict text map refuses a missing member.
    const BuyItemInfo fromEmpty = BuyItemInfo::DictToBuyItemInfo(ObjectMap{});
    EXPECT_EQ(fromEmpty.ClientID, "");
    EXPECT_EQ(fromEmpty.ShopProductKey, "");
    EXPECT_FALSE(BuyItemInfo::DictToBuyItemInfo(Qvn::InsertionOrderedMap<std::string, std::string>{}));
    auto lacking = stored;
    lacking.Erase("Quantity");
    EXPECT_FALSE(BuyItemInfo::DictToBuyItemInfo(lacking));

    EXPECT_EQ(Zel::CodeName(SDKPayV3ErrorCode::IAS_SUCCESS), "IAS_SUCCESS");
    EXPECT_EQ(Zel::CodeName(SDKPayV3ErrorCode::GPLAY_STORE_NOT_SUPPORT), "GPLAY_STORE_NOT_SUPPORT");
    EXPECT_EQ(Zel::CodeName(static_cast<SDKPayV3ErrorCode>(9)), "9");
}

TEST(PayRecords, RegistryIsExactAndKeepsTheFirstChannel) {
    PayScope scope;
    auto first = std::make_shared<ScriptedChannel>("gplay");
    EXPECT_TRUE(SDKPayV3Proxy::Register(first));
    EXPECT_FALSE(SDKPayV3Proxy::Register(std::make_shared<ScriptedChannel>("gplay")));
    EXPECT_EQ(SDKPayV3Proxy::P(std::string("gplay")), first);
    for (const std::optional<std::string>& key :
         {std::optional<std::string>(), std::optional<std::string>("GPLAY"),
          std::optional<std::string>("xiaomi")})
        EXPECT_EQ(SDKPayV3Proxy::P(key), nullptr) << key.value_or("(absent)");
}

TEST(PayRecords, DefaultCatalogueQueryAsksForInAppIdsAndKeepsObjects) {
    PayScope scope;
    ScriptedChannel channel("gplay");
    auto catalogue = [](const char* text) { return *Zel::ZelProductList::Parse(Object(text)).GetData(); };
    struct Case {
        const char* what;
        const char* buyList;
        std::any answer;
        SDKPayV3Proxy::ProductIds asked;
        std::optional<size_t> listed;
    };
    const Case cases[] = {
        {"in-app ids in order, subscriptions not asked",
         R"({"buy_list":[{"cp_product":"b"},{"cp_product":"a"}],"subscription_buy_list":[{"cp_product":"s"}]})",
         std::string(R"([{"product_id":"b"},5,"text",{"product_id":"a"}])"),
         std::vector<std::string>{"b", "a"}, 2},
        {"an empty in-app map asks with an empty list", R"({"buy_list":[]})", std::string("[]"),
         std::vector<std::string>(), 0},
        {"no in-app map asks with an absent list", R"({"subscription_buy_list":[{"cp_product":"s"}]})",
         std::string(R"([{"product_id":"s"}])"), std::nullopt, 1},
        {"an object answer is no list", R"({"buy_list":[{"cp_product":"b"}]})",
         std::string(R"({"product_id":"b"})"), std::vector<std::string>{"b"}, std::nullopt},
        {"no data is no list", R"({"buy_list":[{"cp_product":"b"}]})", std::any(),
         std::vector<std::string>{"b"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        channel.asked.clear();
        channel.answer = c.answer;
        channel.code = SDKPayV3ErrorCode::GPLAY_ORDER_NOT_FOUND;
        const Zel::ZelProductList list = catalogue(c.buyList);
        std::optional<std::optional<std::vector<ObjectMap>>> got;
        SDKPayV3ErrorCode code{};
        channel.ProductList(&list,
                            [&](SDKPayV3ErrorCode cd, const std::string&, const auto& l) {
                                code = cd;
                                got = l;
                            },
                            {});
        ASSERT_TRUE(got);
        ASSERT_EQ(channel.asked.size(), 1u);
        EXPECT_EQ(channel.asked[0], c.asked);
        EXPECT_EQ(code, SDKPayV3ErrorCode::GPLAY_ORDER_NOT_FOUND) << "the channel's code passes";
        EXPECT_EQ(got->has_value(), c.listed.has_value());
        if (c.listed && *got) {
            EXPECT_EQ((*got)->size(), *c.listed);
        }
    }
    // No catalogue at all asks with an absent list too.
    channel.asked.clear();
    channel.ProductList(nullptr, nullptr, {});
    ASSERT_EQ(channel.asked.size(), 1u);
    EXPECT_FALSE(channel.asked[0].has_value());
}

TEST(PayRecords, ConfigurationTextAndReturnAddresses) {
    PayScope scope;
    Zel::PayConfig config;
    config.PayEnvironment = "LIVE";
    config.AliPayAppId = "ali-1";
    config.AliPayPrivateKey = "ali-private-key";
    config.PaypalClientId = "pp-1";
    config.PaypalSecret = "pp-secret";
    EXPECT_EQ(config.ToString(),
              "PayEnvironment: LIVE, AliPayAppId: ali-1, PaypalClientId: ***, WechatAppId: ");
    struct Case {
        const char* test;
        const char* live;
        bool ok;
    };
    const Case cases[] = {{"https://beta.pay.test/", "https://pay.test:8443", true},
                          {"ftp://beta.pay.test", "https://pay.test", false},
                          {"https://beta.pay.test/path", "https://pay.test", false},
                          {"https://beta.pay.test", "https://pay.test?x=1", false},
                          {"https://", "https://pay.test", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.test + std::string(" ") + c.live);
        Zel::PayConfig::ResetReturnUrlsForTests();
        EXPECT_EQ(!Zel::PayConfig::SetReturnUrls(c.test, c.live).has_value(), c.ok);
        EXPECT_EQ(Zel::PayConfig::TestReturnUrl(),
                  c.ok ? "https://beta.pay.test" : "https://webpay-beta.zelgame.example");
    }
}

TEST(PayRecords, CountryOfTheIpLookupAnswer) {
    struct Case {
        const char* answer;
        std::optional<std::string> country;
    };
    const Case cases[] = {{R"({"country_code":"DE"})", "DE"},
                          {R"({"country_code":"DE","error_code":1})", ""},
                          {"{}", ""},
                          {"not json", ""},
                          {"", ""},
                          {"[1]", ""},
                          {R"({"ip":"1.2.3.4"})", ""},
                          {R"({"country_code":49})", std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(SDKPayV3::DealWithResult(c.answer), c.country) << c.answer;
}

TEST(PayRecords, WebPaymentFilterLanguageAndExtraInformation) {
    PayScope scope;
    Zel::AggregatePay channel("aggregate");
    ObjectMap fields;
    channel.BeforeCreateOrder(fields);
    EXPECT_TRUE(fields.empty()) << "no configuration, no filter";
    auto config = std::make_shared<Zel::PayConfig>();
    Zel::Utils::GlobalUtil::sPayConfig = config;
    config->AggregatePaymentFilter = std::vector<Zel::AggregatePayment>{};
    channel.BeforeCreateOrder(fields);
    EXPECT_TRUE(fields.empty()) << "an empty filter adds nothing";
    config->AggregatePaymentFilter = {Zel::AggregatePayment::Paypal, Zel::AggregatePayment::Airwallex};
    channel.BeforeCreateOrder(fields);
    EXPECT_EQ(Zel::PayReports::Member(&fields, "payment_filter"), "paypal,airwallex");

    for (const auto& [language, code] :
         std::vector<std::pair<int, std::string>>{{41, "zhHant"}, {40, "zhHans"}, {10, "en"}}) {
        auto facts = Engine::SystemInfo::Get();
        facts.systemLanguage = language;
        Engine::SystemInfo::Set(facts);
        EXPECT_EQ(Zel::AggregatePay::GetCurrentLanguage(), code);
    }

    auto character = Zel::V3SDKManager::Instance().CharacterInfo();
    character->CharacterId = "c-7";
    character->NickName = "Nick";
    character->ServerId = "s-2";
    const auto none = nlohmann::ordered_json::parse(Zel::AggregatePay::BuildExtraInfo(std::nullopt));
    EXPECT_EQ(none.dump(),
              R"({"game_name":"Qvn Client","character_id":"c-7","character_name":"Nick","server_id":"s-2"})");
    const auto kept =
        nlohmann::ordered_json::parse(Zel::AggregatePay::BuildExtraInfo(R"({"character_id":"mine","x":1})"));
    EXPECT_EQ(
        kept.dump(),
        R"({"character_id":"mine","x":1,"game_name":"Qvn Client","character_name":"Nick","server_id":"s-2"})");
    Zel::V3SDKManager::Instance().SetCharacterInfo(nullptr);
}

TEST(PayRecords, WebPaymentPriceAndPageAddress) {
    PayScope scope;
    auto& prices = Zel::AggregatePay::productList();
    const auto entry = [](const char* cp, Object currency) {
        ObjectMap map;
        map.InsertOrAssign("cp_product", Object(cp));
        map.InsertOrAssign("currency_item", std::move(currency));
        return Object(std::move(map));
    };
    const auto price = [](const char* p) {
        ObjectMap map;
        map.InsertOrAssign("price", Object(p));
        return Object(std::move(map));
    };
    BuyItemInfo info{"gem.1"};
    info.CPProduct = "gem";
    info.Price = "US$1.99";
    struct Case {
        const char* what;
        Zel::ObjectList list;
        std::optional<std::string> transformed;
    };
    const Case cases[] = {
        {"no match keeps the request price", {entry("other", price("5.00"))}, "US$1.99"},
        {"a match's price", {entry("gem", price("2.50"))}, "2.50"},
        {"the later match wins", {entry("gem", price("2.50")), entry("gem", price("3.50"))}, "3.50"},
        {"a blank price keeps the request price", {entry("gem", price(" "))}, "US$1.99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prices = c.list;
        EXPECT_EQ(Zel::AggregatePay::GetTransformPrice(info), c.transformed);
    }
    ObjectMap lacking;
    lacking.InsertOrAssign("cp_product", Object("gem"));
    prices = {Object(lacking)};
    EXPECT_THROW(Zel::AggregatePay::GetTransformPrice(info), std::exception)
        << "a matching entry without its members";

    prices.clear();
    Zel::PayConfig::SetReturnUrls("https://beta.pay.test", "https://live.pay.test");
    Zel::Utils::GlobalUtil::sCharacterJwtToken.Set("character-jwt-secret");
    Zel::Utils::GlobalUtil::ExtraCountryCode.Set("JP");
    info.PayToken = "pt";
    info.ClientID = "demo:1.0";
    auto config = std::make_shared<Zel::PayConfig>();
    Zel::Utils::GlobalUtil::sPayConfig = config;
    for (const auto& [env, base] : std::vector<std::pair<std::optional<std::string>, std::string>>{
             {"LIVE", "https://live.pay.test/?type=aggregate"},
             {"live", "https://beta.pay.test/?type=aggregate"},
             {"TEST", "https://beta.pay.test/?type=aggregate"},
             {std::nullopt, "https://beta.pay.test/?type=aggregate"}}) {
        config->PayEnvironment = env;
        const std::string url = Zel::AggregatePay::BuildBrowserUrl(info, "ZO1");
        EXPECT_TRUE(url.starts_with(base + "&lang=en&country_code=JP&pay_token=%70%74&order_id=ZO1&fee=1.99"
                                           "&client_id=demo:1.0&name_addr="))
            << url;
    }
    // The page opens on the main thread with the token; the log line leaves it out.
    Engine::LogCapture console;
    Zel::Utils::LogUtil::SetInternalLogEnable(true);
    Zel::AggregatePay::GotoBrowser(info, "ZO2");
    EXPECT_TRUE(Engine::Browser::SystemBrowser::Opened().empty()) << "not before the main-thread queue runs";
    Zel::ThreadManager::Update();
    Zel::Utils::LogUtil::SetInternalLogEnable(false);
    ASSERT_EQ(Engine::Browser::SystemBrowser::Opened().size(), 1u);
    EXPECT_NE(Engine::Browser::SystemBrowser::Opened()[0].find("&jwt=character-jwt-secret&"),
              std::string::npos);
    EXPECT_TRUE(console.Contains("Aggregate pay launch browser."));
    EXPECT_FALSE(console.Contains("character-jwt-secret"));
}

TEST(PayRecords, LoggedPurchaseDataHidesReceiptsAndTokens) {
    const std::string purchase =
        R"({"order_id":"ZO1","product_id":"gem","iap_data":"{\"purchaseToken\":\"t-9f\"}","signature":"s-9f","nested":{"pay_token":"p-9f","keep":"k"}})";
    const std::string shown = Zel::PayReports::Masked(purchase);
    for (const char* secret : {"t-9f", "s-9f", "p-9f"})
        EXPECT_EQ(shown.find(secret), std::string::npos) << shown;
    for (const char* kept : {"ZO1", "gem", "\"keep\":\"k\""})
        EXPECT_NE(shown.find(kept), std::string::npos) << shown;
    EXPECT_EQ(Zel::PayReports::Masked(std::string("token=abc")), "(9 characters)");
    EXPECT_EQ(Zel::PayReports::Masked(std::nullopt), "");
}

}  // namespace

namespace {

// A product-details answer as the Play billing library writes it (ProductDetails' JSON), read
// field by field; the raw members all stay in the record.
TEST(StoreProductRecords, ProductDetailsReadFieldByField) {
    const std::string answer =
        R"j({"productId":"gem.a","type":"inapp","title":"Gem pack (Demo Game)","name":"Gem pack",)j"
        R"("description":"A small pack of gems","localizedIn":["en-US"],"skuDetailsToken":"AEuhp4Kx",)"
        R"("oneTimePurchaseOfferDetails":{"priceAmountMicros":990000,"priceCurrencyCode":"USD",)"
        R"("formattedPrice":"$0.99","offerIdToken":"AbNx1xY","offerId":null}})";
    auto detail = Zel::ProductDetail::FromJson(answer);
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->GetProductId("?"), "gem.a");
    EXPECT_EQ(detail->GetProductType("?"), "inapp");
    EXPECT_EQ(detail->GetTitle("?"), "Gem pack (Demo Game)");
    EXPECT_EQ(detail->GetName("?"), "Gem pack");
    EXPECT_EQ(detail->GetDescription("?"), "A small pack of gems");
    EXPECT_EQ(detail->size(), 8u) << "every member of the store's answer is kept";
    EXPECT_FALSE(detail->GetOneTimePurchaseOfferDetail()) << "a parsed member is a plain dictionary";

    const auto* offerMap = detail->at(Zel::ProductDetail::ONE_TIME_PURCHASE_OFFER_DETAIL).GetMap();
    ASSERT_TRUE(offerMap);
    const Zel::OneTimePurchaseOfferDetail offer(offerMap);
    EXPECT_EQ(offer.GetPriceAmountMicros(), 990000);
    EXPECT_EQ(offer.GetPriceCurrencyCode(), "USD");
    EXPECT_EQ(offer.GetFormattedPrice(), "$0.99");
    EXPECT_EQ(offer.GetOfferIdToken(), "AbNx1xY");
    EXPECT_EQ(offer.GetOfferId(), std::nullopt) << "null reads as absent";

    // Missing members: the default; setters of nothing change nothing.
    Zel::ProductDetail empty;
    EXPECT_EQ(empty.GetTitle("none"), "none");
    EXPECT_EQ(empty.GetName(std::nullopt), std::nullopt);
    empty.SetTitle(std::nullopt);
    EXPECT_TRUE(empty.empty());
    EXPECT_TRUE(Zel::ProductDetail(nullptr).empty()) << "no object: an empty record";
    Zel::OneTimePurchaseOfferDetail made;
    EXPECT_EQ(made.GetPriceAmountMicros(), -1);
    made.SetPriceAmountMicros(4990000);
    made.SetFormattedPrice("$4.99");
    made.SetPriceCurrencyCode(std::nullopt);
    made.SetOfferId("intro");
    made.SetOfferIdToken("tok");
    EXPECT_EQ(made.GetPriceAmountMicros(), 4990000);
    EXPECT_EQ(made.GetPriceCurrencyCode(), std::nullopt);
    // The amount is read as the runtime reads an integer: white space and a sign pass.
    const struct {
        Object stored;
        int64_t micros;
    } amounts[] = {
        {Object("12x"), -1},         {Object("abc"), -1}, {Object(""), -1},        {Object(" 42 "), 42},
        {Object("+990000"), 990000}, {Object("-5"), -5},  {Object(int64_t{7}), 7}, {Object(), -1}};
    for (const auto& c : amounts) {
        Zel::OneTimePurchaseOfferDetail odd;
        odd.InsertOrAssign(Zel::OneTimePurchaseOfferDetail::PRICE_AMOUNT_MICROS, c.stored);
        EXPECT_EQ(odd.GetPriceAmountMicros(), c.micros) << Qvn::TMiniJSON::Serialize(c.stored);
    }

    empty.SetProductId("vip");
    empty.SetProductType("subs");
    empty.SetDescription("d");
    empty.SetName("n");
    empty.SetOneTimePurchaseOfferDetail(made);
    ASSERT_TRUE(empty.GetOneTimePurchaseOfferDetail());
    EXPECT_EQ(empty.GetOneTimePurchaseOfferDetail()->GetOfferId(), "intro");
    EXPECT_EQ(
        Qvn::TMiniJSON::Serialize(Object(Zel::ObjectMap(empty))),
        R"({"productId":"vip","type":"subs","description":"d","name":"n","oneTimePurchaseOfferDetails":)"
        R"({"priceAmountMicros":4990000,"formattedPrice":"$4.99","offerId":"intro","offerIdToken":"tok"}})");
    // A plain dictionary written over the offer's key is no offer record.
    empty.InsertOrAssign(Zel::ProductDetail::ONE_TIME_PURCHASE_OFFER_DETAIL, Object(Zel::ObjectMap()));
    EXPECT_FALSE(empty.GetOneTimePurchaseOfferDetail());
    // The records are the SDK's dictionary objects, handed on as such.
    static_assert(std::is_base_of_v<Zel::DictObjectSO, Zel::ProductDetail>);
    static_assert(std::is_base_of_v<Zel::DictObjectSO, Zel::OneTimePurchaseOfferDetail>);
}

}  // namespace
