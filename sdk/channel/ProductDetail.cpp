/*
 * Gives typed access to store product and offer records that are really dictionaries keyed by the
 * store's member names. Getters and setters go through the base record's GetText, GetLong and Set,
 * so members without an accessor stay in the dictionary untouched. The offer is the one value kept
 * twice, as a dictionary entry and as m_offer, and its getter answers only while the two agree.
 */
#include "sdk/channel/ProductDetail.hpp"

#include "sdk/channel/PayReports.hpp"

namespace Zel {

namespace {
// An absent text becomes a null Object, which keeps it distinct from an empty text.
Object TextValue(const std::optional<std::string>& value) { return value ? Object(*value) : Object(); }
}  // namespace

// Micros are millionths of the currency unit, so a price of 1.99 is held as 1990000; -1 marks an
// unreadable price, while 0 is a real value.
int64_t OneTimePurchaseOfferDetail::GetPriceAmountMicros() const { return GetLong(PRICE_AMOUNT_MICROS, -1); }
void OneTimePurchaseOfferDetail::SetPriceAmountMicros(int64_t micros) {
    Set(PRICE_AMOUNT_MICROS, Object(micros));
}
std::optional<std::string> OneTimePurchaseOfferDetail::GetFormattedPrice() const {
    return GetText(FORMATTED_PRICE);
}
void OneTimePurchaseOfferDetail::SetFormattedPrice(const std::optional<std::string>& value) {
    Set(FORMATTED_PRICE, TextValue(value));
}
std::optional<std::string> OneTimePurchaseOfferDetail::GetPriceCurrencyCode() const {
    return GetText(PRICE_CURRENCY_CODE);
}
void OneTimePurchaseOfferDetail::SetPriceCurrencyCode(const std::optional<std::string>& value) {
    Set(PRICE_CURRENCY_CODE, TextValue(value));
}
std::optional<std::string> OneTimePurchaseOfferDetail::GetOfferIdToken() const {
    return GetText(OFFER_ID_TOKEN);
}
void OneTimePurchaseOfferDetail::SetOfferIdToken(const std::optional<std::string>& value) {
    Set(OFFER_ID_TOKEN, TextValue(value));
}
std::optional<std::string> OneTimePurchaseOfferDetail::GetOfferId() const { return GetText(OFFER_ID); }
void OneTimePurchaseOfferDetail::SetOfferId(const std::optional<std::string>& value) {
    Set(OFFER_ID, TextValue(value));
}

std::optional<ProductDetail> ProductDetail::FromJson(const std::string& text) {
    if (IsBlank(text)) return std::nullopt;
    const Object parsed = PayReports::ParseJson(text);
    const ObjectMap* map = parsed.GetMap();
    // Valid JSON that is not an object, such as a list or a number, is refused here too.
    if (!map) return std::nullopt;
    // The constructor copies the members, so the result outlives the local parsed value. It leaves
    // m_offer empty.
    return ProductDetail(map);
}

std::optional<std::string> ProductDetail::GetProductId(const std::optional<std::string>& def) const {
    return GetText(PRODUCT_ID, def);
}
void ProductDetail::SetProductId(const std::optional<std::string>& value) {
    Set(PRODUCT_ID, TextValue(value));
}
std::optional<std::string> ProductDetail::GetProductType(const std::optional<std::string>& def) const {
    return GetText(PRODUCT_TYPE, def);
}
void ProductDetail::SetProductType(const std::optional<std::string>& value) {
    Set(PRODUCT_TYPE, TextValue(value));
}
std::optional<std::string> ProductDetail::GetDescription(const std::optional<std::string>& def) const {
    return GetText(DESCRIPTION, def);
}
void ProductDetail::SetDescription(const std::optional<std::string>& value) {
    Set(DESCRIPTION, TextValue(value));
}
std::optional<std::string> ProductDetail::GetTitle(const std::optional<std::string>& def) const {
    return GetText(TITLE, def);
}
void ProductDetail::SetTitle(const std::optional<std::string>& value) { Set(TITLE, TextValue(value)); }
std::optional<std::string> ProductDetail::GetName(const std::optional<std::string>& def) const {
    return GetText(NAME, def);
}
void ProductDetail::SetName(const std::optional<std::string>& value) { Set(NAME, TextValue(value)); }

std::optional<OneTimePurchaseOfferDetail> ProductDetail::GetOneTimePurchaseOfferDetail() const {
    if (!m_offer) return std::nullopt;
    auto it = find(ONE_TIME_PURCHASE_OFFER_DETAIL);
    // The entry can be overwritten through the dictionary without m_offer noticing. Comparing the
    // contents keeps a stale offer from being returned after such a change.
    if (it == end() || !(it->second == Object(ObjectMap(*m_offer)))) return std::nullopt;
    return m_offer;
}

void ProductDetail::SetOneTimePurchaseOfferDetail(const std::optional<OneTimePurchaseOfferDetail>& offer) {
    // An absent offer does not clear one stored earlier.
    if (!offer) return;
    m_offer = offer;
    // Both copies must be written together, or the getter's comparison fails. Only the members are
    // stored under the key, as a plain dictionary.
    InsertOrAssign(ONE_TIME_PURCHASE_OFFER_DETAIL, Object(ObjectMap(*offer)));
}

}  // namespace Zel
