/*
 * Holds the common ground of the payment channels: a registry of proxies by mode, the conversions
 * between purchase requests and dictionaries, and a default catalogue query. A channel registers
 * its proxy once, and callers then fetch it with P by the same mode text. The default ProductList
 * reduces a product list to its ids, hands them to the overload that takes ids, and turns that
 * answer into a list of dictionaries. One mutex guards the registry; the conversions touch only
 * their arguments.
 */
#include "sdk/channel/SDKPayV3Proxy.hpp"

#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "common/Runtime/Utils/TryDeserialize.hpp"
#include "engine/Log.hpp"
#include "sdk/channel/ZelProductList.hpp"
#include "sdk/core/Utils/LogUtil.hpp"

namespace Zel {
namespace {
// Proxies are held by shared ownership. The mutex is not recursive, so code that runs while it is
// held must not come back into the registry.
struct Registry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<SDKPayV3Proxy>> proxies;
};
Registry& Proxies() {
    // Created on first use, so a registration before main finds it ready, and never destroyed, so
    // calls made during program exit still find it alive.
    static Registry* registry = new Registry();
    return *registry;
}

void Log(const std::string& message) {
    if (auto* log = Utils::LogUtil::I()) log->Log(message);
}

// A text member of an object map: its text form, empty text when missing or absent.
std::string Member(const ObjectMap& data, const std::string& key) {
    auto it = data.find(key);
    return it == data.end() ? std::string() : TextForm(it->second).value_or("");
}
}  // namespace

// Names the code for log lines.
std::string CodeName(SDKPayV3ErrorCode code) {
    using C = SDKPayV3ErrorCode;
    switch (code) {
        case C::IAS_ERROR_UNKNOWN_ERROR:
            return "IAS_ERROR_UNKNOWN_ERROR";
        case C::IAS_SUCCESS:
            return "IAS_SUCCESS";
        case C::IAS_ERROR_PAYMENT_IS_PAYING:
            return "IAS_ERROR_PAYMENT_IS_PAYING";
        case C::IAS_ERROR_PAYMENT_IS_CANCEL:
            return "IAS_ERROR_PAYMENT_IS_CANCEL";
        case C::IAS_ERROR_MISSING_PARAMETER:
            return "IAS_ERROR_MISSING_PARAMETER";
        case C::IAS_ERROR_GOOGLE_SDK_ERROR:
            return "IAS_ERROR_GOOGLE_SDK_ERROR";
        case C::IAS_ERROR_APPLE_SDK_ERROR:
            return "IAS_ERROR_APPLE_SDK_ERROR";
        case C::IAS_ERROR_JSON_ERROR:
            return "IAS_ERROR_JSON_ERROR";
        case C::IAS_ERROR_CANCEL_ORDER_FAILURE:
            return "IAS_ERROR_CANCEL_ORDER_FAILURE";
        case C::IAS_ERROR_CREATE_ORDER_FAILURE:
            return "IAS_ERROR_CREATE_ORDER_FAILURE";
        case C::PAY_CP_PRODUCT_NOT_EXIST:
            return "PAY_CP_PRODUCT_NOT_EXIST";
        case C::PAY_CP_CHANNEL_NOT_EXIST:
            return "PAY_CP_CHANNEL_NOT_EXIST";
        case C::IAS_IN_PROGRESS:
            return "IAS_IN_PROGRESS";
        case C::IOS_ORDER_UNCONFIRMED:
            return "IOS_ORDER_UNCONFIRMED";
        case C::IOS_ORDER_NOT_FOUND:
            return "IOS_ORDER_NOT_FOUND";
        case C::GPLAY_ORDER_UNCONFIRMED:
            return "GPLAY_ORDER_UNCONFIRMED";
        case C::GPLAY_ORDER_NOT_FOUND:
            return "GPLAY_ORDER_NOT_FOUND";
        case C::HUAWEIHMS_USER_NOT_LOGIN:
            return "HUAWEIHMS_USER_NOT_LOGIN";
        case C::HUAWEIHMS_AREA_NOT_SUPPORTED:
            return "HUAWEIHMS_AREA_NOT_SUPPORTED";
        case C::NOT_INSTALL_DEPEND_APP:
            return "NOT_INSTALL_DEPEND_APP";
        case C::TIME_OUT:
            return "TIME_OUT";
        case C::GPLAY_STORE_NOT_SUPPORT:
            return "GPLAY_STORE_NOT_SUPPORT";
        case C::IOS_ORDER_NO_TRANSACTION_IDENTIFIER_NO_ORIGINAL_TRANSACTION:
            return "IOS_ORDER_NO_TRANSACTION_IDENTIFIER_NO_ORIGINAL_TRANSACTION";
        case C::IOS_ORDER_NO_TRANSACTION_IDENTIFIER_HAS_ORIGINAL_TRANSACTION:
            return "IOS_ORDER_NO_TRANSACTION_IDENTIFIER_HAS_ORIGINAL_TRANSACTION";
    }
    // Reached when a value matches none of the cases, for instance a number cast to the enum; the
    // log then shows that number. The switch has no default, which lets a compiler warn when a new
    // enumerator is not listed.
    return std::to_string(static_cast<int>(code));
}

