/*
 * Turns purchase data into text that logs and milestone reports can carry, and builds the encoded
 * record used to verify a Google purchase. ParseJson and Member are the shared readers: text that
 * cannot be parsed becomes a null value and an absent member becomes empty text, so callers need
 * no error path. Masked parses a text, lets MaskValue edit the parsed copy in place, then
 * serializes it again.
 */
#include "sdk/channel/PayReports.hpp"

#include <cctype>
#include <cmath>

#include "common/Runtime/Utils/TryDeserialize.hpp"
#include "engine/Text/DateTime.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/SdkClock.hpp"

namespace Zel {

namespace PayReports {
void UploadByGameId(const std::string& action, const std::string& code, const std::string& message,
                    const std::string& platform, const std::string& extension) {
    UploadLogUtil::Instance().UploadCallbackByGameIdWithDefaultSwitchOn(action, code, message, platform,
                                                                        extension);
}

// Refused text and a literal JSON null look the same to the caller.
Object ParseJson(const std::optional<std::string>& text) {
    if (!text || IsBlank(*text)) return Object();
    return Qvn::TryDeserialize(*text).value_or(Object());
}

std::string Member(const ObjectMap* map, const std::string& key) {
    if (!map) return {};
    auto it = map->find(key);
    return it == map->end() ? std::string() : TextForm(it->second).value_or("");
}
}  // namespace PayReports

// Any member whose name says it carries a purchase secret, in any channel's spelling
// ("purchaseToken", "in_app_signature", "inAppPurchaseData", "receipt", "PayToken", ...).
bool PayReports::IsSecretMember(const std::string& name) {
    std::string lower;
    for (char c : name)
        if (c != '_') lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Entries must be lower case without underscores, because the name is reduced to that form
    // first: "in_app_signature" is tested as "inappsignature" and matches "signature".
    static const char* const kParts[] = {"token",   "signature",    "receipt", "payload",
                                         "iapdata", "purchasedata", "iapinfo"};
    for (const char* part : kParts)
        if (lower.find(part) != std::string::npos) return true;
    return false;
}

namespace {
void MaskValue(Object& value, int depth) {
    if (depth > 16) return;
    if (ObjectMap* map = value.GetMap()) {
        for (auto& [key, member] : *map) {
            // A secret member is replaced whole, even when it holds an object or list; a null
            // stays null, so the log still shows that no value came.
            if (PayReports::IsSecretMember(key) && !member.IsNull()) {
                member = Object("***");
            } else {
                MaskValue(member, depth + 1);
            }
        }
    } else if (ObjectList* list = value.GetList()) {
        for (auto& item : *list) MaskValue(item, depth + 1);
    } else if (const std::string* text = value.GetString(); text && text->find('{') != std::string::npos) {
        // The masked object goes back as text, so the member keeps its type though its spacing may
        // change. Text that does not parse to an object is left alone.
        Object inner = PayReports::ParseJson(*text);
        if (inner.GetMap()) {
            MaskValue(inner, depth + 1);
            value = Object(Qvn::TMiniJSON::Serialize(inner));
        }
    }
}
}  // namespace

namespace PayReports {
std::string Masked(const std::optional<std::string>& text) {
    if (!text || text->empty()) return text.value_or("");
    Object parsed = ParseJson(text);
    // For example, "abc" is shown as "(3 characters)".
    if (!parsed.GetMap() && !parsed.GetList()) return "(" + std::to_string(text->size()) + " characters)";
    MaskValue(parsed, 0);
    return Qvn::TMiniJSON::Serialize(parsed);
}

std::string MaskedInfo(const BuyItemInfo& info) {
    // Masking works on a copy; the caller's request keeps its real token.
    BuyItemInfo shown = info;
    if (shown.PayToken && !shown.PayToken->empty()) shown.PayToken = "***";
    return shown.ToString();
}

std::string GooglePlayPayload(const std::string& jsonParam) {
    if (IsBlank(jsonParam)) return "";
    const Object doc = ParseJson(jsonParam);
    // A missing member leaves an empty value but keeps its name, as in "&server_id=&product_id=".
    const auto m = [&](const char* key) { return Member(doc, key); };
    const std::string text = "client_order_id=" + m("order_id") + "&for_user=" + m("account_id") +
                             "&server_id=" + m("server_id") + "&product_id=" + m("product_id") +
                             "&env=&iap_data=" + m("iap_data") + "&signature=" + m("signature");
    return Utils::CommonUtil::EncodeBase64(text, "");
}
}  // namespace PayReports

int64_t PayReports::UnixSecondsNow() {
    // A tick is 100 ns, so 10,000,000 make a second: 15,000,000 ticks past the epoch give 1.5,
    // which rounds to 2.
    const int64_t ticks = Utils::SdkClock::UtcNow().Ticks() - Engine::DateTime::UnixEpochTicks;
    return static_cast<int64_t>(std::llround(static_cast<double>(ticks) / 10'000'000.0));
}

}  // namespace Zel
