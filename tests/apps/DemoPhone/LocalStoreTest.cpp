// The local store stand-in: its answers, on its own thread, for each scripted outcome, the
// receipt's signature and consumption.

#include <gtest/gtest.h>

#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "apps/DemoPhone/LocalStore.hpp"

namespace {

using DemoPhone::LocalStore;

// The starting code of -1 marks an answer that was never filled in. The thread id is taken inside
// the callback, so it names the thread the store answered on.
struct Answer {
    int code = -1;
    std::string message, data;
    std::thread::id thread;
};

// Turns a callback call into a blocking one. The promise sits in a shared_ptr because
// std::function needs a copyable callable and a promise can only be moved; the callback's copy
// also keeps it alive. A second answer to the same call would throw from set_value.
Answer Wait(const std::function<void(LocalStore::Answer)>& call) {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    call([promise](int code, const std::string& m, const std::string& d) {
        promise->set_value({code, m, d, std::this_thread::get_id()});
    });
    EXPECT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    return future.get();
}

struct Store : testing::Test {
    // The fourth field of a product is its discount price, empty for gem; "k1" is the key receipts
    // are signed with.
    void SetUp() override {
        LocalStore::Open({{"gem", "$0.99", "USD", ""}, {"vip", "$4.99", "USD", "$2.99"}}, "k1");
    }
    // The store is reached through static calls, so without this one test's script and call log
    // would carry over into the next.
    void TearDown() override { LocalStore::Reset(); }
};

TEST_F(Store, PricesInTheStoresOrderOnItsThread) {
    // Asked for vip, none, gem, the store lists gem, then vip: the order given to Open, with the
    // unknown id left out and no error.
    const Answer got = Wait([](auto a) { LocalStore::QueryProducts({"vip", "none", "gem"}, a); });
    EXPECT_EQ(got.code, LocalStore::kOk);
    EXPECT_NE(got.thread, std::this_thread::get_id()) << "never inline";
    const auto list = nlohmann::json::parse(got.data);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["product_id"], "gem");
    EXPECT_EQ(list[1]["discount_price"], "$2.99");
    // A closed store still answers, with an error. TearDown resets again, so Reset has to bear a
    // second call.
    LocalStore::Reset();
    EXPECT_EQ(Wait([](auto a) { LocalStore::QueryProducts({"gem"}, a); }).code, LocalStore::kError);
}

TEST_F(Store, PurchaseOutcomesReceiptAndConsumption) {
    // Each purchase takes the next scripted outcome. With both used up, an unknown product is
    // unavailable and gem is paid.
    LocalStore::ScriptPurchases({LocalStore::Outcome::Canceled, LocalStore::Outcome::Failed});
    EXPECT_EQ(Wait([](auto a) { LocalStore::Purchase("gem", "ZO1", a); }).code, LocalStore::kUserCanceled);
    EXPECT_EQ(Wait([](auto a) { LocalStore::Purchase("gem", "ZO1", a); }).code, LocalStore::kError);
    EXPECT_EQ(Wait([](auto a) { LocalStore::Purchase("coins", "ZO1", a); }).code,
              LocalStore::kItemUnavailable);

    const Answer paid = Wait([](auto a) { LocalStore::Purchase("gem", "ZO2", a); });
    ASSERT_EQ(paid.code, LocalStore::kOk);
    // iap_data is a text holding JSON of its own. The signature covers that exact text, so it is
    // checked before parsing; writing the parsed object out again could change the bytes.
    const auto receipt = nlohmann::json::parse(paid.data);
    const std::string iap = receipt["iap_data"];
    EXPECT_EQ(receipt["signature"], LocalStore::Sign("k1", iap));
    EXPECT_NE(receipt["signature"], LocalStore::Sign("k2", iap));
    const auto purchase = nlohmann::json::parse(iap);
    EXPECT_EQ(purchase["developerPayload"], "ZO2");
    EXPECT_EQ(purchase["productId"], "gem");
    EXPECT_TRUE(purchase["orderId"].get<std::string>().starts_with("LS."));
    // HMAC-SHA256 of RFC 4231 test case 2.
    EXPECT_EQ(LocalStore::Sign("Jefe", "what do ya want for nothing?"),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");

    const std::string token = purchase["purchaseToken"];
    EXPECT_EQ(Wait([&](auto a) { LocalStore::Consume(token, a); }).code, LocalStore::kOk);
    EXPECT_EQ(Wait([&](auto a) { LocalStore::Consume(token, a); }).code, LocalStore::kError) << "once only";
    EXPECT_EQ(Wait([](auto a) { LocalStore::Consume("forged", a); }).code, LocalStore::kError);
    EXPECT_EQ(LocalStore::Consumed(), std::vector<std::string>{token});
}

TEST_F(Store, APurchaseThatNeverAnswers) {
    LocalStore::ScriptPurchases({LocalStore::Outcome::NoAnswer});
    bool answered = false;
    // The flag is a plain bool that a callback would set from the store's thread, so it is read
    // only after Drain() has returned.
    LocalStore::Purchase("gem", "ZO3", [&](int, const std::string&, const std::string&) { answered = true; });
    EXPECT_TRUE(LocalStore::Drain());
    EXPECT_FALSE(answered);
    // The call is logged although it got no answer, and it is the only entry, so the log starts
    // empty for each test.
    EXPECT_EQ(LocalStore::Calls(), std::vector<std::string>{"Purchase:gem"});
}

}  // namespace
