/*
 * Plays the Huawei pay SDK against one mutex-guarded state. initialize stores the listener that
 * later answers go to; getProductList, buyItem and queryPurchaseData throw until it has run. A buy
 * with code 0 creates signed purchase data and keeps it open until consumePurchase names the same
 * text, and queryPurchaseData replays what is still open. Handlers release the lock before they
 * post answers to the Java thread.
 */
#include "support/phone/HuaweiPayFakes.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "apps/DemoPhone/JavaFakes.hpp"
#include "apps/DemoPhone/LocalStore.hpp"
#include "support/phone/FakeListeners.hpp"
#include "tests/sdk/SecretRegistry.hpp"

using namespace DemoPhone;
using namespace Engine;

namespace TestPhone::HuaweiPayFakes {
namespace {

using Args = std::vector<JavaValue>;

struct Purchase {
    std::string orderId, productId, data, signature;
};

struct State {
    std::mutex mutex;
    PayScript script;
    std::shared_ptr<JavaProxy> listener;
    std::vector<Purchase> open;
    std::vector<std::string> consumed;
    std::string lastAnswer;
    // Product id and price by Java object id, kept as Java values so that a price can be null.
    std::map<uint64_t, std::pair<JavaValue, JavaValue>> infos;
    // Not reset by InstallPay, so order ids and purchase tokens stay distinct between installs in
    // one process.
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

// Stands for the SDK's rule that initialize comes first. It locks the mutex itself, so handlers
// call it before taking the lock.
std::shared_ptr<JavaProxy> Listener() {
    std::lock_guard lock(Fakes().mutex);
    if (!Fakes().listener) throw JavaException("java.lang.IllegalStateException", "not initialized");
    return Fakes().listener;
}

// Quotes a test text as a JSON string (quotes and backslashes only: the texts are ASCII).
std::string JsonQuote(const std::string& text) {
    // The text {"a":1} becomes "{\"a\":1}".
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The purchase data is itself JSON and is embedded as a quoted string, so a reader who unquotes it
// gets back the exact text that was signed. The other fields are inserted unescaped and must not
// contain quotes.
std::string ResultJson(const Purchase& p) {
    return R"({"order_id":")" + p.orderId + R"(","product_id":")" + p.productId +
           R"(","in_app_purchase_data":)" + JsonQuote(p.data) + R"(,"in_app_signature":")" + p.signature +
           "\"}";
}

// Serves both buys and replays. The answer is stored before it is posted, so a test woken by the
// callback already reads this one from LastBuyAnswer. Locks the mutex, so the caller must have
// released it.
void AnswerPurchase(const std::shared_ptr<JavaProxy>& listener, int32_t code, const std::string& message,
                    const Purchase& p) {
    {
        std::lock_guard lock(Fakes().mutex);
        Fakes().lastAnswer = ResultJson(p);
    }
    FakeListeners::Post(listener, "onBuyItemCallBack", {code, message, ResultJson(p)});
}

}  // namespace

void InstallPay(const PayScript& script) {
    {
        std::lock_guard lock(Fakes().mutex);
        Fakes().script = script;
        Fakes().listener.reset();
        Fakes().open.clear();
        Fakes().consumed.clear();
    }
    auto info = JavaBridge::Register(ProductInfoClass);
    info->SetConstructor([](const JavaRef& self, const Args& args) {
        std::lock_guard lock(Fakes().mutex);
        // Both arguments are required: at() throws when the constructor gets fewer than two.
        Fakes().infos[self.id] = {args.at(0), args.at(1)};
    });
    info->SetInstanceMethod("getProductId", [](const JavaRef& self, const Args&) -> JavaValue {
        std::lock_guard lock(Fakes().mutex);
        return Fakes().infos[self.id].first;
    });
    info->SetInstanceMethod("getPrice", [](const JavaRef& self, const Args&) -> JavaValue {
        std::lock_guard lock(Fakes().mutex);
        return Fakes().infos[self.id].second;
    });

    auto cls = JavaBridge::Find(HmsSdkClass);
    // A class left by an earlier install is reused with its recorded calls dropped; the SetMethod
    // calls below then bind its handlers anew.
    if (cls)
        cls->ClearCalls();
    else
        cls = JavaBridge::Register(HmsSdkClass);
    cls->SetMethod("initialize", [](const Args& args) -> JavaValue {
        auto listener = FakeListeners::ListenerArg(args);
        PayScript s;
        {
            std::lock_guard lock(Fakes().mutex);
            // Stored whatever initCode says, so later calls find a listener even when the scripted
            // initialization reports a failure.
            Fakes().listener = listener;
            s = Fakes().script;
        }
        FakeListeners::Post(listener, "onInitCallBack", {s.initCode, s.initMessage});
        return std::monostate{};
    });
    cls->SetMethod("getProductList", [](const Args& args) -> JavaValue {
        auto listener = Listener();
        std::vector<std::string> ids;
        if (!args.empty())
            if (const auto* list = std::get_if<JavaRef>(&args[0]))
                for (const auto& item : JavaFakes::ArrayListItems(*list))
                    if (const auto* id = std::get_if<std::string>(&item)) ids.push_back(*id);
        PayScript s;
        {
            std::lock_guard lock(Fakes().mutex);
            s = Fakes().script;
        }
        auto arrayList = JavaBridge::Find(JavaFakes::ArrayListClass);
        auto infos = JavaBridge::Find(ProductInfoClass);
        const JavaRef out = arrayList->Construct({});
        // Keeps the script's order and leaves out products that were not asked for; an id
        // requested twice is not listed twice.
        for (const auto& [id, price] : s.products)
            if (std::find(ids.begin(), ids.end(), id) != ids.end())
                arrayList->InvokeInstance(out, "add",
                                          {infos->Construct({id, price ? JavaValue(*price) : JavaValue()})});
        FakeListeners::Post(listener, "onGetProductListCallBack", {s.listCode, s.listMessage, out});
        return std::monostate{};
    });
    cls->SetMethod("buyItem", [](const Args& args) -> JavaValue {
        auto listener = Listener();
        Purchase p;
        PayScript s;
        {
            std::lock_guard lock(Fakes().mutex);
            s = Fakes().script;
            const int n = ++Fakes().serial;
            p.orderId = Text(args, 1);
            p.productId = Text(args, 0);
            // Any other code leaves data and signature empty and opens nothing, though the answer
            // still names order and product. With serial 2, product "gem.a" and order "o1", the
            // data holds orderId "hms-2", developerPayload "o1" and purchaseToken "hms-token-2".
            if (s.buyCode == 0) {
                p.data = R"({"orderId":"hms-)" + std::to_string(n) + R"(","productId":")" + p.productId +
                         R"(","developerPayload":")" + p.orderId + R"(","purchaseToken":"hms-token-)" +
                         std::to_string(n) + "\"}";
                p.signature = LocalStore::Sign(s.signingKey, p.data);
                // Signature and token are registered here, before AnswerPurchase hands them to the
                // listener.
                ZelTest::Secrets::Register(ZelTest::Secrets::Kind::Signature, p.signature);
                ZelTest::Secrets::Register(ZelTest::Secrets::Kind::PurchaseToken,
                                           "hms-token-" + std::to_string(n));
                Fakes().open.push_back(p);
            }
        }
        // Outside the locked block because AnswerPurchase takes the same mutex, which would
        // deadlock if still held.
        AnswerPurchase(listener, s.buyCode, s.buyMessage, p);
        return std::monostate{};
    });
    cls->SetMethod("consumePurchase", [](const Args& args) -> JavaValue {
        const std::string data = Text(args, 0);
        std::lock_guard lock(Fakes().mutex);
        Fakes().consumed.push_back(data);
        // Matches on the exact data text; re-formatted JSON would leave the purchase open, yet the
        // text is still recorded as consumed.
        std::erase_if(Fakes().open, [&](const Purchase& p) { return p.data == data; });
        return std::monostate{};
    });
    cls->SetMethod("queryPurchaseData", [](const Args&) -> JavaValue {
        auto listener = Listener();
        std::vector<Purchase> open;
        {
            std::lock_guard lock(Fakes().mutex);
            open = Fakes().open;
        }
        // Replays use code 0 whatever buyCode is now, one callback per open purchase, oldest
        // first. Each replaces the last answer, so LastBuyAnswer ends on the newest open purchase.
        for (const auto& p : open) AnswerPurchase(listener, 0, "open purchase", p);
        return std::monostate{};
    });
}

std::vector<std::string> Consumed() {
    std::lock_guard lock(Fakes().mutex);
    return Fakes().consumed;
}

std::string LastBuyAnswer() {
    std::lock_guard lock(Fakes().mutex);
    return Fakes().lastAnswer;
}

}  // namespace TestPhone::HuaweiPayFakes
