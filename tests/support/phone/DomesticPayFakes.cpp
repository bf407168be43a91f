/*
 * Keeps the pay side of the channel library in one mutex-guarded state. Install copies the script
 * in, wipes what earlier calls left and binds the handlers. Java beans hold no data themselves:
 * setters and getters go through maps keyed by the object's id. PayBuyItem turns the recorded
 * order fields into a purchase and, when paid, leaves it open until PayConsume names its data;
 * QueryPurchase reports what is still open. Handlers that answer copy what they need under the
 * lock, release it, then post to the Java thread.
 */
#include "support/phone/DomesticPayFakes.hpp"

#include <algorithm>
#include <mutex>

#include "apps/DemoPhone/ChannelFakes.hpp"
#include "apps/DemoPhone/JavaFakes.hpp"
#include "apps/DemoPhone/LocalStore.hpp"
#include "support/phone/FakeListeners.hpp"

using namespace DemoPhone;
using namespace Engine;

namespace TestPhone::DomesticPayFakes {
namespace {

using Args = std::vector<JavaValue>;

// What a purchase info object answers, getter by getter.
struct Purchase {
    std::string orderId, productId, iapData, iapSign, env, signature, paymentChannel;
};

// The mutex guards all other members and is not recursive, so NewPurchase and the bean getters,
// which lock it themselves, must be called with it released.
struct State {
    std::mutex mutex;
    PayScript script;
    std::string payExtraInfo;
    // Null until setPayListener runs; QueryPurchase then reports nothing, because
    // FakeListeners::Post drops a null listener.
    std::shared_ptr<JavaProxy> standing;
    // Keyed by the order bean's object id, then by setter name, such as "setGoodsId".
    std::map<uint64_t, std::map<std::string, JavaValue>> orderFields;
    std::optional<std::map<std::string, JavaValue>> lastOrder;
    std::map<uint64_t, Purchase> infos;
    // Goods id and price by product bean id; a price of nothing is answered as Java null.
    std::map<uint64_t, std::pair<std::string, std::optional<std::string>>> products;
    std::vector<uint64_t> open;  // paid purchases not consumed, by info object
    std::vector<std::string> consumed;
    // Not reset by Install, so store order ids and purchase tokens stay distinct across several
    // installs in one process.
    int serial = 0;
};

// Allocated once and not deleted, so a call that arrives on the Java thread during process exit
// still finds a live mutex.
State& Fakes() {
    static State* state = new State();
    return *state;
}

// A missing, null or non-string argument reads as "" instead of throwing.
std::string Text(const Args& args, size_t i) {
    return i < args.size() && std::holds_alternative<std::string>(args[i]) ? std::get<std::string>(args[i])
                                                                           : "";
}

std::string FieldText(const std::map<std::string, JavaValue>& fields, const std::string& setter) {
    auto it = fields.find(setter);
    return it != fields.end() && std::holds_alternative<std::string>(it->second)
               ? std::get<std::string>(it->second)
               : "";
}

// Creates the Java object first, because its id is the key under which the contents are stored for
// the getters. The caller must not hold the mutex.
JavaRef NewPurchase(const Purchase& p) {
    const JavaRef ref = JavaBridge::Find(PurchaseInfoClass)->Construct({});
    std::lock_guard lock(Fakes().mutex);
    Fakes().infos[ref.id] = p;
    return ref;
}

// A paid purchase of the order as the channel's store reports it.
Purchase Paid(const std::string& ccn, const std::map<std::string, JavaValue>& order, const PayScript& s,
              int serial) {
    Purchase p;
    p.orderId = FieldText(order, "setSdkOrderId");
    p.productId = FieldText(order, "setGoodsId");
    const std::string n = std::to_string(serial);
    // For order "o1", product "gem.a" and serial 3 this is
    // {"orderId":"store-3","productId":"gem.a","developerPayload":"o1","purchaseToken":"token-3"}.
    // The ids are inserted unescaped, so they must contain no quotes or backslashes.
    const std::string data = R"({"orderId":"store-)" + n + R"(","productId":")" + p.productId +
                             R"(","developerPayload":")" + p.orderId + R"(","purchaseToken":"token-)" + n +
                             "\"}";
    // The signature covers the exact text of data, so any change to its format has to happen
    // before signing. Channels other than these two get only the order and product ids.
    if (ccn == "huawei") {
        p.iapData = data;
        p.iapSign = LocalStore::Sign(s.signingKey, data);
        p.env = s.payEnv;
    } else if (ccn == "flexion") {
        p.iapData = data;
        // Here iapSign carries a token text, and the signature over data goes into its own field,
        // unlike the Huawei branch.
        p.iapSign = "flexion-token-" + n;
        p.signature = LocalStore::Sign(s.signingKey, data);
        p.paymentChannel = s.paymentChannel;
    }
    return p;
}

// The member pointer lets one handler body serve all the purchase getters. An unknown object id
// answers Java null, while a known purchase with an unfilled field answers "".
JavaNativeClass::InstanceMethod Getter(std::string Purchase::*member) {
    return [member](const JavaRef& self, const Args&) -> JavaValue {
        std::lock_guard lock(Fakes().mutex);
        auto it = Fakes().infos.find(self.id);
        if (it == Fakes().infos.end()) return std::monostate{};
        return it->second.*member;
    };
}

void InstallBeans() {
    auto order = JavaBridge::Register(OrderInfoClass);
    for (const char* setter : {"setGoodsId", "setSdkOrderId", "setGoodsName", "setGoodsDesc", "setAmount",
                               "setAmountStr", "setCount", "setCallbackUrl", "setExtraInfo"}) {
        order->SetInstanceMethod(
            setter, [name = std::string(setter)](const JavaRef& self, const Args& args) -> JavaValue {
                std::lock_guard lock(Fakes().mutex);
                // The latest call of a setter wins; a call without arguments is recorded as null.
                Fakes().orderFields[self.id][name] = args.empty() ? JavaValue() : args[0];
                return std::monostate{};
            });
    }
    auto info = JavaBridge::Register(PurchaseInfoClass);
    info->SetInstanceMethod("getOrderId", Getter(&Purchase::orderId));
    info->SetInstanceMethod("getProductId", Getter(&Purchase::productId));
    info->SetInstanceMethod("getIapData", Getter(&Purchase::iapData));
    info->SetInstanceMethod("getIapSign", Getter(&Purchase::iapSign));
    info->SetInstanceMethod("getEnv", Getter(&Purchase::env));
    info->SetInstanceMethod("getSignature", Getter(&Purchase::signature));
    info->SetInstanceMethod("getPaymentChannel", Getter(&Purchase::paymentChannel));
    auto product = JavaBridge::Register(ProductInfoClass);
    product->SetInstanceMethod("getGoodsId", [](const JavaRef& self, const Args&) -> JavaValue {
        std::lock_guard lock(Fakes().mutex);
        // An id that PayProductList did not fill answers "" here and null from getPrice, since the
        // lookup creates an empty entry.
        return Fakes().products[self.id].first;
    });
    product->SetInstanceMethod("getPrice", [](const JavaRef& self, const Args&) -> JavaValue {
        std::lock_guard lock(Fakes().mutex);
        const auto& price = Fakes().products[self.id].second;
        return price ? JavaValue(*price) : JavaValue();
    });
}

// Takes a snapshot of script and order under the lock, then either plays the pay-type screen or
// the scripted buy reply. The answer goes to the listener passed in this call, not to the standing
// one.
JavaValue PayBuyItem(const Args& args) {
    auto listener = FakeListeners::ListenerArg(args);
    const JavaRef* bean = args.size() > 1 ? std::get_if<JavaRef>(&args[1]) : nullptr;
    // A missing, null or non-object order fails in the caller's own call, before any state changes
    // or any answer is posted.
    if (!bean) throw JavaException("java.lang.NullPointerException", "order info");
    PayScript s;
    std::map<std::string, JavaValue> order;
    bool choosing = false;
    int serial = 0;
    {
        std::lock_guard lock(Fakes().mutex);
        s = Fakes().script;
        order = Fakes().orderFields[bean->id];
        Fakes().lastOrder = order;
        // Each call takes a number, even one that only picks a pay type: in a fresh process, a
        // choice followed by a paid buy yields "store-2".
        serial = ++Fakes().serial;
        // With channel "internal", no stored type and chosenPayType "weixin", the first call
        // stores {"pay_type":"weixin"} and ignores the scripted reply; the next call finds the
        // text non-empty and goes on to the purchase.
        choosing = s.ccn == "internal" && Fakes().payExtraInfo.empty();
        if (choosing) Fakes().payExtraInfo = R"({"pay_type":")" + s.chosenPayType + "\"}";
    }
    if (choosing) {
        // The purchase info is blank and is not added to the open list, so a caller can tell the
        // choice from a payment by its empty order id.
        FakeListeners::Post(listener, "onSuccess", {NewPurchase({})});
        return std::monostate{};
    }
    // Failed and cancelled answers carry just these two ids and leave no open purchase behind.
    Purchase p;
    p.orderId = FieldText(order, "setSdkOrderId");
    p.productId = FieldText(order, "setGoodsId");
    switch (s.buy) {
        case BuyReply::Paid: {
            const JavaRef info = NewPurchase(Paid(s.ccn.value_or(""), order, s, serial));
            {
                std::lock_guard lock(Fakes().mutex);
                // Opened before the answer is posted, so a listener that consumes or queries at
                // once already finds the purchase.
                Fakes().open.push_back(info.id);
            }
            FakeListeners::Post(listener, "onSuccess", {info});
            break;
        }
        case BuyReply::Failed:
            FakeListeners::Post(listener, "onFailed", {s.buyMessage, NewPurchase(p)});
            break;
        case BuyReply::FailedWithoutInfo:
            FakeListeners::Post(listener, "onFailed", {s.buyMessage, std::monostate{}});
            break;
        case BuyReply::Cancelled:
            FakeListeners::Post(listener, "onCancel", {NewPurchase(p)});
            break;
        case BuyReply::Never:
            break;
    }
    return std::monostate{};
}

}  // namespace