// Reads a callback's untyped data as text. The pointer form of any_cast matches the exact stored
// type and gives null instead of throwing, so each form must be listed: a plain int, for example,
// ends as absent.
std::optional<std::string> AnyText(const std::any& data) {
    if (!data.has_value()) return std::nullopt;
    if (const auto* text = std::any_cast<std::string>(&data)) return *text;
    if (const auto* value = std::any_cast<Object>(&data)) return TextForm(*value);
    // An empty optional stays absent here; it does not become empty text.
    if (const auto* optionalText = std::any_cast<std::optional<std::string>>(&data)) return *optionalText;
    if (const auto* c = std::any_cast<const char*>(&data)) return TextForm(*c);
    // Containers become JSON text, which lets a receiver parse them the same way as an answer that
    // was text from the start.
    if (const auto* map = std::any_cast<ObjectMap>(&data)) return Qvn::TMiniJSON::Serialize(Object(*map));
    if (const auto* list = std::any_cast<ObjectList>(&data)) return Qvn::TMiniJSON::Serialize(Object(*list));
    return std::nullopt;
}

// Absent and empty fields print alike. The pay token is written as it is; PayReports::MaskedInfo
// replaces it on a copy before calling this.
std::string BuyItemInfo::ToString() const {
    const auto t = [](const Text& v) { return v.value_or(""); };
    return "ClientID: " + t(ClientID) + ", AccountID: " + t(AccountID) + ", ServerID: " + t(ServerID) +
           ", Provider: " + t(Provider) + ", PayToken: " + t(PayToken) + ", ProductID: " + ProductID +
           ", Quantity: " + t(Quantity) + ", CPProduct: " + t(CPProduct) +
           ", CharacterID: " + t(CharacterID) + ", ExtensionInfo: " + t(ExtensionInfo) +
           ", ShopProductKey: " + t(ShopProductKey) + ", PrepayInfo: " + t(PrepayInfo) +
           ", ProductName: " + t(ProductName) + ", Currency: " + t(Currency) + ", Price: " + t(Price);
}

// Writes fourteen entries in a fixed order, with absent fields as empty text, so the strict reader
// below accepts the result. PrepayInfo has no entry.
Qvn::InsertionOrderedMap<std::string, std::string> BuyItemInfo::DictFromBuyItemInfo(const BuyItemInfo& Info) {
    const auto text = [](const Text& v) { return v.value_or(""); };
    Qvn::InsertionOrderedMap<std::string, std::string> dict;
    dict.InsertOrAssign("ClientID", text(Info.ClientID));
    dict.InsertOrAssign("AccountID", text(Info.AccountID));
    dict.InsertOrAssign("ServerID", text(Info.ServerID));
    dict.InsertOrAssign("Provider", text(Info.Provider));
    dict.InsertOrAssign("PayToken", text(Info.PayToken));
    dict.InsertOrAssign("ProductID", Info.ProductID);
    dict.InsertOrAssign("Quantity", text(Info.Quantity));
    dict.InsertOrAssign("CPProduct", text(Info.CPProduct));
    dict.InsertOrAssign("CharacterID", text(Info.CharacterID));
    dict.InsertOrAssign("ExtensionInfo", text(Info.ExtensionInfo));
    dict.InsertOrAssign("ShopProductKey", text(Info.ShopProductKey));
    // These last three keys start in lower case, unlike those above; both readers accept either
    // spelling.
    dict.InsertOrAssign("price", text(Info.Price));
    dict.InsertOrAssign("currency", text(Info.Currency));
    dict.InsertOrAssign("productName", text(Info.ProductName));
    return dict;
}

namespace {
// The eleven key fields, then price, currency and name, each looked up by `get`.
template <class Get>
BuyItemInfo FillBuyItemInfo(Get&& get) {
    // Price, currency and product name are left to the callers, since their keys come in two
    // spellings. PrepayInfo stays unset.
    BuyItemInfo info;
    info.ClientID = get("ClientID");
    info.AccountID = get("AccountID");
    info.ServerID = get("ServerID");
    info.Provider = get("Provider");
    info.PayToken = get("PayToken");
    info.ProductID = get("ProductID");
    info.Quantity = get("Quantity");
    info.CPProduct = get("CPProduct");
    info.CharacterID = get("CharacterID");
    info.ExtensionInfo = get("ExtensionInfo");
    info.ShopProductKey = get("ShopProductKey");
    return info;
}
}  // namespace

// The lenient reader: a missing member becomes empty text, so the result cannot tell missing from
// empty, and no input is refused.
BuyItemInfo BuyItemInfo::DictToBuyItemInfo(const ObjectMap& Data) {
    BuyItemInfo info = FillBuyItemInfo([&](const char* key) { return Member(Data, key); });
    // Entries of the order list carry these three in lower case.
    const auto either = [&](const char* upper, const char* lower) {
        // The capitalized key wins whenever it is present, even with an empty value. An entry
        // holding only "price" with "0.99" yields Price "0.99".
        return Data.contains(upper) ? Member(Data, upper) : Member(Data, lower);
    };
    info.Price = either("Price", "price");
    info.Currency = either("Currency", "currency");
    info.ProductName = either("ProductName", "productName");
    return info;
}

