// The payment facade against the local back end's Pay service over HTTPS, with a store
// channel driving the local store stand-in: initialisation, the catalogue, purchases,
// verification and the payment state reports.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "apps/DemoPhone/ChannelFakes.hpp"
#include "apps/DemoPhone/DeviceFakes.hpp"
#include "apps/DemoPhone/JavaFakes.hpp"
#include "apps/DemoPhone/LocalStore.hpp"
#include "apps/DemoPhone/NetworkFakes.hpp"
#include "apps/backend/BackendFixture.hpp"
#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "engine/Browser/SystemBrowser.hpp"
#include "engine/Java/JavaBridge.hpp"
#include "engine/Log.hpp"
#include "engine/Loop.hpp"
#include "engine/Text/Base64.hpp"
#include "sdk/channel/PayReports.hpp"
#include "sdk/core/Collector/UploadLogUtil.hpp"
#include "sdk/core/Device/Foundation.hpp"
#include "sdk/core/Device/ZqOpenUDID.hpp"
#include "sdk/core/Http/Http2.hpp"
#include "sdk/core/Http/ZelHttpManager.hpp"
#include "sdk/core/Manager/LoginRecords.hpp"
#include "sdk/core/Manager/SDKGateway.hpp"
#include "sdk/core/Names/Names.hpp"
#include "sdk/core/Names/ZelSwitch.hpp"
#include "sdk/core/SDKAppInfo.hpp"
#include "sdk/core/Threading/ThreadManager.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"
#include "sdk/login/AuthAccountInfo.hpp"
#include "sdk/login/SDKAuth.hpp"
#include "sdk/pay/SDKPayV3.hpp"
#include "sdk/pay/Stores/AggregatePay.hpp"
#include "tests/sdk/BackendPeer.hpp"
#include "tests/sdk/SdkTestSupport.hpp"

namespace {

using Json = nlohmann::json;
using Zel::BuyItemInfo;
using Zel::SDKPayV3;
using Zel::SDKPayV3ErrorCode;
using Zel::SDKPayV3Proxy;
using Zel::V3SDKManager;
using C = SDKPayV3ErrorCode;

constexpr const char* kStoreKey = "local-store-test-signing-key";

// Looks a request parameter up in a logged request, body fields first and then the query, so a
// body field wins when a name is in both. "(missing)" tells an absent parameter from one that was
// sent empty, a difference some cases rely on. The entry must have both a "fields" and a "query"
// member, since operator[] on a const Json needs the key to exist.
std::string Field(const Json& logged, const std::string& name) {
    for (const auto& f : logged["fields"])
        if (f["name"] == name) return f["value"];
    // Query parameters are logged as [name, value] pairs, unlike the body's objects with "name"
    // and "value" members.
    for (const auto& q : logged["query"])
        if (q[0] == name) return q[1];
    return "(missing)";
}

// The closed flag of a local order entry, "(none)" without the entry.
std::string EntryFlag(const std::string& orderId) {
    // The cases read "0" as an entry that is still open and "1" as a closed one. An open entry is
    // what makes the next purchase send a cancel first.
    const auto entry = SDKPayV3::GetOrderInfoFromList(orderId);
    return entry ? Zel::PayReports::Member(&*entry, SDKPayV3::ORDER_CANCEL) : "(none)";
}

// A store channel over the local store: prices, purchases with a signed receipt that it has
// verified through the facade, and consumption once the Pay service honoured the order.
// Its answers hold it weakly: a verification may answer after its case freed the channel.
struct StoreChannel : SDKPayV3Proxy, std::enable_shared_from_this<StoreChannel> {
    using SDKPayV3Proxy::ProductList;
    explicit StoreChannel(std::string mode) : SDKPayV3Proxy(std::move(mode)) {}

    // Calls in the order the SDK made them, each as the method's name, a colon and its arguments
    // where there are any, such as "Consume:gem.a:" and the order id.
    // VerificationFollowsTheServicesAnswer cuts at the first colon, so the name must stay in
    // front.
    std::vector<std::string> calls;
    bool tamper = false;  // the receipt's signature is changed before verification
    // Empty until HandleVerifyOrder has answered; then ok flag, code, message and data. A case
    // that buys more than once has to reset it between purchases, or WaitVerified returns at once
    // with the earlier result.
    std::optional<std::tuple<bool, int, std::string, std::string>> verified;
    // Empty while no cancel has been answered, so a test can tell a failed cancel (false) from one
    // still under way.
    std::optional<bool> cancelled;

    // Queues the work for the SDK's main thread. The fixture's Until drains that queue, so channel
    // answers arrive inside a test frame and not in the store's own callback.
    static void OnMain(std::function<void()> f) { Zel::ThreadManager::RunInMainThread(std::move(f)); }

