#include "sdk/channel/ProductDetail.hpp"

#include "common/Runtime/Utils/TryDeserialize.hpp"
#include "engine/Text/StrictNumber.hpp"
#include "sdk/channel/PayReports.hpp"

namespace Zel {

namespace {
std::optional<std::string> RecordText(const ObjectMap& raw, const char* key,
                                      const std::optional<std::string>& def) {
    auto it = raw.find(key);
    if (it == raw.end() || it->second.IsNull()) return def;
    return TextForm(it->second);
}
void PutText(ObjectMap& raw, const char* key, const std::optional<std::string>& value) {
    if (value) raw.InsertOrAssign(key, Object(*value));
}
}  // namespace

int64_t OneTimePurchaseOfferDetail::GetPriceAmountMicros() const {
    const auto text = RecordText(Raw, PRICE_AMOUNT_MICROS, std::nullopt);
    if (!text) return -1;
    return Engine::ParseStrictInt64(*text).value_or(-1);
}
void OneTimePurchaseOfferDetail::SetPriceAmountMicros(int64_t micros) {
    Raw.InsertOrAssign(PRICE_AMOUNT_MICROS, Object(micros));
}
std::optional<std::string> OneTimePurchaseOfferDetail::GetFormattedPrice() const {
    return RecordText(Raw, FORMATTED_PRICE, std::nullopt);
}
void OneTimePurchaseOfferDetail::SetFormattedPrice(const std::optional<std::string>& value) {
    PutText(Raw, FORMATTED_PRICE, value);
}
std::optional<std::string> OneTimePurchaseOfferDetail::GetPriceCurrencyCode() const {
    return RecordText(Raw, PRICE_CURRENCY_CODE, std::nullopt);
}
void OneTimePurchaseOfferDetail::SetPriceCurrencyCode(const std::optional<std::string>& value) {
    PutText(Raw, PRICE_CURRENCY_CODE, value);
}
std::optional<std::string> OneTimePurchaseOfferDetail::GetOfferIdToken() const {
    return RecordText(Raw, OFFER_ID_TOKEN, std::nullopt);
}
void OneTimePurchaseOfferDetail::SetOfferIdToken(const std::optional<std::string>& value) {
    PutText(Raw, OFFER_ID_TOKEN, value);
}
std::optional<std::string> OneTimePurchaseOfferDetail::GetOfferId() const {
    return RecordText(Raw, OFFER_ID, std::nullopt);
}
void OneTimePurchaseOfferDetail::SetOfferId(const std::optional<std::string>& value) {
    PutText(Raw, OFFER_ID, value);
}

std::optional<ProductDetail> ProductDetail::FromJson(const std::string& text) {
    if (IsBlank(text)) return std::nullopt;
    Object parsed = PayReports::ParseJson(text);
    const ObjectMap* map = parsed.GetMap();
    if (!map) return std::nullopt;
    ProductDetail detail;
    detail.Raw = *map;
    return detail;
}

std::optional<std::string> ProductDetail::GetProductId(const std::optional<std::string>& def) const {
    return RecordText(Raw, PRODUCT_ID, def);
}
void ProductDetail::SetProductId(const std::optional<std::string>& value) { PutText(Raw, PRODUCT_ID, value); }
std::optional<std::string> ProductDetail::GetProductType(const std::optional<std::string>& def) const {
    return RecordText(Raw, PRODUCT_TYPE, def);
}
void ProductDetail::SetProductType(const std::optional<std::string>& value) {
    PutText(Raw, PRODUCT_TYPE, value);
}
std::optional<std::string> ProductDetail::GetDescription(const std::optional<std::string>& def) const {
    return RecordText(Raw, DESCRIPTION, def);
}
void ProductDetail::SetDescription(const std::optional<std::string>& value) {
    PutText(Raw, DESCRIPTION, value);
}
std::optional<std::string> ProductDetail::GetTitle(const std::optional<std::string>& def) const {
    return RecordText(Raw, TITLE, def);
}
void ProductDetail::SetTitle(const std::optional<std::string>& value) { PutText(Raw, TITLE, value); }
std::optional<std::string> ProductDetail::GetName(const std::optional<std::string>& def) const {
    return RecordText(Raw, NAME, def);
}
void ProductDetail::SetName(const std::optional<std::string>& value) { PutText(Raw, NAME, value); }
void ProductDetail::SetOneTimePurchaseOfferDetail(const std::optional<OneTimePurchaseOfferDetail>& offer) {
    if (!offer) return;
    m_offer = offer;
    Raw.InsertOrAssign(ONE_TIME_PURCHASE_OFFER_DETAIL, Object(offer->Raw));
}

}  // namespace Zel
