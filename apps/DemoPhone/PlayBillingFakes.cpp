#include "apps/DemoPhone/PlayBillingFakes.hpp"

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>

#include "apps/DemoPhone/JavaFakes.hpp"
#include "apps/DemoPhone/LocalStore.hpp"
#include "engine/Java/JavaBridge.hpp"
#include "engine/Text/Hex.hpp"

using namespace Engine;

namespace DemoPhone::PlayBillingFakes {

namespace {

constexpr const char* kResultClass = "com.android.billingclient.api.BillingResult";
constexpr const char* kDetailsClass = "com.android.billingclient.api.ProductDetails";
constexpr const char* kOfferClass =
    "com.android.billingclient.api.ProductDetails$OneTimePurchaseOfferDetails";
constexpr const char* kSubsOfferClass =
    "com.android.billingclient.api.ProductDetails$SubscriptionOfferDetails";
constexpr const char* kPhasesClass = "com.android.billingclient.api.ProductDetails$PricingPhases";
constexpr const char* kPhaseClass = "com.android.billingclient.api.ProductDetails$PricingPhase";
constexpr const char* kPurchaseClass = "com.android.billingclient.api.Purchase";
constexpr const char* kIdentifiersClass = "com.android.billingclient.api.AccountIdentifiers";

struct Owned {
    std::string productId, type, token, json, signature, accountId, profileId;
    bool acknowledged = false;
};

struct State {
    std::mutex mutex;
    Script script;
    std::deque<Answer> setup, details, purchases;
    std::map<uint64_t, std::map<std::string, JavaValue>> objects;
    std::map<uint64_t, std::string> detailProduct;  // product-details object -> product id
    std::shared_ptr<JavaProxy> purchaseListener, stateListener;
    std::vector<Owned> owned;
    std::vector<std::string> consumed, acknowledged, detailQueries;
    std::vector<std::pair<std::string, std::string>> launches;
    bool failNextLaunch = false;
    uint64_t nextOrder = 0;
};
State& S() {
    static auto* state = new State();
    return *state;
}

Answer Next(std::deque<Answer>& queue) {
    if (queue.empty()) return {};
    Answer a = queue.front();
    queue.pop_front();
    return a;
}

// A value object: each instance method answers the value stored for it.
void RegisterValueClass(const std::string& name, const std::vector<std::string>& methods) {
    auto cls = JavaBridge::Register(name);
    for (const std::string& method : methods)
        cls->SetInstanceMethod(method,
                               [method](const JavaRef& self, const std::vector<JavaValue>&) -> JavaValue {
                                   std::lock_guard lock(S().mutex);
                                   auto& values = S().objects[self.id];
                                   auto it = values.find(method);
                                   if (it == values.end())
                                       throw JavaException("java.lang.NoSuchMethodError", method);
                                   return it->second;
                               });
}

JavaRef MakeObject(const std::string& cls, std::map<std::string, JavaValue> values) {
    JavaRef ref = JavaBridge::Find(cls)->Construct({});
    std::lock_guard lock(S().mutex);
    S().objects[ref.id] = std::move(values);
    return ref;
}

JavaRef MakeList(const std::vector<JavaValue>& items) {
    auto cls = JavaBridge::Find(JavaFakes::ArrayListClass);
    JavaRef list = cls->Construct({});
    for (const JavaValue& item : items) cls->InvokeInstance(list, "add", {item});
    return list;
}

JavaRef Result(const Answer& a) {
    return MakeObject(kResultClass, {{"getResponseCode", a.code}, {"getDebugMessage", a.debugMessage}});
}

std::shared_ptr<JavaProxy> Listener(const std::vector<JavaValue>& args, size_t i) {
    if (i < args.size())
        if (auto* p = std::get_if<std::shared_ptr<JavaProxy>>(&args[i]); p && *p) return *p;
    throw JavaException("java.lang.NullPointerException", "listener");
}

std::string Text(const std::vector<JavaValue>& args, size_t i) {
    if (i < args.size())
        if (auto* s = std::get_if<std::string>(&args[i])) return *s;
    return {};
}

void PostTo(const std::shared_ptr<JavaProxy>& listener, std::string method, std::vector<JavaValue> args) {
    JavaThreads::Post(
        [listener, method = std::move(method), args = std::move(args)] { listener->Invoke(method, args); });
}

JavaRef Details(const Product& p) {
    std::map<std::string, JavaValue> values{{"getProductId", p.id}, {"getProductType", p.type}};
    if (p.type == "subs") {
        std::vector<JavaValue> phases;
        for (const PricingPhase& ph : p.phases)
            phases.push_back(MakeObject(kPhaseClass, {{"getPriceAmountMicros", ph.micros},
                                                      {"getPriceCurrencyCode", ph.currency},
                                                      {"getFormattedPrice", ph.formattedPrice},
                                                      {"getBillingPeriod", ph.period},
                                                      {"getRecurrenceMode", int32_t{1}},
                                                      {"getBillingCycleCount", int32_t{0}}}));
        JavaRef pricing = MakeObject(kPhasesClass, {{"getPricingPhaseList", MakeList(phases)}});
        JavaRef offer = MakeObject(kSubsOfferClass, {{"getPricingPhases", pricing}});
        values["getSubscriptionOfferDetails"] = MakeList({offer});
        values["getOneTimePurchaseOfferDetails"] = std::monostate{};
    } else if (p.hasOffer) {
        values["getOneTimePurchaseOfferDetails"] = MakeObject(
            kOfferClass, {{"getFormattedPrice", p.formattedPrice}, {"getPriceCurrencyCode", p.currency}});
    } else {
        values["getOneTimePurchaseOfferDetails"] = std::monostate{};
    }
    JavaRef ref = MakeObject(kDetailsClass, std::move(values));
    std::lock_guard lock(S().mutex);
    S().detailProduct[ref.id] = p.id;
    return ref;
}

// A signed purchase owned by the player (caller holds the lock).
Owned& NewOwned(const std::string& productId, const std::string& type, const std::string& accountId,
                const std::string& profileId, bool acknowledged) {
    State& s = S();
    const uint64_t n = ++s.nextOrder;
    Owned o;
    o.productId = productId;
    o.type = type;
    // Unique across starts of the app, as the store's are: the back end honours a token once.
    static std::mt19937_64 draw{std::random_device{}()};
    o.token = "gp-token-" + std::to_string(n) + "-";
    for (int i = 0; i < 24; ++i) o.token += Hex::Digit(static_cast<unsigned>(draw() % 16));
    o.accountId = accountId;
    o.profileId = profileId;
    o.acknowledged = acknowledged;
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    nlohmann::ordered_json json = {{"orderId", "GPA.3300-0000-0000-" + std::to_string(10000 + n)},
                                   {"packageName", "com.qvn.demo"},
                                   {"productId", productId},
                                   {"purchaseTime", now},
                                   {"purchaseState", 0},
                                   {"purchaseToken", o.token},
                                   {"obfuscatedAccountId", accountId},
                                   {"obfuscatedProfileId", profileId},
                                   {"quantity", 1},
                                   {"acknowledged", acknowledged}};
    o.json = json.dump();
    o.signature = LocalStore::Sign(s.script.signingKey, o.json);
    s.owned.push_back(std::move(o));
    return s.owned.back();
}

JavaRef PurchaseObject(const Owned& o) {
    std::map<std::string, JavaValue> ids;
    ids["getObfuscatedAccountId"] = o.accountId.empty() ? JavaValue() : JavaValue(o.accountId);
    ids["getObfuscatedProfileId"] = o.profileId.empty() ? JavaValue() : JavaValue(o.profileId);
    JavaRef identifiers = MakeObject(kIdentifiersClass, std::move(ids));
    return MakeObject(kPurchaseClass, {{"getProducts", MakeList({o.productId})},
                                       {"getPurchaseToken", o.token},
                                       {"getPurchaseState", int32_t{1}},
                                       {"getSignature", o.signature},
                                       {"getOriginalJson", o.json},
                                       {"isAcknowledged", o.acknowledged},
                                       {"getAccountIdentifiers", identifiers}});
}

std::string TypeOf(const std::string& productId) {
    for (const Product& p : S().script.products)
        if (p.id == productId) return p.type;
    return "inapp";
}

}  // namespace

void Install(const Script& script) {
    {
        std::lock_guard lock(S().mutex);
        State& s = S();
        s.script = script;
        s.setup.clear();
        s.details.clear();
        s.purchases.clear();
        s.failNextLaunch = false;
        s.objects.clear();
        s.detailProduct.clear();
        s.purchaseListener.reset();
        s.stateListener.reset();
        s.owned.clear();
        s.consumed.clear();
        s.acknowledged.clear();
        s.detailQueries.clear();
        s.launches.clear();
    }
    JavaFakes::InstallArrayList();
    auto list = JavaBridge::Find(JavaFakes::ArrayListClass);
    list->SetInstanceMethod("addAll",
                            [](const JavaRef& self, const std::vector<JavaValue>& args) -> JavaValue {
                                const auto* other = args.empty() ? nullptr : std::get_if<JavaRef>(&args[0]);
                                if (!other) throw JavaException("java.lang.NullPointerException", "addAll");
                                auto cls = JavaBridge::Find(JavaFakes::ArrayListClass);
                                const auto items = JavaFakes::ArrayListItems(*other);
                                for (const JavaValue& item : items) cls->InvokeInstance(self, "add", {item});
                                return !items.empty();
                            });

    RegisterValueClass(kResultClass, {"getResponseCode", "getDebugMessage"});
    RegisterValueClass(kDetailsClass, {"getProductId", "getProductType", "getOneTimePurchaseOfferDetails",
                                       "getSubscriptionOfferDetails"});
    RegisterValueClass(kOfferClass, {"getFormattedPrice", "getPriceCurrencyCode"});
    RegisterValueClass(kSubsOfferClass, {"getPricingPhases"});
    RegisterValueClass(kPhasesClass, {"getPricingPhaseList"});
    RegisterValueClass(kPhaseClass, {"getPriceAmountMicros", "getPriceCurrencyCode", "getFormattedPrice",
                                     "getBillingPeriod", "getRecurrenceMode", "getBillingCycleCount"});
    RegisterValueClass(kPurchaseClass, {"getProducts", "getPurchaseToken", "getPurchaseState", "getSignature",
                                        "getOriginalJson", "isAcknowledged", "getAccountIdentifiers"});
    RegisterValueClass(kIdentifiersClass, {"getObfuscatedAccountId", "getObfuscatedProfileId"});

    auto pay = JavaBridge::Register(GooglePayClass);
    pay->SetSecretArguments("consumeAsync", {0});
    pay->SetSecretArguments("acknowledgePurchase", {0});
    pay->SetInstanceMethod("initial", [](const JavaRef&, const std::vector<JavaValue>& args) -> JavaValue {
        auto listener = Listener(args, 1);
        std::lock_guard lock(S().mutex);
        S().purchaseListener = listener;
        return true;
    });
    pay->SetInstanceMethod(
        "startConnection", [](const JavaRef&, const std::vector<JavaValue>& args) -> JavaValue {
            auto listener = Listener(args, 0);
            Answer a;
            {
                std::lock_guard lock(S().mutex);
                S().stateListener = listener;
                a = Next(S().setup);
            }
            JavaThreads::Post([listener, a] { listener->Invoke("onBillingSetupFinished", {Result(a)}); });
            return std::monostate{};
        });
    pay->SetInstanceResult("endConnection", std::monostate{});
    pay->SetInstanceMethod("isProductListFeatureSupported",
                           [](const JavaRef&, const std::vector<JavaValue>&) -> JavaValue {
                               std::lock_guard lock(S().mutex);
                               return S().script.featureSupported;
                           });
    pay->SetInstanceMethod(
        "queryProductDetailsAsync", [](const JavaRef&, const std::vector<JavaValue>& args) -> JavaValue {
            const auto* ids = args.empty() ? nullptr : std::get_if<std::vector<std::string>>(&args[0]);
            if (!ids) throw JavaException("java.lang.NullPointerException", "productIds");
            const std::string type = Text(args, 1);
            auto listener = Listener(args, 2);
            Answer a;
            std::vector<Product> products;
            {
                std::lock_guard lock(S().mutex);
                S().detailQueries.push_back(type);
                a = Next(S().details);
                for (const Product& p : S().script.products)
                    if (p.type == type)
                        for (const std::string& id : *ids)
                            if (id == p.id) products.push_back(p);
            }
            JavaThreads::Post([listener, a, products] {
                std::vector<JavaValue> items;
                if (a.code == 0)
                    for (const Product& p : products) items.push_back(Details(p));
                listener->Invoke("onProductDetailsResponse", {Result(a), MakeList(items)});
            });
            return std::monostate{};
        });
    pay->SetInstanceMethod(
        "launchBillingFlow", [](const JavaRef&, const std::vector<JavaValue>& args) -> JavaValue {
            const auto* details = args.empty() ? nullptr : std::get_if<JavaRef>(&args[0]);
            if (!details) throw JavaException("java.lang.NullPointerException", "productDetails");
            const std::string account = Text(args, 1), profile = Text(args, 2);
            {
                std::lock_guard lock(S().mutex);
                if (std::exchange(S().failNextLaunch, false))
                    throw JavaException("java.lang.IllegalStateException", "activity finishing");
            }
            std::shared_ptr<JavaProxy> listener;
            Answer a;
            std::optional<Owned> bought;
            {
                std::lock_guard lock(S().mutex);
                S().launches.emplace_back(account, profile);
                listener = S().purchaseListener;
                a = Next(S().purchases);
                const std::string productId = S().detailProduct[details->id];
                if (a.code == 0) bought = NewOwned(productId, TypeOf(productId), account, profile, false);
            }
            if (!listener) return false;
            JavaThreads::Post([listener, a, bought] {
                JavaValue purchaseList;
                if (bought) purchaseList = MakeList({PurchaseObject(*bought)});
                listener->Invoke("onPurchasesUpdated", {Result(a), purchaseList});
            });
            return true;
        });
    pay->SetInstanceMethod(
        "queryPurchasesAsync", [](const JavaRef&, const std::vector<JavaValue>& args) -> JavaValue {
            const std::string type = Text(args, 0);
            auto listener = Listener(args, 1);
            std::vector<Owned> found;
            {
                std::lock_guard lock(S().mutex);
                for (const Owned& o : S().owned)
                    if (o.type == type) found.push_back(o);
            }
            JavaThreads::Post([listener, found] {
                std::vector<JavaValue> items;
                for (const Owned& o : found) items.push_back(PurchaseObject(o));
                listener->Invoke("onQueryPurchasesResponse", {Result({}), MakeList(items)});
            });
            return std::monostate{};
        });
    const auto settle = [](bool consume) {
        return [consume](const JavaRef&, const std::vector<JavaValue>& args) -> JavaValue {
            const std::string token = Text(args, 0);
            auto listener = Listener(args, 1);
            Answer a{8, "Item not owned"};
            {
                std::lock_guard lock(S().mutex);
                auto& owned = S().owned;
                for (auto it = owned.begin(); it != owned.end(); ++it) {
                    if (it->token != token) continue;
                    if (consume) {
                        S().consumed.push_back(token);
                        owned.erase(it);
                        a = {};
                    } else if (!it->acknowledged) {
                        it->acknowledged = true;
                        S().acknowledged.push_back(token);
                        a = {};
                    }
                    break;
                }
            }
            if (consume)
                PostTo(listener, "onConsumeResponse", {Result(a), token});
            else
                PostTo(listener, "onAcknowledgePurchaseResponse", {Result(a)});
            return std::monostate{};
        };
    };
    pay->SetInstanceMethod("consumeAsync", settle(true));
    pay->SetInstanceMethod("acknowledgePurchase", settle(false));
}

void QueueSetup(std::vector<Answer> answers) {
    std::lock_guard lock(S().mutex);
    S().setup.insert(S().setup.end(), answers.begin(), answers.end());
}
void QueueDetails(std::vector<Answer> answers) {
    std::lock_guard lock(S().mutex);
    S().details.insert(S().details.end(), answers.begin(), answers.end());
}
void QueuePurchases(std::vector<Answer> answers) {
    std::lock_guard lock(S().mutex);
    S().purchases.insert(S().purchases.end(), answers.begin(), answers.end());
}

bool Disconnect() {
    std::shared_ptr<JavaProxy> listener;
    {
        std::lock_guard lock(S().mutex);
        listener = S().stateListener;
    }
    if (!listener) return false;
    PostTo(listener, "onBillingServiceDisconnected", {});
    return true;
}

std::string AddOwnedPurchase(const std::string& productId, const std::string& accountId,
                             const std::string& profileId, bool acknowledged) {
    std::lock_guard lock(S().mutex);
    return NewOwned(productId, TypeOf(productId), accountId, profileId, acknowledged).token;
}

std::vector<std::string> Consumed() {
    std::lock_guard lock(S().mutex);
    return S().consumed;
}
std::vector<std::string> Acknowledged() {
    std::lock_guard lock(S().mutex);
    return S().acknowledged;
}
void FailNextLaunch() {
    std::lock_guard lock(S().mutex);
    S().failNextLaunch = true;
}

std::vector<std::pair<std::string, std::string>> Launches() {
    std::lock_guard lock(S().mutex);
    return S().launches;
}
std::vector<std::string> DetailQueries() {
    std::lock_guard lock(S().mutex);
    return S().detailQueries;
}
size_t CallCount(const std::string& method) {
    auto cls = JavaBridge::Find(GooglePayClass);
    return cls ? cls->CallCount(method) : 0;
}

}  // namespace DemoPhone::PlayBillingFakes