    void Init(InitCallBack callBack, const std::any&) override {
        calls.push_back("Init");
        OnMain([callBack] { callBack(C::IAS_SUCCESS, "store ready", std::string()); });
    }
    // An absent product list is logged as "absent" and queried as an empty one, so the log keeps a
    // difference that the store does not see. Any non-zero store code is reported as the one store
    // error.
    void ProductList(const ProductIds& products, GetProductListCallBack callBack, const std::any&) override {
        calls.push_back("ProductList:" + (products ? std::to_string(products->size()) : "absent"));
        DemoPhone::LocalStore::QueryProducts(
            products.value_or(std::vector<std::string>()),
            [callBack](int code, const std::string& m, const std::string& d) {
                // The copy capture matters here: m and d are references into the store's callback
                // and may be gone by the time the queued closure runs.
                OnMain([=] { callBack(code == 0 ? C::IAS_SUCCESS : C::IAS_ERROR_GOOGLE_SDK_ERROR, m, d); });
            });
    }
    // Runs the store purchase and continues on the main thread. A cancelled purchase answers the
    // caller and then closes the order, another failure just answers, and a paid one answers and
    // then starts verification. The caller therefore hears of the payment before the Pay service
    // has judged the receipt.
    void Buy(const BuyItemInfo& info, const std::string& orderID, BuyItemCallBack callBack,
             const std::any&) override {
        calls.push_back("Buy:" + info.ProductID + ":" + orderID);
        // Read before the lambda is built: calling Mode() inside it would make the copy capture
        // take the raw this pointer, and the weak pointer on the next line would then protect
        // nothing.
        const std::string mode = Mode();
        const std::weak_ptr<StoreChannel> weak = weak_from_this();
        DemoPhone::LocalStore::Purchase(
            info.ProductID, orderID, [=](int code, const std::string& m, const std::string& receiptText) {
                OnMain([=] {
                    // If the channel has been freed, the answer is dropped whole: neither the
                    // purchase callback nor the verification runs.
                    const auto self = weak.lock();
                    if (!self) return;
                    if (code == DemoPhone::LocalStore::kUserCanceled) {
                        callBack(C::IAS_ERROR_PAYMENT_IS_CANCEL, m, std::string());
                        // The caller has already been told of the cancellation when this request
                        // goes out, so a test must wait for the cancelled member separately before
                        // it looks at the order.
                        SDKPayV3::HandleCancelOrder(orderID, "user canceled", [weak](bool ok) {
                            if (const auto channel = weak.lock()) channel->cancelled = ok;
                        });
                        return;
                    }
                    // Other store errors neither verify nor cancel, so the order stays open at the
                    // service and in the local list.
                    if (code != 0) {
                        callBack(C::IAS_ERROR_GOOGLE_SDK_ERROR, m, std::string());
                        return;
                    }
                    Json receipt = Json::parse(receiptText);
                    // Swaps just the signature and leaves iap_data as the store wrote it, so the
                    // purchase itself succeeds and the refusal has to come from the service's
                    // signature check.
                    if (self->tamper) receipt["signature"] = std::string(64, '0');
                    // This text is the contract between three steps: CreatePayload reads order_id,
                    // iap_data and signature from it, and ConsumeProduct reads iap_data from the
                    // data it is handed. Renaming a member here means renaming it there, because
                    // both fall back to a default when a member is absent.
                    const std::string purchase = Json{
                        {"order_id", orderID},
                        {"product_id", info.ProductID},
                        {"iap_data", receipt["iap_data"]},
                        {"signature",
                         receipt["signature"]}}.dump();
                    callBack(C::IAS_SUCCESS, "paid", purchase);
                    // Comes after the purchase callback, so the fixture's Buy can return while the
                    // verdict is still on its way; WaitVerified covers that gap.
                    SDKPayV3::HandleVerifyOrder(
                        purchase, mode, [weak](bool ok, int c, const std::string& msg, std::string data) {
                            if (const auto channel = weak.lock()) channel->verified.emplace(ok, c, msg, data);
                        });
                });
            });
    }
    // Builds "order_id=...&iap_data=...&signature=..." from the purchase text and encodes the
    // whole as Base64. The values go in unescaped, and an absent member leaves its pair with an
    // empty value, while text that is not JSON makes the parse throw.
    std::string CreatePayload(const BuyItemInfo&, const std::string& jsonParam) override {
        const Json purchase = Json::parse(jsonParam);
        const std::string pairs = "order_id=" + purchase.value("order_id", "") +
                                  "&iap_data=" + purchase.value("iap_data", "") +
                                  "&signature=" + purchase.value("signature", "");
        return Engine::Base64::Encode(
            std::span(reinterpret_cast<const uint8_t*>(pairs.data()), pairs.size()));
    }
    void VerifySuccess(const std::string& productID, const std::string& zelOrderID,
                       const std::any&) override {
        calls.push_back("VerifySuccess:" + productID + ":" + zelOrderID);
    }
    void ConsumeProduct(const std::string& productID, const std::string& zelOrderID,
                        const std::any& data) override {
        calls.push_back("Consume:" + productID + ":" + zelOrderID);
        // The store wants its purchase token, which sits two levels down: iap_data is itself JSON
        // text inside the purchase JSON, hence the second parse. Data without text ends as an
        // empty token and not as an exception.
        const Json purchase = Json::parse(Zel::AnyText(data).value_or("{}"));
        const Json iap = Json::parse(purchase.value("iap_data", "{}"));
        DemoPhone::LocalStore::Consume(iap.value("purchaseToken", ""), {});
    }
};

// Each case gets its own back end process, loop and pair of store channels, while the SDK's
// singletons and statics outlive the case. That is why both SetUp and TearDown reset them by hand;
// a new piece of static state that a case changes needs a reset here too.
struct PayService : testing::Test {
    void SetUp() override {
        // The skip keeps the test body from running, but GoogleTest still calls TearDown, so
        // TearDown has to cope with channels that were never created.
        if (QvnTest::BackendProcess::Binary().empty()) GTEST_SKIP() << "qvn-backend not built";
        ASSERT_TRUE(ZelTest::StartBackend(backend, scope.Root() / "backend"));
        // These resets come before StartSdk and before the channels are registered.
        // ClearProxiesForTests any later would remove the channels the cases need, and a left-over
        // payment configuration would change the environment and return address of web orders.
        ZelTest::ResetSdkNetwork(backend, 5);
        V3SDKManager::Instance().Logout();
        SDKPayV3Proxy::ClearProxiesForTests();
        SDKPayV3::ResetForTests();
        Zel::Utils::GlobalUtil::sPayConfig = nullptr;
        Zel::PayConfig::ResetReturnUrlsForTests();
        Engine::Browser::SystemBrowser::Reset();
        Zel::SDKAppInfo info;
        info.GameId = "demo";
        info.GameVersion = "1.0";
        ASSERT_TRUE(ZelTest::StartSdk(loop, backend, info));

        gplay = std::make_shared<StoreChannel>("gplay");
        huawei = std::make_shared<StoreChannel>("huaweihms");
        SDKPayV3Proxy::Register(gplay);
        SDKPayV3Proxy::Register(huawei);
        // The bootstrap registers once per process; later cases put the same channel back.
        Zel::AggregatePay::BootstrapInit();
        // In the first case the bootstrap has just registered this channel, so the lookup finds it
        // and nothing is added twice. In later cases the registry was emptied above and the lookup
        // comes back empty.
        if (!SDKPayV3Proxy::P(std::string("aggregate")))
            SDKPayV3Proxy::Register(Zel::AggregatePay::Instance());
        // Product id, price, currency and discounted price. The order is the reverse of BuyList,
        // and gem.b is left out on purpose: the catalogue cases tell from this that the result
        // follows the store's order and drops what the store does not sell.
        DemoPhone::LocalStore::Open({{"gem.c", "$4.99", "USD", ""}, {"gem.a", "$0.99", "USD", "$0.49"}},
                                    kStoreKey);
        // Sets the game's default buy list and the receipt key. The cases that need another list
        // for one provider post "buylists", keyed by provider name.
        ASSERT_EQ(backend
                      .Admin("POST", "/admin/pay",
                             {{"game", "demo"}, {"store_key", kStoreKey}, {"buylist", BuyList()}})
                      .status,
                  200);
    }
    // Runs after skipped and failed cases as well, so each step must work on a half-built fixture.
    // The queue is drained while the channels are still registered and held by the fixture.
    void TearDown() override {
        DemoPhone::LocalStore::Reset();
        // Channel answers still queued run while their channels live.
        Zel::ThreadManager::Update();
        SDKPayV3Proxy::ClearProxiesForTests();
        SDKPayV3::ResetForTests();
        Zel::Utils::GlobalUtil::sPayConfig = nullptr;
        V3SDKManager::Instance().Logout();
        V3SDKManager::Instance().SetCharacterInfo(nullptr);
        Engine::JavaBridge::Clear();
        Zel::Network::Http::ZelHttpManager::ResetForTests();
        Engine::Browser::SystemBrowser::Reset();
        Zel::PayConfig::ResetReturnUrlsForTests();
    }

    // Each product carries its price in a different shape: gem.a has a top-level price with an
    // empty formatted_price, gem.b has none, and gem.c keeps its price inside currency_item.
    // Several expectations depend on this, such as the web page's fee of 4.99, so change a shape
    // here with care.
    static Json BuyList() {
        return {
            {"buy_list",
             {{{"cp_product", "gem.a"}, {"product_id", "gem.a"}, {"formatted_price", ""}, {"price", "0.99"}},
              {{"cp_product", "gem.b"}, {"product_id", "gem.b"}},
              {{"cp_product", "gem.c"}, {"product_id", "gem.c"}, {"currency_item", {{"price", "4.99"}}}}}},
            {"subscription_buy_list", {{{"cp_product", "vip"}, {"product_id", "vip"}}}}};
    }

    // An account, its character and the character token, through the gateway.
    void SignInCharacter() {
        ZelTest::SignedIn who;
        ASSERT_TRUE(ZelTest::SignInCharacter(loop, backend, "pay:1", "auth,pay", "device-pay", &who));
        accountId = who.accountId;
        characterId = who.characterId;
        ASSERT_FALSE(Zel::Utils::GlobalUtil::sCharacterJwtToken.Get().empty());
    }