// The strict reader: a single missing key makes the whole result absent. An empty value still
// counts as present.
std::optional<BuyItemInfo> BuyItemInfo::DictToBuyItemInfo(
    const Qvn::InsertionOrderedMap<std::string, std::string>& Data) {
    bool missing = false;
    const auto strict = [&](const char* key) -> std::string {
        auto it = Data.find(key);
        if (it == Data.end()) {
            // The lookup must return a string to the shared filler, so a miss is only noted here;
            // the filling runs on and the partial result is dropped at the end.
            missing = true;
            return {};
        }
        return it->second;
    };
    BuyItemInfo info = FillBuyItemInfo(strict);
    const auto either = [&](const char* upper, const char* lower) -> std::string {
        return Data.contains(upper) ? strict(upper) : strict(lower);
    };
    info.Price = either("Price", "price");
    info.Currency = either("Currency", "currency");
    info.ProductName = either("ProductName", "productName");
    if (missing) {
        Log("Fail convert dict to buy item info while a member is missing.");
        return std::nullopt;
    }
    return info;
}

// Default catalogue query for a channel that answers by product ids. The callback is captured by
// value, so the answer may arrive after this method has returned.
void SDKPayV3Proxy::ProductList(const ZelProductList* zelProductList, OnSkuDetailsQueryResponse callBack,
                                const std::any& extension) {
    // A null list and a list without in-app products are treated alike.
    const ObjectMap* inApp =
        zelProductList && zelProductList->InAppProductList() ? &*zelProductList->InAppProductList() : nullptr;
    ProductIds ids;
    if (inApp) {
        // Absent ids and an empty id list are different requests to the overload: the first means
        // no in-app dictionary was given, the second that it had no entries. The log shows the
        // same difference, as a blank or a 0.
        ids.emplace();
        for (const auto& [key, value] : *inApp) ids->push_back(key);
    }
    const std::string size = inApp ? std::to_string(inApp->size()) : std::string();
    Log("Default get 3rd product list.count = " + size +
        " idCount = " + (ids ? std::to_string(ids->size()) : ""));
    ProductList(
        ids,
        [callBack](SDKPayV3ErrorCode code, const std::string& message, const std::any& data) {
            Log("Finish default get 3rd product list.code=" + CodeName(code) + " message=" + message);
            std::optional<std::vector<ObjectMap>> list;
            // The list stays absent when the data has no text form or is not a JSON list, while
            // "[]" gives a present but empty list. Items that are not objects are skipped: a list
            // of one object and the number 5 yields one entry.
            if (const auto text = AnyText(data)) {
                const Object parsed = Qvn::TryDeserialize(*text).value_or(Object());
                if (const ObjectList* items = parsed.GetList()) {
                    list.emplace();
                    for (const auto& item : *items)
                        if (const ObjectMap* map = item.GetMap()) list->push_back(*map);
                }
            }
            // Code and message pass through unchanged even when the data could not be read, so the
            // receiver must check the list as well as the code.
            if (callBack) callBack(code, message, list);
        },
        extension);
}

// The first proxy for a mode wins; a second is refused with false and leaves the first in place.
// To replace one, unregister its mode first.
bool SDKPayV3Proxy::Register(const std::shared_ptr<SDKPayV3Proxy>& proxy) {
    if (!proxy) return false;
    std::lock_guard lock(Proxies().mutex);
    // Mode() runs with the lock held, so an implementation must not call the registry from it.
    if (!Proxies().proxies.emplace(proxy->Mode(), proxy).second) {
        Engine::Log::Error("Fail register pay proxy while the provider is registered already.provider=" +
                           proxy->Mode());
        return false;
    }
    return true;
}

// An unknown mode is ignored. Callers that already hold the proxy keep it alive; if the registry
// held the last reference, the destructor runs under the lock and must not use the registry.
void SDKPayV3Proxy::Unregister(const std::string& mode) {
    std::lock_guard lock(Proxies().mutex);
    Proxies().proxies.erase(mode);
}

std::shared_ptr<SDKPayV3Proxy> SDKPayV3Proxy::P(const std::optional<std::string>& mode) {
    if (!mode) return nullptr;
    std::lock_guard lock(Proxies().mutex);
    auto it = Proxies().proxies.find(*mode);
    // The shared pointer is copied before the lock is released, so the proxy stays valid for the
    // caller even if another thread unregisters it at once.
    return it == Proxies().proxies.end() ? nullptr : it->second;
}

void SDKPayV3Proxy::ClearProxiesForTests() {
    std::lock_guard lock(Proxies().mutex);
    // Drops only the registry's references, under the same lock rule as Unregister.
    Proxies().proxies.clear();
}

}  // namespace Zel
