#pragma once
// The store's product and offer records as the store library writes them, and the answer of
// a catalogue query: shared by the global-channel bridge (the billing library's product
// details) and the payment facade above it.

#include <functional>
#include <optional>
#include <string>

#include "sdk/channel/SDKPayV3Proxy.hpp"
#include "sdk/core/Results/TextForm.hpp"

namespace Zel {

// The one-time offer of a store product: a record over its members as the store wrote them.
// Text getters give the member's text form, absent when it is missing or null; setters of an
// absent value change nothing.
struct OneTimePurchaseOfferDetail {
    static constexpr const char* FORMATTED_PRICE = "formattedPrice";
    static constexpr const char* PRICE_AMOUNT_MICROS = "priceAmountMicros";
    static constexpr const char* PRICE_CURRENCY_CODE = "priceCurrencyCode";
    static constexpr const char* OFFER_ID_TOKEN = "offerIdToken";
    static constexpr const char* OFFER_ID = "offerId";

    ObjectMap Raw;

    OneTimePurchaseOfferDetail() = default;
    explicit OneTimePurchaseOfferDetail(ObjectMap raw) : Raw(std::move(raw)) {}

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

// A store product or purchase as the store library wrote it (a JSON object, kept whole in
// Raw), with accessors for the product's members. Text getters take the default for a
// missing or null member.
struct ProductDetail {
    static constexpr const char* PRODUCT_ID = "productId";
    static constexpr const char* PRODUCT_TYPE = "type";
    static constexpr const char* DESCRIPTION = "description";
    static constexpr const char* TITLE = "title";
    static constexpr const char* NAME = "name";
    static constexpr const char* ONE_TIME_PURCHASE_OFFER_DETAIL = "oneTimePurchaseOfferDetails";

    ObjectMap Raw;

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
    // The offer set through SetOneTimePurchaseOfferDetail; a member parsed from the store's
    // text is a plain dictionary and gives none (read it with OneTimePurchaseOfferDetail(map)).
    std::optional<OneTimePurchaseOfferDetail> GetOneTimePurchaseOfferDetail() const { return m_offer; }
    // Stores the offer (its members also under its key of Raw).
    void SetOneTimePurchaseOfferDetail(const std::optional<OneTimePurchaseOfferDetail>& offer);

private:
    std::optional<OneTimePurchaseOfferDetail> m_offer;
};

// The catalogue's answer: the buy list of the Pay service joined with the store's prices
// (SDKPayV3::GetProductListCallBack).
using ProductListCallBack = std::function<void(SDKPayV3ErrorCode code, const std::string& message,
                                               const std::optional<ObjectList>& buyList)>;

}  // namespace Zel
