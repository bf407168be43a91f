#include "support/phone/StorePayFakes.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "apps/DemoPhone/JavaFakes.hpp"
#include "apps/DemoPhone/LocalStore.hpp"
#include "support/phone/FakeListeners.hpp"
#include "tests/sdk/SecretRegistry.hpp"

using namespace DemoPhone;
using namespace Engine;

namespace TestPhone::StorePayFakes {
namespace {

using Args = std::vector<JavaValue>;
using Json = nlohmann::json;

struct State {
    std::mutex mutex;
    GlobalPayScript global;
    std::shared_ptr<JavaProxy> invoker;
    std::vector<std::pair<int32_t, std::string>> verifyAnswers;
    std::vector<std::string> globalConsumed;
    FlexionScript flexion;
    std::shared_ptr<JavaProxy> flexionListener;
    std::vector<std::string> flexionConsumed;
    std::map<uint64_t, std::vector<std::string>> objects;  // per fake object: its answers
    PaypalScript paypal;
    int serial = 0;
};

State& Fakes() {
    static State* state = new State();
    return *state;
}

std::string Text(const Args& args, size_t i) {
    return i < args.size() && std::holds_alternative<std::string>(args[i]) ? std::get<std::string>(args[i])
                                                                           : "";
}

std::vector<std::string> Texts(const Args& args, size_t i) {
    if (i < args.size())
        if (const auto* texts = std::get_if<std::vector<std::string>>(&args[i])) return *texts;
    return {};
}

int Serial() {
    std::lock_guard lock(Fakes().mutex);
    return ++Fakes().serial;
}

// A class whose objects answer their getters from the texts kept per object.
void RegisterRecord(const char* className, std::vector<std::string> getters) {
    auto cls = JavaBridge::Register(className);
    for (size_t i = 0; i < getters.size(); ++i) {
        cls->SetInstanceMethod(getters[i], [i](const JavaRef& self, const Args&) -> JavaValue {
            std::lock_guard lock(Fakes().mutex);
            const auto& values = Fakes().objects[self.id];
            if (i >= values.size()) return std::monostate{};
            // "\0" marks a null answer.
            if (values[i] == std::string(1, '\0')) return std::monostate{};
            return values[i];
        });
    }
}

JavaRef NewRecord(const char* className, std::vector<std::string> values) {
    const JavaRef ref = JavaBridge::NewRef(className);
    std::lock_guard lock(Fakes().mutex);
    Fakes().objects[ref.id] = std::move(values);
    return ref;
}

JavaRef NewArrayList(const std::vector<JavaValue>& items) {
    auto cls = JavaBridge::Find(JavaFakes::ArrayListClass);
    if (!cls) throw JavaException("java.lang.NoClassDefFoundError", JavaFakes::ArrayListClass);
    const JavaRef list = cls->Construct({});
    for (const JavaValue& item : items) cls->InvokeInstance(list, "add", {item});
    return list;
}

}  // namespace

// ---------------------------------------------------------------- global channel

void InstallGlobalPay(const GlobalPayScript& script) {
    {
        std::lock_guard lock(Fakes().mutex);
        Fakes().global = script;
        Fakes().invoker.reset();
        Fakes().verifyAnswers.clear();
        Fakes().globalConsumed.clear();
    }
    auto callback = JavaBridge::Register(VerifyCallbackClass);
    callback->SetInstanceMethod("onSdkFinish", [](const JavaRef&, const Args& args) -> JavaValue {
        const int32_t code =
            !args.empty() && std::holds_alternative<int32_t>(args[0]) ? std::get<int32_t>(args[0]) : 0;
        std::lock_guard lock(Fakes().mutex);
        Fakes().verifyAnswers.emplace_back(code, Text(args, 1));
        return std::monostate{};
    });

    auto cls = JavaBridge::Register(GlobalSdkClass);
    cls->SetMethod("getInstance",
                   [](const Args&) -> JavaValue { return JavaBridge::NewRef(GlobalSdkClass); });
    cls->SetInstanceResult("getCustomParams", std::monostate{});
    cls->SetInstanceResult("getPayProvider", script.payProvider);
    cls->SetInstanceMethod("init", [](const JavaRef&, const Args& args) -> JavaValue {
        // (activity, args, force, finish, invoker)
        std::shared_ptr<JavaProxy> finish, invoker;
        if (args.size() > 3)
            if (const auto* p = std::get_if<std::shared_ptr<JavaProxy>>(&args[3])) finish = *p;
        if (args.size() > 4)
            if (const auto* p = std::get_if<std::shared_ptr<JavaProxy>>(&args[4])) invoker = *p;
        int32_t code = 0;
        {
            std::lock_guard lock(Fakes().mutex);
            Fakes().invoker = invoker;
            code = Fakes().global.initCode;
        }
        FakeListeners::Post(finish, "onSdkFinish",
                            {code, std::string(code == 2000 ? "init ok" : "init failed"), std::string("{}")});
        return true;
    });
    cls->SetInstanceMethod("zelQueryProductDetailsAsync", [](const JavaRef&, const Args& args) -> JavaValue {
        auto listener = FakeListeners::ListenerArg(args);
        std::vector<std::string> ids = Texts(args, 0);
        for (const auto& id : Texts(args, 1)) ids.push_back(id);
        GlobalPayScript s;
        {
            std::lock_guard lock(Fakes().mutex);
            s = Fakes().global;
        }
        Json entries = Json::array();
        for (const auto& id : ids)
            for (const auto& p : s.products)
                if (p.id == id)
                    entries.push_back({{"product_id", p.id},
                                       {"formatted_price", p.price},
                                       {"price_country", p.currency},
                                       {"discount_price", p.price}});
        FakeListeners::Post(
            listener, "onSdkFinish",
            {s.detailsCode, std::string(s.detailsCode == 2000 ? "details ok" : "details failed"),
             entries.dump()});
        return true;
    });
    cls->SetInstanceMethod("zelLaunchBillingFlow", [](const JavaRef&, const Args& args) -> JavaValue {
        // (productId, obfuscatedAccountId, obfuscatedProfileId, listener, activity)
        auto listener = FakeListeners::ListenerArg(args);
        const std::string productId = Text(args, 0), account = Text(args, 1), orderId = Text(args, 2);
        GlobalPayScript s;
        std::shared_ptr<JavaProxy> invoker;
        {
            std::lock_guard lock(Fakes().mutex);
            s = Fakes().global;
            invoker = Fakes().invoker;
        }
        const int n = Serial();
        const Json purchase = {{"orderId", "GPA.3344-" + std::to_string(n)},
                               {"productId", productId},
                               {"obfuscatedAccountId", account},
                               {"obfuscatedProfileId", orderId},
                               {"purchaseToken", "global-token-" + std::to_string(n)}};
        const std::string data = purchase.dump();
        const bool paid = s.billingCode == 2000;
        FakeListeners::Post(
            listener, "onSdkFinish",
            {s.billingCode, s.billingMessage, paid && !s.blankPurchaseData ? data : std::string()});
        if (paid && s.verify && invoker) {
            // Parts of the obfuscated account id: "account|character|server".
            std::vector<std::string> parts;
            size_t start = 0;
            for (size_t bar; (bar = account.find('|', start)) != std::string::npos; start = bar + 1)
                parts.push_back(account.substr(start, bar - start));
            parts.push_back(account.substr(start));
            const Json order = {{"order_id", orderId},
                                {"product_id", productId},
                                {"iap_data", data},
                                {"signature", LocalStore::Sign(s.signingKey, data)},
                                {"account_id", parts.empty() ? "" : parts[0]},
                                {"server_id", parts.size() > 2 ? parts[2] : ""}};
            const JavaRef callbackRef = JavaBridge::NewRef(VerifyCallbackClass);
            FakeListeners::Post(invoker, "verifyPurchaseOrder", {order.dump(), callbackRef});
        }
        return true;
    });
    cls->SetInstanceMethod("consumePurchaseProduct", [](const JavaRef&, const Args& args) -> JavaValue {
        std::lock_guard lock(Fakes().mutex);
        Fakes().globalConsumed.push_back(Text(args, 0));
        return true;
    });
    cls->SetSecretArguments("consumePurchaseProduct", {0});
}

std::vector<std::pair<int32_t, std::string>> VerifyAnswers() {
    std::lock_guard lock(Fakes().mutex);
    return Fakes().verifyAnswers;
}

std::vector<std::string> GlobalConsumed() {
    std::lock_guard lock(Fakes().mutex);
    return Fakes().globalConsumed;
}

// ---------------------------------------------------------------- Flexion

void InstallFlexion(const FlexionScript& script) {
    {
        std::lock_guard lock(Fakes().mutex);
        Fakes().flexion = script;
        Fakes().flexionListener.reset();
        Fakes().flexionConsumed.clear();
    }
    RegisterRecord(FlexionItemClass, {"getId", "getPrice", "getPriceCurrencyCode"});
    RegisterRecord(FlexionPurchaseClass,
                   {"getItemId", "getDeveloperPayload", "getToken", "getSignature", "toJson"});
    auto cls = JavaBridge::Register(FlexionClass);
    const auto listener = [] {
        std::lock_guard lock(Fakes().mutex);
        if (!Fakes().flexionListener)
            throw JavaException("java.lang.IllegalStateException", "not initialized");
        return std::make_pair(Fakes().flexionListener, Fakes().flexion);
    };
    cls->SetMethod("initialize", [](const Args& args) -> JavaValue {
        auto proxy = FakeListeners::ListenerArg(args);
        FlexionScript s;
        {
            std::lock_guard lock(Fakes().mutex);
            Fakes().flexionListener = proxy;
            s = Fakes().flexion;
        }
        FakeListeners::Post(proxy, "onInitCallBack", {s.initCode, s.initMessage, std::string("{}")});
        return std::monostate{};
    });
    cls->SetMethod("getProductList", [listener](const Args& args) -> JavaValue {
        auto [proxy, s] = listener();
        std::vector<JavaValue> items;
        if (!args.empty())
            if (const auto* list = std::get_if<JavaRef>(&args[0]))
                for (const auto& id : JavaFakes::ArrayListItems(*list))
                    for (const auto& p : s.products)
                        if (std::get_if<std::string>(&id) && p.id == std::get<std::string>(id))
                            items.emplace_back(NewRecord(FlexionItemClass, {p.id, p.price, p.currency}));
        FakeListeners::Post(proxy, "onGetProductListCallBack",
                            {s.listCode, std::string("list"), NewArrayList(items)});
        return std::monostate{};
    });
    cls->SetMethod("buyItem", [listener](const Args& args) -> JavaValue {
        auto [proxy, s] = listener();
        const std::string productId = Text(args, 0), orderId = Text(args, 1);
        JavaValue purchase;
        if (s.buyCode == 0) {
            const int n = Serial();
            const std::string token = "flexion-token-" + std::to_string(n);
            const std::string receipt = Json{
                {"orderId", "FLX-" + std::to_string(n)},
                {"productId", productId},
                {"developerPayload", orderId},
                {"purchaseToken", token}}.dump();
            ZelTest::Secrets::Register(ZelTest::Secrets::Kind::PurchaseToken, token);
            ZelTest::Secrets::Register(ZelTest::Secrets::Kind::Receipt, receipt);
            purchase = NewRecord(FlexionPurchaseClass,
                                 {productId, orderId, s.nullToken ? std::string(1, '\0') : token,
                                  LocalStore::Sign(s.signingKey, receipt), receipt});
        }
        FakeListeners::Post(proxy, "onBuyItemCallBack", {s.buyCode, s.buyMessage, purchase});
        return std::monostate{};
    });
    cls->SetMethod("consumePurchase", [](const Args& args) -> JavaValue {
        std::lock_guard lock(Fakes().mutex);
        Fakes().flexionConsumed.push_back(Text(args, 0));
        return std::monostate{};
    });
    cls->SetSecretArguments("consumePurchase", {0});
    cls->SetMethod("getPaymentChannel", [](const Args&) -> JavaValue {
        std::lock_guard lock(Fakes().mutex);
        return Fakes().flexion.paymentChannel;
    });
}

std::vector<std::string> FlexionConsumed() {
    std::lock_guard lock(Fakes().mutex);
    return Fakes().flexionConsumed;
}

// ---------------------------------------------------------------- Catappult

void InstallCatappult(bool buyThrows) {
    auto cls = JavaBridge::Register(CatappultClass);
    if (buyThrows) {
        cls->SetFailure("buyItem", "android.content.ActivityNotFoundException", "no browser");
    } else {
        cls->SetResult("buyItem", std::monostate{});
    }
}

// ---------------------------------------------------------------- PayPal

void InstallPaypal(const PaypalScript& script) {
    {
        std::lock_guard lock(Fakes().mutex);
        Fakes().paypal = script;
    }
    auto cls = JavaBridge::Register(PaypalClass);
    if (script.initThrows) {
        cls->SetInstanceFailure("init", "java.lang.IllegalArgumentException", "bad paypal configuration");
    } else {
        cls->SetInstanceResult("init", script.initResult);
    }
    cls->SetInstanceMethod("buyItem", [](const JavaRef&, const Args& args) -> JavaValue {
        auto proxy = FakeListeners::ListenerArg(args);
        PaypalScript s;
        {
            std::lock_guard lock(Fakes().mutex);
            s = Fakes().paypal;
        }
        FakeListeners::Post(
            proxy, "OnFinish",
            {s.succeed, s.errorInfo, s.echoRequest ? Text(args, 0) : std::string("not json"), s.response});
        return true;
    });
    // The configuration and the request carry the client secret.
    cls->SetSecretArguments("init", {1});
    cls->SetSecretArguments("buyItem", {0});
}

}  // namespace TestPhone::StorePayFakes