    // Needs SignInCharacter first, otherwise the account and character ids are empty. The pay
    // token is built from the product, "pay-token-gem.a" for gem.a, and the purchase case searches
    // the logs for exactly that text. The price is 0.99 for each product, even gem.c, which lets
    // the web case show that the fee comes from the price list.
    BuyItemInfo Request(const std::string& product, const std::string& provider = "gplay") {
        BuyItemInfo info{product};
        info.ClientID = "demo:1.0";
        info.AccountID = accountId;
        info.ServerID = "s1";
        info.Provider = provider;
        info.PayToken = "pay-token-" + product;
        info.Quantity = "1";
        info.CPProduct = product;
        info.CharacterID = characterId;
        info.Price = "0.99";
        info.CountryCode = "DE";
        return info;
    }

    using Result = std::tuple<C, std::string, std::string>;
    // Turns the asynchronous purchase into a call that returns its answer. A text in the answer's
    // data comes back as the third member, and data of another kind comes back as an empty string.
    // A time-out is reported both as a test failure and as a TIME_OUT result.
    Result Buy(const BuyItemInfo& info) {
        std::optional<Result> got;
        // The SDK refuses a repeated call within 200 ms. Without this reset, two purchases in a
        // row would fail on that window and not on the behaviour under test.
        Zel::Utils::GlobalUtil::ClearApiInvokedTimesForTests();
        SDKPayV3::BuyItem(
            &info,
            [&](C code, const std::string& m, const std::any& d) {
                got.emplace(code, m, Zel::AnyText(d).value_or(""));
            },
            "", "ext");
        EXPECT_TRUE(Until([&] { return got.has_value(); }, 20)) << "no answer";
        return got.value_or(Result{C::TIME_OUT, "no answer", ""});
    }
    // Steps frames, draining the SDK's main-thread queue in each, until `done` or the time-out.
    bool Until(const std::function<bool()>& done, double timeoutSeconds) {
        // The queue is drained before the condition is read, so an answer queued since the last
        // frame counts in this one.
        return loop.RunUntil(
            [&] {
                Zel::ThreadManager::Update();
                return done();
            },
            timeoutSeconds);
    }
    // Asks the service anew on each call, so a result kept in a variable does not follow later
    // changes. The first order created comes first and the newest is at the back.
    Json Orders() { return backend.Admin("GET", "/admin/pay/orders").Json()["orders"]; }
    // Makes the Pay service give a canned answer on one route for the next count requests. A count
    // of -1 keeps the answer in place, as the retry case needs; with a positive count the real
    // service answers again afterwards.
    void Knob(const std::string& route, Json answer, int count = 1) {
        ASSERT_EQ(
            backend
                .Admin("POST", "/admin/pay/knobs", {{"route", route}, {"count", count}, {"answer", answer}})
                .status,
            200);
    }
    // Returns at once if the channel still holds an earlier verdict. The limit is longer than the
    // one in Buy because a verification may go through several retries.
    void WaitVerified(StoreChannel& channel) {
        ASSERT_TRUE(Until([&] { return channel.verified.has_value(); }, 30)) << "no verification result";
    }

