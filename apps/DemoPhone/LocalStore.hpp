#pragma once
// The device's app store, as a local stand-in with the shape a store library has: a price
// query for product ids, a purchase that hands back a signed receipt, and the consumption of
// a purchase. Answers arrive later on the store's own thread ("LocalStore_0"), never inline.
//
// A receipt is {"iap_data": <purchase JSON text>, "signature": <hex HMAC-SHA256 of that text
// with the store's signing key>}; the purchase JSON holds "orderId" (the store's order id,
// "LS." + a number), "productId", "purchaseToken", "developerPayload" (what the buyer passed,
// the SDK order id) and "purchaseTime" (Unix milliseconds). The back end checks the signature
// with the same key. Tests script each purchase's outcome.
// Any thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace DemoPhone {

struct StoreProduct {
    std::string id;
    std::string formattedPrice;  // the display price, "$0.99"
    std::string currency;        // "USD"
    std::string discountPrice;   // "" when none
};

class LocalStore {
public:
    static constexpr int kOk = 0;
    static constexpr int kUserCanceled = 1;
    static constexpr int kError = 6;
    static constexpr int kItemUnavailable = 4;

    enum class Outcome { Purchased, Canceled, Failed, NoAnswer };

    // Replaces the catalogue and the signing key; clears purchases, outcomes and calls.
    static void Open(std::vector<StoreProduct> products, std::string signingKey);
    // Stops the store thread (answers not yet given are dropped) and forgets everything.
    static void Reset();
    // The outcome of the next purchases, in order; Purchased once the list runs out.
    static void ScriptPurchases(std::vector<Outcome> outcomes);

    using Answer = std::function<void(int code, const std::string& message, const std::string& data)>;
    // kOk with a JSON array of {"product_id","formatted_price","price_country","discount_price"}
    // for the asked ids the store sells, in the store's own catalogue order (a store answers
    // in its order, not the caller's); kError when the store is not open.
    static void QueryProducts(const std::vector<std::string>& ids, Answer answer);
    // kOk with the receipt; kUserCanceled; kError; kItemUnavailable for an id it does not sell.
    static void Purchase(const std::string& productId, const std::string& developerPayload, Answer answer);
    // kOk once for a purchase token the store issued; kError for an unknown or consumed one.
    static void Consume(const std::string& purchaseToken, Answer answer);

    // HMAC-SHA256 of `data` with `key`, lower-case hex (also what the back end computes).
    static std::string Sign(const std::string& key, const std::string& data);
    // Purchase tokens consumed so far, in order.
    static std::vector<std::string> Consumed();
    // The store calls made, as "QueryProducts", "Purchase:<id>", "Consume".
    static std::vector<std::string> Calls();
    // Blocks until the store thread has answered everything queued (at most `timeoutMs`).
    static bool Drain(int timeoutMs = 5000);
};

}  // namespace DemoPhone
