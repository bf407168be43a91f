// The back end's check of a store receipt, against the built back end: a receipt the demo's
// store signed honours its order; one changed after signing, or signed with another key, does
// not, and leaves the order unpaid.
#include <gtest/gtest.h>

#include <future>

#include "apps/DemoPhone/LocalStore.hpp"
#include "apps/backend/BackendFixture.hpp"
#include "engine/Text/Hex.hpp"

namespace QvnTest {
namespace {

using DemoPhone::LocalStore;

// Checks how the back end treats store receipts, with the demo's own store as the signer. The
// fixture starts a plain HTTP back end for each test, registers the store key through the admin
// API and signs a character in, since the pay routes want its bearer. A test then creates an
// order, has the store sign a purchase for that order's id and posts the receipt to the honour
// route. The outcome is read twice: as the route's error code and as the order's status in the
// admin list.
constexpr const char* kStoreKey = "receipt-check-key";
constexpr const char* kProduct = "gem";

struct Receipt {
    std::string iapData, signature;
};

// The demo store's receipt of one purchase of kProduct for `order`, signed with `key`.
Receipt Buy(const std::string& key, const std::string& order) {
    // The store works through static calls, so the key given here decides who signs this purchase;
    // the back end keeps the key it got in SetUp.
    LocalStore::Open({{kProduct, "$0.99", "USD", ""}}, key);
    std::promise<std::string> answer;
    LocalStore::Purchase(kProduct, order, [&](int code, const std::string&, const std::string& data) {
        answer.set_value(code == LocalStore::kOk ? data : "");
    });
    auto future = answer.get_future();
    const bool answered = future.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // A failed purchase and one not answered within 5 s both become empty text. With exceptions
    // off that parses to a discarded value, so the caller gets an empty Receipt.
    const auto receipt = nlohmann::json::parse(answered ? future.get() : "", nullptr, false);
    // Runs before the early return, so both ways out reset the store.
    LocalStore::Reset();
    if (!receipt.is_object()) return {};
    return {receipt.value("iap_data", ""), receipt.value("signature", "")};
}

class BackendReceiptTest : public ::testing::Test {
protected:
    void SetUp() override {
        BackendOptions options;
        options.seed = DemoSeed();
        options.tls = false;
        std::string error;
        ASSERT_TRUE(m_backend.Start(m_dir.Path(), options, &error)) << error;
        ASSERT_EQ(m_backend.Admin("POST", "/admin/pay", {{"game", "demo"}, {"store_key", kStoreKey}}).status,
                  200);
        const auto account =
            m_backend.Admin("POST", "/admin/accounts", {{"game", "demo"}, {"user", "facebook:receipts"}})
                .Json();
        ASSERT_TRUE(account.contains("jwt")) << account.dump();
        // Call sends m_jwt, so the account's token must be in place for the authorisation below,
        // whose answer then replaces it.
        m_jwt = account["jwt"];
        m_accountId = std::to_string(account["account_id"].get<int64_t>());
        // Pay routes take the character's bearer.
        const auto character =
            m_backend.Admin("POST", "/admin/characters", {{"account_id", account["account_id"]}}).Json();
        const auto authorised = Call("/zel/gateway2/authorize/character",
                                     "current_character_id=" + character.value("character_id", "") +
                                         "&need_character_ids=false&scope=all&device_id=d&bundle_id=b");
        ASSERT_TRUE(authorised.contains("jwt")) << authorised.dump();
        m_jwt = authorised["jwt"];
    }

    // Posts a form with the current bearer. Status 200 is expected for refusals too: they show in
    // the body's error_code.
    nlohmann::json Call(const std::string& path, const std::string& form) {
        const auto result = HttpCall(
            "POST",
            m_backend.HttpUrl() + path + "?client_id=demo:1&zelReqId=0f8fad5b-d9cb-469f-a165-70867728950e",
            "client_id=demo:1&" + form,
            {"Content-Type: application/x-www-form-urlencoded", "Authorization: Bearer " + m_jwt, "udid: u",
             "Bundle-Id: b", "Device-Id: d", "User-Agent: ZELNetwork/4.11 (Android)"});
        EXPECT_EQ(result.status, 200) << path << ": " << result.body;
        return result.Json();
    }

    std::string CreateOrder() {
        const auto answer = Call("/zel/pay2/clientorder/create",
                                 "account_id=" + m_accountId +
                                     "&server_id=s1&provider=gplay&pay_token=pt&product_id=" + kProduct +
                                     "&quantity=1&shop_product_key=k&cp_product=" + kProduct +
                                     "&character_id=c1&ext_info=&env=test&channel_ext_info=&user_ip=127.0.0.1"
                                     "&goods_group_name=g");
        return answer.value("order_id", "");
    }

    std::string Honour(const std::string& order, const Receipt& receipt) {
        // The receipt is a small form inside the form: encoding it whole keeps its own '&' and '='
        // from splitting iap_info into further fields.
        const std::string info = "iap_data=" + receipt.iapData + "&signature=" + receipt.signature;
        return Call("/zel/pay2/order/honour/ext/without/paytoken",
                    "provider=gplay&order_id=" + order +
                        "&iap_info=" + Engine::Hex::PercentEncode(info, Engine::Hex::kBrowserForm))
            .value("error_code", "");
    }

    std::string OrderStatus(const std::string& order) const {
        for (const auto& row :
             m_backend.Admin("GET", "/admin/pay/orders").Json().value("orders", nlohmann::json()))
            if (row.value("order_id", "") == order) return row.value("status", "");
        // An order that is not listed gives "", which equals neither status the test compares
        // with.
        return "";
    }

    // Declared before m_backend so that it is destroyed after it: the process is stopped while its
    // folder still exists.
    TempDir m_dir{"qvn-backend-receipt"};
    BackendProcess m_backend;
    std::string m_jwt, m_accountId;
};

// One order serves all the cases. The refused receipts go first, so the genuine one at the end
// also shows that refusals leave the order payable.
TEST_F(BackendReceiptTest, TheDemoStoresSignatureVerifiesAndAChangedReceiptIsRefused) {
    const std::string order = CreateOrder();
    ASSERT_FALSE(order.empty());
    const Receipt genuine = Buy(kStoreKey, order);
    ASSERT_FALSE(genuine.iapData.empty());
    ASSERT_EQ(genuine.signature.size(), 64u) << "HMAC-SHA256, lower-case hex";

    Receipt otherData = genuine;
    // Turns "gem" into "GEM": the length stays the same and only the signed content differs.
    otherData.iapData.replace(otherData.iapData.find(kProduct), 3, "GEM");
    Receipt otherSignature = genuine;
    // A final '0' becomes '1' and any other digit becomes '0', so the signature always differs yet
    // keeps 64 hex digits.
    otherSignature.signature.back() = otherSignature.signature.back() == '0' ? '1' : '0';
    const struct {
        const char* name;
        Receipt receipt;
    } refused[] = {
        {"the purchase data changed after signing", otherData},
        {"one digit of the signature changed", otherSignature},
        {"signed with another key", Buy("another-key", order)},
        {"no signature", {genuine.iapData, ""}},
        {"no purchase data", {"", genuine.signature}},
    };
    for (const auto& c : refused) EXPECT_EQ(Honour(order, c.receipt), "5001") << c.name;
    EXPECT_EQ(OrderStatus(order), "created") << "a refused receipt pays nothing";

    EXPECT_EQ(Honour(order, genuine), "0") << "the demo store's own receipt";
    EXPECT_EQ(OrderStatus(order), "honoured");
}

}  // namespace
}  // namespace QvnTest