    // Members are destroyed in reverse order: the channels go first, then the loop, then the back
    // end process, and last the scope whose root directory the back end was started in.
    ZelTest::SdkScope scope;
    QvnTest::BackendProcess backend;
    Engine::Loop loop;
    std::shared_ptr<StoreChannel> gplay, huawei;
    std::string accountId, characterId;
};

TEST_F(PayService, InitRefusalsAndServiceRequests) {
    std::vector<std::pair<C, std::string>> answers;
    auto record = [&](C code, const std::string& m, const std::any&) { answers.emplace_back(code, m); };
    // No channel is registered under this name, so the call is refused, yet the client and
    // character ids are stored all the same.
    SDKPayV3::Init("client-1", std::string("xiaomi"), "char-1", record, {});
    EXPECT_EQ(SDKPayV3::SharedManager().ClientID, "client-1");
    EXPECT_EQ(SDKPayV3::SharedManager().CharacterID, "char-1");
    SDKPayV3::Init("c", std::nullopt, "x", record, {});
    SDKPayV3::Init("c", std::string("gplay"), "x", record, {});
    SDKPayV3::Init("c", std::string("gplay"), "x", record, {});  // within 200 ms
    ASSERT_TRUE(Until([&] { return answers.size() == 4; }, 10));
    EXPECT_EQ(answers[0],
              std::pair(C::PAY_CP_CHANNEL_NOT_EXIST, std::string("Provider :xiaomi not support!")));
    EXPECT_EQ(answers[1], std::pair(C::PAY_CP_CHANNEL_NOT_EXIST, std::string("Provider : not support!")));
    // This is the answer to the fourth call. It overtakes the third call's success, which the
    // channel puts on the main-thread queue, so the answers are not in the order of the calls.
    EXPECT_EQ(answers[2], std::pair(C::IAS_IN_PROGRESS, std::string("current api request is in progress")));
    EXPECT_EQ(answers[3], std::pair(C::IAS_SUCCESS, std::string("store ready")));
    EXPECT_EQ(gplay->calls, std::vector<std::string>{"Init"}) << "a refused call never reaches the channel";

    // Without a character token nothing is sent; with one the service answers over HTTPS.
    std::optional<std::tuple<bool, std::string, std::optional<std::string>>> info;
    SDKPayV3::GetServerInfo([&](bool ok, const std::string& m, const auto& d) { info.emplace(ok, m, d); });
    // No frames are stepped before this check: the refusal has to arrive inside the call itself.
    ASSERT_TRUE(info);
    EXPECT_EQ(*info, std::make_tuple(
                         false, std::string("error : Authorization GlobalUtil.sCharacterJwtToken is null! "),
                         std::optional<std::string>()));
    EXPECT_TRUE(backend.RequestLog("/zel/pay2/info").empty());
    SignInCharacter();
    // The two requests share the same callback shape and differ in path. Each log must hold
    // exactly one entry, which for /info also confirms that the refused call above sent nothing.
    for (const char* path : {"/info", "/status"}) {
        info.reset();
        auto cb = [&](bool ok, const std::string& m, const auto& d) { info.emplace(ok, m, d); };
        std::string(path) == "/info" ? SDKPayV3::GetServerInfo(cb) : SDKPayV3::GetServerStatus(cb);
        ASSERT_TRUE(Until([&] { return info.has_value(); }, 10));
        EXPECT_TRUE(std::get<0>(*info)) << std::get<1>(*info);
        const auto logged = backend.RequestLog(std::string("/zel/pay2") + path);
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_TRUE(logged[0]["tls"].get<bool>());
    }
}

TEST_F(PayService, NewerCatalogueJoinsTheStoresAnswerInItsOrder) {
    SignInCharacter();
    std::optional<std::tuple<C, std::string, std::optional<Zel::ObjectList>>> got;
    SDKPayV3::GetAllProductList(
        std::string("gplay"),
        [&](C code, const std::string& m, const auto& list) { got.emplace(code, m, list); }, "",
        std::string("ext"), std::string("DE"));
    ASSERT_TRUE(Until([&] { return got.has_value(); }, 20));
    ASSERT_EQ(std::get<0>(*got), C::IAS_SUCCESS) << std::get<1>(*got);
    const auto& list = *std::get<2>(*got);
    // The service offers gem.a, gem.b and gem.c and the store sells gem.c and gem.a. The join
    // keeps the products known to both, in the store's order, so the result is gem.c and then
    // gem.a.
    ASSERT_EQ(list.size(), 2u) << "gem.b is not sold by the store";
    const Json first = Json::parse(Qvn::TMiniJSON::Serialize(list[0]));
    const Json second = Json::parse(Qvn::TMiniJSON::Serialize(list[1]));
    EXPECT_EQ(first["cp_product"], "gem.c") << "the store's order";
    EXPECT_EQ(first["formatted_price"], "$4.99");
    EXPECT_EQ(second["cp_product"], "gem.a");
    EXPECT_EQ(second["discount_price"], "$0.49");
    EXPECT_EQ(second["price_country"], "USD");
    const auto logged = backend.RequestLog("/zel/pay2/buylist");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(Field(logged[0], "provider"), "gplay");
    // The field is named user_id but carries the character id, not the account id.
    EXPECT_EQ(Field(logged[0], "user_id"), characterId);
    EXPECT_EQ(Field(logged[0], "country_code"), "DE");
    // Game id and game version from SetUp, joined by a colon.
    EXPECT_EQ(Field(logged[0], "client_id"), "demo:1.0");

    // A product group leaves the provider out.
    got.reset();
    // The first catalogue request may be less than 200 ms old, so the repeat would otherwise be
    // refused as still in progress.
    Zel::Utils::GlobalUtil::ClearApiInvokedTimesForTests();
    SDKPayV3::GetAllProductList(
        std::string("gplay"), [&](C code, const std::string& m, const auto& l) { got.emplace(code, m, l); },
        std::string("group-1"), {}, std::string());
    ASSERT_TRUE(Until([&] { return got.has_value(); }, 20));
    // The field is still sent, with an empty value; an absent one would read "(missing)" here.
    EXPECT_EQ(Field(backend.RequestLog("/zel/pay2/buylist").back(), "provider"), "");
    EXPECT_EQ(Field(backend.RequestLog("/zel/pay2/buylist").back(), "goods_group_name"), "group-1");
}

TEST_F(PayService, OlderCatalogueAnswersAndRefusals) {
    SignInCharacter();
    struct Case {
        const char* what;
        Json buyList;
        C code;
        std::string messageStart;
        size_t listed;
    };
    // The start of each message is compared byte for byte. The text for "no usable cp_product"
    // ends in a full-width colon, while the otherwise similar text of the row above it ends in an
    // ASCII one, so retyping either would break its row.
    const Case cases[] = {
        {"joined in the store's order, the Pay service's price filled in", BuyList(), C::IAS_SUCCESS, "ok",
         2},
        {"no buy_list member", Json{{"other", 1}}, C::IAS_ERROR_JSON_ERROR,
         "Exception get ZEL product list is json error! e:", 0},
        {"an empty buy_list", Json{{"buy_list", Json::array()}}, C::IAS_ERROR_JSON_ERROR,
         "Get ZEL product list is empty! msg:OK, characterId:", 0},
        {"no usable cp_product", Json{{"buy_list", {{{"cp_product", ""}}}}}, C::IAS_ERROR_UNKNOWN_ERROR,
         "Get ZEL product list is empty! msg:OK, characterId：", 0},
        {"buy_list not an array", Json{{"buy_list", 5}}, C::IAS_ERROR_JSON_ERROR,
         "Get ZEL product list is json error! msg:", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the list for this one provider, so each row overrides the row before it.
        ASSERT_EQ(
            backend.Admin("POST", "/admin/pay", {{"game", "demo"}, {"buylists", {{"huaweihms", c.buyList}}}})
                .status,
            200);
        Zel::Utils::GlobalUtil::ClearApiInvokedTimesForTests();
        std::optional<std::tuple<C, std::string, std::optional<Zel::ObjectList>>> got;
        SDKPayV3::GetAllProductList(
            std::string("huaweihms"),
            [&](C code, const std::string& m, const auto& l) { got.emplace(code, m, l); }, "", {},
            std::string());
        ASSERT_TRUE(Until([&] { return got.has_value(); }, 20));
        EXPECT_EQ(std::get<0>(*got), c.code);
        EXPECT_TRUE(std::get<1>(*got).starts_with(c.messageStart)) << std::get<1>(*got);
        // A refusal hands over no list at all, which is not the same as an empty list.
        EXPECT_EQ(std::get<2>(*got).has_value(), c.code == C::IAS_SUCCESS);
        if (c.code != C::IAS_SUCCESS) continue;
        const auto& list = *std::get<2>(*got);
        ASSERT_EQ(list.size(), c.listed);
        // Index 1 is gem.a because the store lists gem.c first. Its entry in the service's list
        // has an empty formatted_price and a bare "0.99", so the "$0.99" must have come from the
        // store.
        const Json a = Json::parse(Qvn::TMiniJSON::Serialize(list[1]));
        EXPECT_EQ(a["cp_product"], "gem.a");
        EXPECT_EQ(a["formatted_price"], "$0.99") << "the store's price";
    }
    // The web payment takes the whole buy list as it is and keeps it as its price list.
    Zel::Utils::GlobalUtil::ClearApiInvokedTimesForTests();
    ASSERT_EQ(
        backend.Admin("POST", "/admin/pay", {{"game", "demo"}, {"buylists", {{"aggregate", BuyList()}}}})
            .status,
        200);
    // The outer optional says whether the callback has run, the inner one whether it brought a
    // list.
    std::optional<std::optional<Zel::ObjectList>> web;
    SDKPayV3::GetAllProductList(std::string("aggregate"),
                                [&](C, const std::string&, const auto& l) { web = l; }, "", {});
    ASSERT_TRUE(Until([&] { return web.has_value(); }, 20));
    ASSERT_TRUE(*web);
    // All three entries of buy_list stay, gem.b among them, because no store filters them. The
    // entry in subscription_buy_list is not counted.
    EXPECT_EQ((*web)->size(), 3u);
    EXPECT_EQ(Zel::AggregatePay::productList().size(), 3u);
    // The four broken lists are refused before the store is queried, and the web payment does not
    // use the store.
    EXPECT_EQ(DemoPhone::LocalStore::Calls().size(), 1u) << "only the first case asked the store";
}

TEST_F(PayService, PurchaseIsVerifiedAndConsumedOnlyWhenTheServiceHonoursIt) {
    SignInCharacter();
    const BuyItemInfo info = Request("gem.a");
    // Every step logs and keeps batch records; none of them holds the pay token or the receipt.
    Engine::LogCapture console;
    // Logging is switched on so that the search for secrets has something to search; the two
    // checks for expected log lines and the one for the batch record confirm that it was really
    // active.
    Zel::Utils::LogUtil::SetInternalLogEnable(true);
    Zel::UploadLogUtil::Instance().IsEnableBatchLog = true;
    auto [code, message, data] = Buy(info);
    ASSERT_EQ(code, C::IAS_SUCCESS) << message;
    WaitVerified(*gplay);
    Zel::Utils::LogUtil::SetInternalLogEnable(false);
    Zel::UploadLogUtil::Instance().IsEnableBatchLog = false;
    // The channel consumes without asking for an answer, so the store has to finish its pending
    // work before the list of consumed tokens can be read.
    ASSERT_TRUE(DemoPhone::LocalStore::Drain());
    ASSERT_EQ(DemoPhone::LocalStore::Consumed().size(), 1u);
    const std::string purchaseToken = DemoPhone::LocalStore::Consumed()[0];
    EXPECT_TRUE(console.Contains("Posted verify order."));
    EXPECT_TRUE(console.Contains("Handle verify order. isRetry=False provider=gplay"));
    // Joins the values of all stored records into one text. The newline after each value keeps a
    // match from being made up of the end of one value and the start of the next.
    std::string batch;
    for (const auto& record : Zel::UploadLogUtil::Instance().StoredBatchLogs())
        for (const auto& [k, v] : record) batch += v + "\n";
    EXPECT_NE(batch.find("sdk_pay_verify_order"), std::string::npos);
    for (const std::string& secret : {std::string("pay-token-gem.a"), purchaseToken}) {
        EXPECT_FALSE(console.Contains(secret)) << secret;
        EXPECT_EQ(batch.find(secret), std::string::npos) << secret;
    }
    // In these cases 2000 stands for an order that was honoured or is to be finished, 2001 for a
    // refusal and 2008 for retries that ran out.
    EXPECT_EQ(std::get<1>(*gplay->verified), 2000) << std::get<2>(*gplay->verified);
    const Json orders = Orders();
    ASSERT_EQ(orders.size(), 1u);
    const std::string orderId = orders[0]["order_id"];
    EXPECT_EQ(orders[0]["status"], "honoured");
    EXPECT_EQ(orders[0]["honour_route"], "/order/honour/ext");
    // Empty because SetUp removed the payment configuration; the web payment case sets one and
    // sees its environment in this field.
    EXPECT_EQ(orders[0]["fields"]["env"], "");
    EXPECT_EQ(orders[0]["fields"]["pay_token"].get<std::string>().rfind("sha256:", 0), 0u)
        << "kept as a digest";
    // The back end's own request log keeps the pay token as a digest.
    for (const char* route : {"/clientorder/create", "/order/honour/ext"}) {
        const auto logged = backend.RequestLog(route);
        ASSERT_FALSE(logged.empty()) << route;
        EXPECT_EQ(Field(logged.back(), "pay_token").rfind("sha256:", 0), 0u) << route;
    }
    // Compares the whole list, so the order counts as well: the purchase is confirmed first and
    // consumed after that, and all three calls carry the same order id.
    EXPECT_EQ(gplay->calls,
              (std::vector<std::string>{"Buy:gem.a:" + orderId, "VerifySuccess:gem.a:" + orderId,
                                        "Consume:gem.a:" + orderId}));
    // The local entry was stored open before the channel paid.
    const auto entry = SDKPayV3::GetOrderInfoFromList(orderId);
    ASSERT_TRUE(entry);
    // Still open although the order was honoured and consumed: a successful verification does not
    // close the local entry. That is why the second purchase below begins with a cancel.
    EXPECT_EQ(Zel::PayReports::Member(&*entry, "ORDER_CANCEL"), "0");
    EXPECT_EQ(Zel::PayReports::Member(&*entry, "PayToken"), "pay-token-gem.a");
    // The state report: paid, no purchase list.
    ASSERT_TRUE(Until([&] { return !backend.RequestLog("/order/payment/state/upload").empty(); }, 10));
    const auto report = backend.RequestLog("/order/payment/state/upload")[0];
    EXPECT_EQ(Field(report, "pay_status"), "1");
    EXPECT_EQ(Field(report, "client_order_id"), orderId);
    EXPECT_EQ(Field(report, "none_pay_result"), "True");

    // A second purchase first cancels the open entry; the service keeps the honoured order.
    std::tie(code, message, data) = Buy(Request("gem.c"));
    ASSERT_EQ(code, C::IAS_SUCCESS) << message;
    gplay->verified.reset();
    WaitVerified(*gplay);
    const Json after = Orders();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0]["status"], "honoured");
    // The service notes the reason of the cancel but does not take the honoured status back. The
    // local entry is closed all the same, as the next check shows.
    EXPECT_EQ(after[0]["cancel_reason"],
              "Prevent the inability to create a new order and cancel the current order.");
    EXPECT_EQ(EntryFlag(orderId), "1");
}

