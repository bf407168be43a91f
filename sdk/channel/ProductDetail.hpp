#pragma once
// The store's product and offer records as the store library writes them, and the answer of
// a catalogue query: shared by the global-channel bridge (the billing library's product
// details) and the payment facade above it.

#include <functional>
#include <optional>
#include <string>

#include "sdk/channel/SDKPayV3Proxy.hpp"
#include "sdk/core/Results/DictObject.hpp"

namespace Zel {

// The one-time offer of a store product: a dictionary record of its members. Text getters
// give the member's text form, absent when it is missing or null; setters of an absent value
// change nothing.
class OneTimePurchaseOfferDetail : public DictObject<std::string, Object> {
public:
    static constexpr const char* FORMATTED_PRICE = "formattedPrice";
    static constexpr const char* PRICE_AMOUNT_MICROS = "priceAmountMicros";
    static constexpr const char* PRICE_CURRENCY_CODE = "priceCurrencyCode";
    static constexpr const char* OFFER_ID_TOKEN = "offerIdToken";
    static constexpr const char* OFFER_ID = "offerId";

    OneTimePurchaseOfferDetail() = default;
    // A copy of the object's members; none gives an empty record.
    explicit OneTimePurchaseOfferDetail(const ObjectMap* dict) : DictObject(dict) {}

    // The member's text read as a 64-bit integer; -1 when missing or not a number.
    int64_t GetPriceAmountMicros() const;
    void SetPriceAmountMicros(int64_t micros);
    std::optional<std::string> GetFormattedPrice() const;
    void SetFormattedPrice(const std::optional<std::string>& value);
    std::optional<std::string> GetPriceCurrencyCode() const;
    void SetPriceCurrencyCode(const std::optional<std::string>& value);
    std::optional<std::string> GetOfferIdToken() const;
    void SetOfferIdToken(const std::optional<std::string>& value);
    std::optional<std::string> GetOfferId() const;
    void SetOfferId(const std::optional<std::string>& value);
};

// A store product or purchase as the store library wrote it: a dictionary record of every
// member, with accessors for the product's. Text getters take the default for a missing or
// null member.
class ProductDetail : public DictObject<std::string, Object> {
public:
    static constexpr const char* PRODUCT_ID = "productId";
    static constexpr const char* PRODUCT_TYPE = "type";
    static constexpr const char* DESCRIPTION = "description";
    static constexpr const char* TITLE = "title";
    static constexpr const char* NAME = "name";
    static constexpr const char* ONE_TIME_PURCHASE_OFFER_DETAIL = "oneTimePurchaseOfferDetails";

    ProductDetail() = default;
    // A copy of the object's members; none gives an empty record.
    explicit ProductDetail(const ObjectMap* dict) : DictObject(dict) {}

    // The detail read from a JSON object text; nothing for blank text or no object.
    static std::optional<ProductDetail> FromJson(const std::string& text);

    std::optional<std::string> GetProductId(const std::optional<std::string>& def) const;
    void SetProductId(const std::optional<std::string>& value);
    std::optional<std::string> GetProductType(const std::optional<std::string>& def) const;
    void SetProductType(const std::optional<std::string>& value);
    std::optional<std::string> GetDescription(const std::optional<std::string>& def) const;
    void SetDescription(const std::optional<std::string>& value);
    std::optional<std::string> GetTitle(const std::optional<std::string>& def) const;
    void SetTitle(const std::optional<std::string>& value);
    std::optional<std::string> GetName(const std::optional<std::string>& def) const;
    void SetName(const std::optional<std::string>& value);
    // The offer under its key when it was stored as an offer (and is still the value there);
    // a member parsed from the store's text is a plain dictionary and gives none.
    std::optional<OneTimePurchaseOfferDetail> GetOneTimePurchaseOfferDetail() const;
    void SetOneTimePurchaseOfferDetail(const std::optional<OneTimePurchaseOfferDetail>& offer);

private:
    // The dictionary holds JSON values only; this remembers that the value under the offer's
    // key was stored as an offer record.
    std::optional<OneTimePurchaseOfferDetail> m_offer;
};

// The catalogue's answer: the buy list of the Pay service joined with the store's prices
// (SDKPayV3::GetProductListCallBack).
using ProductListCallBack = std::function<void(SDKPayV3ErrorCode code, const std::string& message,
                                               const std::optional<ObjectList>& buyList)>;

}  // namespace Zel
