/*
 * Keeps one process-wide table of payment channels by mode key, and turns a purchase request into
 * the ordered text dictionary that order entries are built from. The four table functions take the
 * same mutex, so they can be called from several threads. Find hands out shared ownership, so a
 * channel in use outlives its removal from the table.
 */
#include "sdk/pay/SDKPayV3Proxy.hpp"

namespace Zel {
namespace {
struct Registry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<SDKPayV3Proxy>> proxies;
};
Registry& Proxies() {
    // Allocated once and never deleted, so the table still exists for calls made while static
    // objects are being destroyed at exit.
    static Registry* registry = new Registry();
    return *registry;
}
}  // namespace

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
    dict.InsertOrAssign("price", text(Info.Price));
    dict.InsertOrAssign("currency", text(Info.Currency));
    dict.InsertOrAssign("productName", text(Info.ProductName));
    return dict;
}

void SDKPayV3Proxy::Register(const std::shared_ptr<SDKPayV3Proxy>& proxy) {
    if (!proxy) return;
    std::lock_guard lock(Proxies().mutex);
    // A second channel with the same mode replaces the first.
    Proxies().proxies[proxy->Mode()] = proxy;
}

void SDKPayV3Proxy::Unregister(const std::string& mode) {
    std::lock_guard lock(Proxies().mutex);
    Proxies().proxies.erase(mode);
}

std::shared_ptr<SDKPayV3Proxy> SDKPayV3Proxy::Find(const std::string& mode) {
    std::lock_guard lock(Proxies().mutex);
    auto it = Proxies().proxies.find(mode);
    return it == Proxies().proxies.end() ? nullptr : it->second;
}

void SDKPayV3Proxy::ClearProxies() {
    std::lock_guard lock(Proxies().mutex);
    Proxies().proxies.clear();
}

}  // namespace Zel