TEST_F(PayService, VerificationFollowsTheServicesAnswer) {
    SignInCharacter();
    // One purchase per row. The channel member lists the names of the calls expected after the
    // purchase, and the two counts are requests added by this row alone.
    struct Case {
        const char* what;
        std::optional<Json> answer;  // a pay knob on the honour route; nothing = the real service
        bool tamper;
        int code;
        std::vector<std::string> channel;  // after "Buy"
        size_t honourRequests;
        size_t exceptionUploads;
    };
    // Two rows show that the error code alone does not decide the outcome. With need_remove_order
    // set, code 7 still confirms and consumes the purchase. Code 5017 counts as a success that is
    // confirmed but not consumed, and it sends one exception report.
    const Case cases[] = {
        {"a receipt that does not verify", std::nullopt, true, 2001, {}, 1, 0},
        {"not honoured but to be removed",
         Json{{"error_code", "7"}, {"need_remove_order", "1"}},
         false,
         2000,
         {"VerifySuccess", "Consume"},
         1,
         0},
        {"honoured with an exception to report",
         Json{{"error_code", "5017"}},
         false,
         2000,
         {"VerifySuccess"},
         1,
         1},
        {"refused", Json{{"error_code", "3"}}, false, 2001, {}, 1, 0},
    };
    // The back end's request log grows over the whole case, so each row is measured as the
    // difference from the totals kept here.
    size_t honourBefore = 0, exceptionsBefore = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.answer) Knob("/order/honour/ext", *c.answer);
        // The order matters: the answer is scripted and the channel's record emptied before the
        // purchase, since verification starts on its own as soon as the store has paid.
        gplay->calls.clear();
        gplay->verified.reset();
        gplay->tamper = c.tamper;
        auto [code, message, data] = Buy(Request("gem.a"));
        ASSERT_EQ(code, C::IAS_SUCCESS) << message;
        WaitVerified(*gplay);
        EXPECT_EQ(std::get<1>(*gplay->verified), c.code) << std::get<2>(*gplay->verified);
        std::vector<std::string> kinds;
        // Starts at 1 to pass over the purchase entry, then keeps the text before the first colon:
        // "Consume:gem.a:" with its order id becomes "Consume".
        for (size_t i = 1; i < gplay->calls.size(); ++i)
            kinds.push_back(gplay->calls[i].substr(0, gplay->calls[i].find(':')));
        EXPECT_EQ(kinds, c.channel);
        const size_t honour = backend.RequestLog("/order/honour/ext").size();
        EXPECT_EQ(honour - honourBefore, c.honourRequests);
        // The exception report is a request of its own and may still be under way when the verdict
        // reaches the channel, so its arrival is waited for.
        ASSERT_TRUE(Until(
            [&] {
                return backend.RequestLog("/order/exception/upload").size() - exceptionsBefore ==
                       c.exceptionUploads;
            },
            10));
        honourBefore = honour;
        exceptionsBefore = backend.RequestLog("/order/exception/upload").size();
        if (c.tamper) {
            EXPECT_EQ(Orders().back()["status"], "created") << "nothing delivered for a bad receipt";
        }
    }
}

TEST_F(PayService, TryAgainAnswersRetryTenRequestsAtMost) {
    SignInCharacter();
    // The answer stays in place for each attempt, so the limit must come from the SDK and not from
    // the service giving in.
    Knob("/order/honour/ext", {{"error_code", "5004"}}, -1);
    auto [code, message, data] = Buy(Request("gem.a"));
    ASSERT_EQ(code, C::IAS_SUCCESS) << message;
    WaitVerified(*gplay);
    // These names refer into the tuple held by the channel, so verified must not be reset while
    // they are in use.
    const auto& [ok, verifyCode, verifyMessage, verifyData] = *gplay->verified;
    EXPECT_FALSE(ok);
    EXPECT_EQ(verifyCode, 2008);
    EXPECT_TRUE(verifyMessage.starts_with("Retry count maxed. isRetry=True verifyOrderRetryCount=10 data={"))
        << verifyMessage;
    // Ten is the total with the first attempt included, not ten retries after it.
    EXPECT_EQ(backend.RequestLog("/order/honour/ext").size(), 10u);
    EXPECT_EQ(gplay->calls.size(), 1u) << "no channel call without an honoured answer";
}