// Reinstalling also drops the contents of older beans: a purchase info object made before it
// answers null from its getters.
void Install(const PayScript& script) {
    ChannelFakes::ZelSdkScript channel;
    channel.ccn = script.ccn;
    // Has to come before the Find below, which looks up the class that this call installs.
    ChannelFakes::InstallZelSdk(channel);
    {
        std::lock_guard lock(Fakes().mutex);
        Fakes().script = script;
        // An empty payType stays an empty text, which makes the first buy on the internal channel
        // a pay-type choice.
        Fakes().payExtraInfo = script.payType.empty() ? "" : R"({"pay_type":")" + script.payType + "\"}";
        Fakes().standing.reset();
        Fakes().orderFields.clear();
        Fakes().lastOrder.reset();
        Fakes().infos.clear();
        Fakes().products.clear();
        Fakes().open.clear();
        Fakes().consumed.clear();
    }
    InstallBeans();
    auto cls = JavaBridge::Find(ChannelFakes::ZelSdkClass);
    cls->SetInstanceMethod("getPayExtraInfo", [](const JavaRef&, const Args&) -> JavaValue {
        std::lock_guard lock(Fakes().mutex);
        return Fakes().payExtraInfo;
    });
    cls->SetInstanceMethod("SetPayExtraInfo", [](const JavaRef&, const Args& args) -> JavaValue {
        std::lock_guard lock(Fakes().mutex);
        // Replaces the whole text. An empty, null or missing second argument clears it, and the
        // next internal buy is a choice again.
        Fakes().payExtraInfo = Text(args, 1);
        return std::monostate{};
    });
    cls->SetInstanceMethod("PayInit", [](const JavaRef&, const Args& args) -> JavaValue {
        auto listener = FakeListeners::ListenerArg(args);
        PayScript s;
        {
            std::lock_guard lock(Fakes().mutex);
            s = Fakes().script;
        }
        // Only the answer depends on initSucceeds: the other pay actions do not check whether
        // initialization ran or succeeded.
        if (s.initSucceeds) {
            FakeListeners::Post(listener, "onSuccess", {});
        } else {
            FakeListeners::Post(listener, "onFailed", {s.initMessage});
        }
        return std::monostate{};
    });
    cls->SetInstanceMethod("setPayListener", [](const JavaRef&, const Args& args) -> JavaValue {
        auto listener = FakeListeners::ListenerArg(args);
        std::lock_guard lock(Fakes().mutex);
        // The last listener wins. A call without a proxy has already thrown above and leaves the
        // earlier one in place.
        Fakes().standing = listener;
        return std::monostate{};
    });
    cls->SetInstanceMethod("PayProductList", [](const JavaRef&, const Args& args) -> JavaValue {
        auto listener = FakeListeners::ListenerArg(args);
        std::vector<std::string> ids;
        // Items that are not strings are skipped; an argument that is not an object leaves ids
        // empty, and so the answered list.
        if (const JavaRef* list = args.size() > 1 ? std::get_if<JavaRef>(&args[1]) : nullptr)
            for (const auto& item : JavaFakes::ArrayListItems(*list))
                if (const auto* id = std::get_if<std::string>(&item)) ids.push_back(*id);
        PayScript s;
        {
            std::lock_guard lock(Fakes().mutex);
            s = Fakes().script;
        }
        JavaValue answer;
        if (!s.listNull) {
            auto arrayList = JavaBridge::Find(JavaFakes::ArrayListClass);
            auto products = JavaBridge::Find(ProductInfoClass);
            const JavaRef out = arrayList->Construct({});
            // The answer follows the script's order, not the request's. With only "gem.a"
            // scripted, asking for "gem.b", "gem.a", "gem.a" gives a single "gem.a".
            for (const auto& [id, price] : s.products) {
                if (std::find(ids.begin(), ids.end(), id) == ids.end()) continue;
                const JavaRef item = products->Construct({});
                {
                    std::lock_guard lock(Fakes().mutex);
                    Fakes().products[item.id] = {id, price};
                }
                arrayList->InvokeInstance(out, "add", {item});
            }
            answer = out;
        }
        // Success flag and list are scripted independently, so a failure can carry products and a
        // success can carry null.
        FakeListeners::Post(listener, "onProductListFinish", {s.listSucceeds, s.listMessage, answer});
        return std::monostate{};
    });
    cls->SetInstanceMethod("PayBuyItem", [](const JavaRef&, const Args& args) { return PayBuyItem(args); });
    cls->SetInstanceMethod("PayConsume", [](const JavaRef&, const Args& args) -> JavaValue {
        const std::string data = Text(args, 1);
        std::lock_guard lock(Fakes().mutex);
        // Recorded even when no open purchase matches, so repeated and unknown consumes show up in
        // Consumed().
        Fakes().consumed.push_back(data);
        // Reads infos directly because the mutex is already held here; going through the Java
        // getter would lock it a second time.
        std::erase_if(Fakes().open, [&](uint64_t id) { return Fakes().infos[id].iapData == data; });
        return std::monostate{};
    });
    cls->SetInstanceMethod("QueryPurchase", [](const JavaRef&, const Args&) -> JavaValue {
        std::shared_ptr<JavaProxy> listener;
        std::vector<uint64_t> open;
        {
            std::lock_guard lock(Fakes().mutex);
            listener = Fakes().standing;
            open = Fakes().open;
        }
        // Rebuilds the reference from the stored id, so the listener gets the same purchase object
        // as at the buy. One call is posted per purchase, and unconsumed ones come back with each
        // query.
        for (uint64_t id : open) FakeListeners::Post(listener, "onSuccess", {JavaRef{PurchaseInfoClass, id}});
        return std::monostate{};
    });
}

// Nothing until the first PayBuyItem with an order object after Install. A pay-type choice counts
// too, and an order with no setter called gives an empty map.
std::optional<std::map<std::string, JavaValue>> LastOrder() {
    std::lock_guard lock(Fakes().mutex);
    return Fakes().lastOrder;
}

std::vector<std::string> Consumed() {
    std::lock_guard lock(Fakes().mutex);
    return Fakes().consumed;
}

std::shared_ptr<JavaProxy> StandingListener() {
    std::lock_guard lock(Fakes().mutex);
    return Fakes().standing;
}

}  // namespace TestPhone::DomesticPayFakes