TEST_F(PayService, GooglePurchaseWithoutPayTokenIsHonouredByOrderId) {
    SignInCharacter();
    BuyItemInfo info = Request("gem.c");
    // The missing token alone moves the verification to the route without a pay token; product,
    // provider and store purchase are as usual.
    info.PayToken = std::nullopt;
    auto [code, message, data] = Buy(info);
    ASSERT_EQ(code, C::IAS_SUCCESS) << message;
    WaitVerified(*gplay);
    EXPECT_EQ(std::get<1>(*gplay->verified), 2000) << std::get<2>(*gplay->verified);
    EXPECT_TRUE(std::get<2>(*gplay->verified).starts_with("Honour ext with order id.errorMsg="));
    EXPECT_NE(std::get<3>(*gplay->verified).find("\"need_remove_order\":\"true\""), std::string::npos)
        << "the answer text as data";
    EXPECT_EQ(Orders()[0]["honour_route"], "/order/honour/ext/without/paytoken");
    const auto logged = backend.RequestLog("/order/honour/ext/without/paytoken");
    ASSERT_EQ(logged.size(), 1u);
    // Here the text begins with the iap_data pair, whereas CreatePayload puts the order_id pair
    // first.
    EXPECT_TRUE(Field(logged[0], "iap_info").starts_with("iap_data={"));
    EXPECT_TRUE(backend.RequestLog("/order/honour/ext").empty());
    // Consume only: this path does not call VerifySuccess.
    ASSERT_EQ(gplay->calls.size(), 2u);
    EXPECT_TRUE(gplay->calls[1].starts_with("Consume:"));
}

TEST_F(PayService, LocalOrderCheckCancelsOneOpenOrderPerPurchase) {
    SignInCharacter();
    // Two open orders, the way a missing channel leaves them.
    for (int i = 0; i < 2; ++i) {
        // The order is created at the service and stored locally before the channel is looked up,
        // so a provider without a channel leaves an open order behind. The second round cancels
        // the order of the first and leaves its own open.
        auto [code, message, data] = Buy(Request("gem.a", "xiaomi"));
        EXPECT_EQ(code, C::PAY_CP_CHANNEL_NOT_EXIST);
        EXPECT_EQ(message, "xiaomi channel not exist! ");
    }
    Json orders = Orders();
    ASSERT_EQ(orders.size(), 2u);
    EXPECT_EQ(orders[0]["status"], "cancelled") << "the second purchase cancelled the first";
    EXPECT_EQ(orders[1]["status"], "created");
    EXPECT_TRUE(backend.RequestLog("/order/payment/state/upload").empty()) << "nothing reported for xiaomi";

    // A cancel that fails at every endpoint stops the purchase; the entry stays open and the
    // next purchase cancels it again.
    ASSERT_GE(backend.AddKnob({{"path", "/zel/pay2/cancel/clientorder"}, {"status", 503}, {"count", 3}}), 0);
    auto [code, message, data] = Buy(Request("gem.a"));
    EXPECT_EQ(code, C::IAS_ERROR_CREATE_ORDER_FAILURE);
    EXPECT_TRUE(
        message.starts_with("Cancel order failure, can not create new order. msg=fail cancel order.msg="))
        << message;
    EXPECT_EQ(Orders().size(), 2u) << "no order created";
    EXPECT_EQ(EntryFlag(orders[1]["order_id"].get<std::string>()), "0");
    // The verification this purchase starts is not waited for; the weak pointer in the channel
    // covers an answer that comes after the case has ended.
    std::tie(code, message, data) = Buy(Request("gem.a"));
    EXPECT_EQ(code, C::IAS_SUCCESS) << message;
    // The two earlier orders plus this one; the stopped purchase added none.
    EXPECT_EQ(Orders().size(), 3u);
}

TEST_F(PayService, CheckInProgressAndRefusedCreation) {
    SignInCharacter();
    // A purchase while a check waits for its cancel answer.
    auto [code, message, data] = Buy(Request("gem.a", "xiaomi"));
    ASSERT_EQ(code, C::PAY_CP_CHANNEL_NOT_EXIST);
    std::optional<std::pair<C, std::string>> first;
    const BuyItemInfo a = Request("gem.a"), c = Request("gem.c", "huaweihms");
    // Called directly because the fixture's Buy would wait for the answer and the lock would be
    // free again. Both requests are named variables since the SDK is given their addresses.
    SDKPayV3::BuyItem(
        &a, [&](C cd, const std::string& m, const std::any&) { first.emplace(cd, m); }, "", "");
    EXPECT_TRUE(SDKPayV3::CheckLockFlag());
    // Buy clears the 200 ms window first, so the refusal must come from the lock. Another product
    // and another provider are used to show that the lock holds across both.
    std::tie(code, message, data) = Buy(c);
    EXPECT_EQ(code, C::IAS_ERROR_CREATE_ORDER_FAILURE);
    EXPECT_EQ(message,
              "Cancel order failure, can not create new order. msg=There is an unprocessed payment process, "
              "try again later.");
    ASSERT_TRUE(Until([&] { return first.has_value(); }, 20));
    EXPECT_FALSE(SDKPayV3::CheckLockFlag());

    // "already has unpaid": the unpaid orders are listed and cancelled, the game hears -1. A
    // web payment's order has no local entry, so only the service still knows it.
    std::tie(code, message, data) = Buy(Request("gem.c", "aggregate"));
    ASSERT_EQ(code, C::IAS_SUCCESS) << message;
    // For a web payment the data is the order id itself. It is copied because the next purchase
    // overwrites data.
    const std::string webOrder = data;
    Knob("/clientorder/create", {{"error_code", 5009}, {"error_msg", "account already has unpaid order"}});
    std::tie(code, message, data) = Buy(Request("gem.c", "aggregate"));
    EXPECT_EQ(code, C::IAS_ERROR_UNKNOWN_ERROR);
    EXPECT_EQ(message, "Create order failed, try again later, message: account already has unpaid order");
    // The game already has its answer by now, while the listing and the cancel of the unpaid order
    // go on behind it, so the service is asked in each frame until the status changes.
    ASSERT_TRUE(Until(
        [&] {
            for (const auto& o : Orders())
                if (o["order_id"] == webOrder) return o["status"] == "cancelled";
            return false;
        },
        10))
        << Orders().dump();
    // The newest order is still the web order, because the scripted refusal created none.
    EXPECT_EQ(Orders().back()["cancel_reason"], "After queryNotVerifyOrder.");
    const auto unpaid = backend.RequestLog("/unpaid/clientorder");
    ASSERT_EQ(unpaid.size(), 1u);
    EXPECT_EQ(Field(unpaid[0], "provider"), "aggregate");
    EXPECT_EQ(Field(unpaid[0], "account_id"), accountId);
    // A one-character order id is a refusal too.
    Knob("/clientorder/create", {{"order_id", "Z"}});
    // The scripted answer has no error text, so the message ends after its colon.
    std::tie(code, message, data) = Buy(Request("gem.c"));
    EXPECT_EQ(code, C::IAS_ERROR_UNKNOWN_ERROR);
    EXPECT_EQ(message, "Create order failed, try again later, message: ");
}

TEST_F(PayService, CancelledStorePurchaseClosesTheOrder) {
    SignInCharacter();
    DemoPhone::LocalStore::ScriptPurchases({DemoPhone::LocalStore::Outcome::Canceled});
    auto [code, message, data] = Buy(Request("gem.a", "huaweihms"));
    EXPECT_EQ(code, C::IAS_ERROR_PAYMENT_IS_CANCEL);
    // The purchase answer comes before the cancel request is sent, so the order cannot be checked
    // until the cancel has been answered.
    ASSERT_TRUE(Until([&] { return huawei->cancelled.has_value(); }, 20));
    EXPECT_TRUE(*huawei->cancelled);
    const Json orders = Orders();
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0]["status"], "cancelled");
    EXPECT_EQ(orders[0]["cancel_reason"], "user canceled");
    EXPECT_EQ(EntryFlag(orders[0]["order_id"].get<std::string>()), "1");
    EXPECT_TRUE(backend.RequestLog("/order/payment/state/upload").empty())
        << "a Huawei report needs the channel's purchase data";
}

TEST_F(PayService, WebPaymentOpensThePageWithoutALocalEntry) {
    SignInCharacter();
    auto config = std::make_shared<Zel::PayConfig>();
    config->PayEnvironment = "LIVE";
    config->AggregatePaymentFilter = {Zel::AggregatePayment::Xsolla, Zel::AggregatePayment::Adyen};
    config->PaypalSecret = "pp-secret-never-sent";
    Zel::Utils::GlobalUtil::sPayConfig = config;
    // Both return addresses are set, and the LIVE environment chosen above decides which of them
    // the order and the page use.
    ASSERT_FALSE(Zel::PayConfig::SetReturnUrls("https://beta.pay.test", "https://live.pay.test"));
    BuyItemInfo info = Request("gem.c", "aggregate");
    info.UrlScheme = "qvn://back";
    // No catalogue was requested in this case, so the web price list is filled by hand. The page
    // takes its fee from here: gem.c's currency_item gives 4.99, although the request itself says
    // 0.99.
    Zel::AggregatePay::productList() = *Qvn::TMiniJSON::Deserialize(BuyList()["buy_list"].dump()).GetList();
    auto [code, message, data] = Buy(info);
    ASSERT_EQ(code, C::IAS_SUCCESS) << message;
    EXPECT_EQ(message, "create order success");
    const Json orders = Orders();
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(data, orders[0]["order_id"]);
    // Without a local entry, the next purchase finds nothing to cancel for this order.
    EXPECT_EQ(SDKPayV3::GetOrderDict().size(), 0u);
    const Json fields = orders[0]["fields"];
    EXPECT_EQ(fields["payment_filter"], "xsolla,adyen");
    EXPECT_EQ(fields["env"], "LIVE");
    const Json ext = Json::parse(fields["channel_ext_info"].get<std::string>());
    std::string returnUrl = ext["return_url"];
    ASSERT_TRUE(returnUrl.starts_with("https://live.pay.test/")) << returnUrl;
    // The first 22 characters are the live address with its slash; the rest is Base64 with its
    // padding removed, which has to be put back to a multiple of four before decoding. The 39
    // bytes expected here encode to 52 characters and need none, but a URL scheme of another
    // length may.
    std::string encoded = returnUrl.substr(22);
    EXPECT_EQ(encoded.find('='), std::string::npos);
    while (encoded.size() % 4) encoded += '=';
    const auto decoded = Engine::Base64::Decode(encoded);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), R"({"lang":"en","url_scheme":"qvn://back"})");
    EXPECT_EQ(ext["country_code"], "DE");
    ASSERT_TRUE(Until([] { return !Engine::Browser::SystemBrowser::Opened().empty(); }, 10));
    const std::string page = Engine::Browser::SystemBrowser::Opened()[0];
    EXPECT_TRUE(page.starts_with("https://live.pay.test/?type=aggregate&lang=en&country_code=DE&pay_token="));
    EXPECT_NE(page.find("&order_id=" + data + "&fee=4.99&"), std::string::npos)
        << "the web price list's price";
    EXPECT_NE(page.find("&jwt=" + Zel::Utils::GlobalUtil::sCharacterJwtToken.Get() + "&"), std::string::npos);
    for (const auto& logged : backend.RequestLog("/zel/pay2"))
        EXPECT_EQ(logged.dump().find("pp-secret-never-sent"), std::string::npos);
}

TEST_F(PayService, StateReportsByPlatform) {
    SignInCharacter();
    using Records = std::vector<Qvn::InsertionOrderedMap<std::string, std::string>>;
    // Builds one store purchase the way a list of purchases carries it. The store's order number
    // lies inside iap_data, which is JSON text and not a nested object.
    const auto record = [](const char* orderId, const char* storeOrder) {
        Qvn::InsertionOrderedMap<std::string, std::string> r;
        r.InsertOrAssign("order_id", orderId);
        r.InsertOrAssign("iap_data", Json{{"orderId", storeOrder}}.dump());
        return r;
    };
    // Each member of reports is one expected request with the fields to check in it. An empty list
    // means that no request may be sent.
    struct Case {
        const char* what;
        C code;
        std::string platform, orderId;
        std::any data;
        std::vector<std::vector<std::pair<std::string, std::string>>> reports;
    };
    // The status is 1 for a success, 2 for a cancelled payment and 0 for the missing channel.
    // Where the store's order number is found depends on the platform: in_app_purchase_data for
    // huaweihms, each record's iap_data for gplay and transaction_id for ios. The first row's data
    // is JSON text within JSON, so HW.1 appears after two parses.
    const Case cases[] = {
        {"huawei cancelled",
         C::IAS_ERROR_PAYMENT_IS_CANCEL,
         "huaweihms",
         "ZO1",
         std::string(R"({"in_app_purchase_data":"{\"orderId\":\"HW.1\"}"})"),
         {{{"pay_status", "2"}, {"client_order_id", "ZO1"}, {"channel_order_id", "HW.1"}}}},
        {"a missing channel's code",
         C::PAY_CP_CHANNEL_NOT_EXIST,
         "huaweihms",
         "ZO2",
         std::string("{}"),
         {{{"pay_status", "0"}, {"channel_order_id", ""}}}},
        {"gplay without purchases",
         C::IAS_SUCCESS,
         "gplay",
         "ZO3",
         std::string(),
         {{{"pay_status", "1"}, {"channel_order_id", ""}, {"none_pay_result", "True"}}}},
        {"gplay without an order id sends nothing", C::IAS_SUCCESS, "gplay", "", std::string(), {}},
        {"gplay purchases keep the caller's id",
         C::IAS_SUCCESS,
         "gplay",
         "ZO4",
         Records{record("", "GPA.1"), record("", "GPA.2")},
         {{{"client_order_id", "ZO4"}, {"channel_order_id", "GPA.1"}},
          {{"client_order_id", "ZO4"}, {"channel_order_id", "GPA.2"}}}},
        {"ios with a callback time",
         C::IAS_SUCCESS,
         "ios",
         "ZO5",
         std::string(R"({"transaction_id":"T1","callback_time":"1700000000"})"),
         {{{"channel_order_id", "T1"}, {"local_time", "1700000000"}}}},
        {"other providers send nothing", C::IAS_SUCCESS, "weixinh5", "ZO6", std::string("{}"), {}},
        {"huawei without data sends nothing", C::IAS_SUCCESS, "huaweihms", "ZO7", std::any(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reports of earlier rows stay in the log, so this row's own entries start at this index.
        const size_t before = backend.RequestLog("/order/payment/state/upload").size();
        SDKPayV3::SendPayLog(c.code, c.platform, c.orderId, c.data);
        if (c.reports.empty()) {
            // Nothing to wait for: a later request's answer, then a few frames.
            std::optional<bool> marker;
            SDKPayV3::GetServerStatus([&](bool ok, const std::string&, const auto&) { marker = ok; });
            ASSERT_TRUE(Until([&] { return marker.has_value(); }, 10));
            loop.Run(10);
        } else {
            ASSERT_TRUE(Until(
                [&] {
                    return backend.RequestLog("/order/payment/state/upload").size() - before >=
                           c.reports.size();
                },
                10));
        }
        const auto logged = backend.RequestLog("/order/payment/state/upload");
        // The wait above ends as soon as enough reports are there; this check also catches one too
        // many.
        ASSERT_EQ(logged.size() - before, c.reports.size());
        // Several reports are separate requests: they may arrive in either order.
        std::vector<bool> used(c.reports.size(), false);
        // Each expected report claims one logged entry that no other has claimed. If GPA.2 arrives
        // first, the search for GPA.1 passes over it and takes the second entry, and GPA.2 then
        // takes the first. Without the used marks, two expectations could be met by the same
        // request.
        for (const auto& expected : c.reports) {
            bool found = false;
            for (size_t i = 0; i < c.reports.size() && !found; ++i) {
                if (used[i]) continue;
                bool all = true;
                for (const auto& [name, value] : expected)
                    all = all && Field(logged[before + i], name) == value;
                if (all) used[i] = found = true;
            }
            EXPECT_TRUE(found) << "no report with " << expected.front().first << "="
                               << expected.front().second << " and the rest of its fields";
        }
    }
}

// The domestic channel lets the player choose a pay type first; the purchase then runs with
// that type as the provider sent to the Pay service, through the "android" channel.
struct DomesticChannel : StoreChannel {
    using StoreChannel::StoreChannel;
    // Order ids in the order of the calls; an empty one marks the call that asks for the pay type.
    std::vector<std::string> orders;
    // Called twice for one purchase. With an empty order id it plays the choice of a pay type, and
    // with a real id it plays the payment.
    void Buy(const BuyItemInfo& info, const std::string& orderID, BuyItemCallBack callBack,
             const std::any&) override {
        orders.push_back(orderID);
        // Ends the payment as cancelled, so no receipt is needed and no verification starts. The
        // test takes this code as the sign that the second call was reached.
        if (!orderID.empty()) {
            OnMain([callBack] { callBack(C::IAS_ERROR_PAYMENT_IS_CANCEL, "closed", std::string()); });
            return;
        }
        // The player picks AliPay after a moment (past the purchase's 200 ms window).
        DemoPhone::ChannelFakes::ZelSdkScript chosen;
        chosen.ccn = "internal";
        chosen.payExtraInfo = R"({"pay_type":"alipayv2"})";
        DemoPhone::ChannelFakes::InstallZelSdk(chosen);
        // Waits on a thread of its own so that the frames keep running meanwhile. The thread holds
        // a copy of the callback and no pointer to the channel, which may therefore be freed
        // first.
        std::thread([callBack] {
            std::this_thread::sleep_for(std::chrono::milliseconds(260));
            OnMain([callBack] { callBack(C::IAS_SUCCESS, "alipayv2", std::string()); });
        }).detach();
    }
};

TEST_F(PayService, DomesticPayTypeChoiceAndTheMinorsRefusal) {
    SignInCharacter();
    DemoPhone::JavaFakes::InstallPlayer();
    DemoPhone::ChannelFakes::ZelSdkScript internal;
    internal.ccn = "internal";
    DemoPhone::ChannelFakes::InstallZelSdk(internal);
    DemoPhone::ChannelFakes::InstallInternalSDK();
    auto domestic = std::make_shared<DomesticChannel>("android");
    SDKPayV3Proxy::Register(domestic);

    // A minor on a channel that requires certification: the tips, -1 and no request.
    SDKPayV3::SetCertificationSourceForTests([](bool* isAdult) {
        *isAdult = false;
        return true;
    });
    auto [code, message, data] = Buy(Request("gem.a", "android"));
    EXPECT_EQ(code, C::IAS_ERROR_UNKNOWN_ERROR);
    EXPECT_EQ(message, "minors cannot pay");
    EXPECT_EQ(
        Engine::JavaBridge::Find(DemoPhone::ChannelFakes::InternalSdkClass)->CallCount("showMinorsPayTips"),
        1u);
    // The refusal comes before the channel is called and before an order is created, so neither
    // side has seen the purchase.
    EXPECT_TRUE(domestic->orders.empty());
    EXPECT_TRUE(Orders().empty());

    // An adult chooses a pay type; the order goes to the service as an AliPay order and the
    // "android" channel pays it.
    SDKPayV3::SetCertificationSourceForTests([](bool* isAdult) {
        *isAdult = true;
        return true;
    });
    std::tie(code, message, data) = Buy(Request("gem.a", "android"));
    EXPECT_EQ(code, C::IAS_ERROR_PAYMENT_IS_CANCEL) << message;
    ASSERT_EQ(domestic->orders.size(), 2u);
    EXPECT_EQ(domestic->orders[0], "") << "the choice comes first, without an order";
    const Json orders = Orders();
    ASSERT_EQ(orders.size(), 1u);
    // The request named "android" as its provider; the service sees the chosen pay type instead.
    EXPECT_EQ(orders[0]["provider"], "alipayv2");
    EXPECT_EQ(domestic->orders[1], orders[0]["order_id"]);
}

TEST_F(PayService, ChannelExtensionRecordByProvider) {
    DemoPhone::JavaFakes::InstallPlayer();
    DemoPhone::DeviceFakes::Device device;
    device.country = "FR";
    DemoPhone::DeviceFakes::Install(device);
    // The country is kept in this static once it has been found. Emptying it first makes sure that
    // the value checked below was read from the device in this case.
    Zel::Utils::GlobalUtil::ExtraCountryCode.Set("");
    // Creates the record and steps frames until the task is done, since reading the country may
    // need the main thread. The result is text: empty for gplay, JSON for the other providers used
    // here.
    const auto run = [&](const char* provider, std::optional<std::string> country) {
        auto task = SDKPayV3::CreateChannelExtInfo(provider, std::string("qvn://back"), std::move(country));
        EXPECT_TRUE(Until([&] { return task.IsCompleted(); }, 10));
        return task.Result();
    };
    EXPECT_EQ(run("gplay", std::nullopt), "");
    EXPECT_EQ(Json::parse(run("catappult", std::nullopt))["bundle_id"],
              Zel::Utils::CommonUtil::GetBundleId());
    // A blank country asks the device's locale, which answers without a lookup.
    const Json web = Json::parse(run("aggregate", std::string(" ")));
    EXPECT_EQ(web["country_code"], "FR");
    EXPECT_EQ(Zel::Utils::GlobalUtil::ExtraCountryCode.Get(), "FR");
    EXPECT_TRUE(web["return_url"].get<std::string>().starts_with("https://webpay-beta.zelgame.example/"))
        << "no configuration: the beta page";
    std::vector<std::string> keys;
    // The plain Json type sorts its keys by name, so the order in which they were written can be
    // checked just with ordered_json. The account keys are present even though nobody is signed
    // in.
    const auto ordered = nlohmann::ordered_json::parse(run("aggregate", std::string("DE")));
    for (const auto& item : ordered.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"return_url", "country_code", "account_email", "acc_create_at",
                                              "account_phone"}));
    EXPECT_TRUE(backend.RequestLog("/ipinfo").empty());
    // The login facade's signed-in account: its mail, creation time and phone number.
    auto account = std::make_shared<Zel::AuthAccountInfo>();
    account->account_email = "p@zel.test";
    account->acc_create_at = "1700000000";
    // The part up to the colon names the kind of account; what follows it, "+4912345", is expected
    // as the phone number.
    account->account_name = "phone:+4912345";
    Zel::SDKAuth::SetAuthResultInfo(account);
    const Json signedIn = Json::parse(run("aggregate", std::string("DE")));
    // The signed-in account is static, so it is taken back as soon as the record has been built.
    Zel::SDKAuth::SetAuthResultInfo(nullptr);
    EXPECT_EQ(signedIn["account_email"], "p@zel.test");
    EXPECT_EQ(signedIn["acc_create_at"], "1700000000");
    EXPECT_EQ(signedIn["account_phone"], "+4912345");
    EXPECT_EQ(signedIn["country_code"], "DE");
}

}  // namespace
