/*
 * Runs PayPal checkouts through one Java object and answers the game on the main thread. Init
 * copies environment, client id and secret out of the pay configuration, and it has to run before
 * Buy and CreatePayload, which read those copies. Buy turns the purchase into a JSON request and
 * hands it over with a fresh listener. When the checkout ends, OnFinish takes order and product
 * from the request text it receives, so the channel keeps no state per order. A finished checkout
 * goes to SDKPayV3::HandleVerifyOrder and then to the caller. Prices come from the Pay service,
 * not from PayPal.
 */
#include "sdk/pay/Stores/PaypalPay.hpp"

#include <stdexcept>

#include "sdk/channel/PayReports.hpp"
#include "sdk/core/Http/SDKCore.hpp"
#include "sdk/core/Native/NativeCallbacks.hpp"
#include "sdk/core/Threading/ThreadManager.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/pay/SDKPayV3.hpp"

namespace Zel {

using C = SDKPayV3ErrorCode;
using Engine::JavaValue;
using PayReports::Log;

namespace {

std::string Bool(bool value) { return value ? "True" : "False"; }

// An absent value becomes a null Object, so its key still appears in the JSON as null instead of
// as an empty string.
Object TextOrNull(const std::optional<std::string>& text) { return text ? Object(*text) : Object(); }

// A member of a parsed object; null when it is missing (also for a value that is null).
Object MemberOrNull(const ObjectMap& map, const char* key) {
    auto it = map.find(key);
    return it == map.end() ? Object() : it->second;
}

}  // namespace

PaypalPay::PaypalPurchaseListener::PaypalPurchaseListener(BuyItemCallBack callBack)
    : Engine::JavaProxy(JavaListener), _callBack(std::move(callBack)) {
    // The handler is registered on this same listener, so the captured this is the object that
    // carries the callback.
    On("OnFinish", [this](const std::vector<JavaValue>& args) -> JavaValue {
        // A missing first argument, or one that is not a bool, counts as a failed checkout, so a
        // malformed answer leads to no verification.
        const auto* succeed = args.empty() ? nullptr : std::get_if<bool>(&args[0]);
        OnFinish(succeed && *succeed, NativeDetail::TextArg(args, 1), NativeDetail::TextArg(args, 2),
                 NativeDetail::TextArg(args, 3));
        return std::monostate{};
    });
}

void PaypalPay::PaypalPurchaseListener::OnFinish(bool succeed, const std::string& errorInfo,
                                                 const std::string& request, const std::string& response) {
    Log("Native paypal callback." + Bool(succeed) + " " + errorInfo);
    // Copied to a local so that the tasks posted below own their callback and do not depend on
    // this listener still being alive.
    BuyItemCallBack callBack = _callBack;
    if (!succeed) {
        const std::string message = "Fail buy item with paypal. " + errorInfo;
        Log(message);
        // Nothing is verified; the SDK order stays open (the facade's next purchase cancels it).
        ThreadManager::RunInMainThread([callBack, message] {
            if (callBack) callBack(C::IAS_ERROR_UNKNOWN_ERROR, message, std::any());
        });
        return;
    }
    // sdkOrderId and productName are keys that Buy writes. A request with sdkOrderId "A1" and
    // productName "gem" becomes {"order_id":"A1","product_id":"gem"}. Text that does not parse to
    // an object gives null for both.
    const Object sent = PayReports::ParseJson(request);
    ObjectMap verification;
    const ObjectMap* map = sent.GetMap();
    verification.InsertOrAssign("order_id", map ? MemberOrNull(*map, "sdkOrderId") : Object());
    verification.InsertOrAssign("product_id", map ? MemberOrNull(*map, "productName") : Object());
    const std::string text = Qvn::TMiniJSON::Serialize(Object(std::move(verification)));
    // Both calls share one task, so the caller's callback runs after HandleVerifyOrder has been
    // called. IAS_SUCCESS reports the finished checkout; the outcome of the verification is not
    // looked at here.
    ThreadManager::RunInMainThread([callBack, text, errorInfo, response] {
        SDKPayV3::HandleVerifyOrder(text, Provider::PAYPAL, nullptr);
        if (callBack) callBack(C::IAS_SUCCESS, errorInfo, response);
    });
}

PaypalPay::PaypalPay(std::string mode) : SDKPayV3Proxy(std::move(mode)) {}

void PaypalPay::BootstrapInit() {
    if (_inst) return;
    _inst = std::make_shared<PaypalPay>(Provider::PAYPAL);
    Register(_inst);
}

Engine::JavaObject& PaypalPay::JavaObject() {
    // The lock keeps two threads from creating the Java object twice. If New throws, the member
    // stays null and the next call tries again.
    std::lock_guard lock(m_javaMutex);
    if (_androidJavaObject.IsNull()) _androidJavaObject = Engine::JavaObject::New(JavaClassName);
    return _androidJavaObject;
}

void PaypalPay::Init(InitCallBack callBack, const std::any&) {
    // Without a pay configuration the environment still falls back to PaypalEnvLive, but the
    // client id is then blank and Init stops at that check. The checks come before the
    // assignments, so a rejected configuration leaves the values of an earlier Init in place.
    const auto config = Utils::GlobalUtil::sPayConfig;
    const std::string env = config ? config->GetPayEnv().value_or(PayConfig::PayEnv::PaypalEnvLive)
                                   : std::string(PayConfig::PayEnv::PaypalEnvLive);
    const std::string clientId = config ? config->PaypalClientId.value_or("") : std::string();
    const std::string secret = config ? config->PaypalSecret.value_or("") : std::string();
    if (IsBlank(env)) {
        Log("Fail init paypal while env invalid.");
        return;
    }
    if (IsBlank(clientId)) {
        Log("Fail init paypal while clientId invalid.");
        return;
    }
    if (IsBlank(secret)) {
        Log("Fail init paypal while secret invalid.");
        return;
    }
    _payPalEnv = env;
    _clientId = clientId;
    _secret = secret;
    Log("ZEL=>Paypal init.");
    // Stored before InitAndroidPlatform, which answers through this member before it returns.
    _initCallBack = std::move(callBack);
    InitAndroidPlatform();
    Log("ZEL<=Paypal init");
}

void PaypalPay::InitAndroidPlatform() {
    Log("ZEL=>Paypal init android platform.");
    try {
        ObjectMap configuration;
        configuration.InsertOrAssign("clientId", Object(_clientId));
        configuration.InsertOrAssign("returnUrl", Object(ReturnUrl));
        configuration.InsertOrAssign("secret", Object(_secret));
        configuration.InsertOrAssign("environment", Object(_payPalEnv));
        configuration.InsertOrAssign("currencyCode", Object("usd"));
        configuration.InsertOrAssign("userAction", Object("PAY_NOW"));
        Engine::JavaObject activity = Utils::CommonUtil::GetAndroidCurrentActivity();
        Engine::JavaObject application = activity.Call<Engine::JavaObject>("getApplication");
        const bool result = JavaObject().Call<bool>(
            "init", application, Qvn::TMiniJSON::Serialize(Object(std::move(configuration))));
        Log("ZEL=>Paypal init finish android platform.succeed=" + Bool(result));
    } catch (const std::exception& e) {
        Log(std::string("ZEL=>Paypal init android platform  ex:") + e.what());
        AnswerInit(C::IAS_ERROR_UNKNOWN_ERROR, std::string(" Initial android paypal exception.") + e.what());
        // Leaves here so that the success answer below does not follow the failure answer.
        return;
    }
    AnswerInit(C::IAS_SUCCESS, "Initial android paypal succeed.");
}

// Exceptions of the game's callback end here. The success answer is given outside the try block of
// InitAndroidPlatform, so without this catch they would escape from Init.
void PaypalPay::AnswerInit(C code, const std::string& message) {
    if (!_initCallBack) return;
    try {
        _initCallBack(code, message, std::string());
    } catch (const std::exception& e) {
        Log(std::string("Exception do paypal init callback.e=") + e.what());
    }
}

// The product ids are ignored: the list is requested for the SDK client id and the PayPal
// provider.
void PaypalPay::ProductList(const ProductIds&, GetProductListCallBack callBack, const std::any&) {
    Log("ZEL=>Paypal To get productList");
    SDKPayV3::GetBuyList(
        SDKCore::ClientId(), Provider::PAYPAL,
        [callBack](bool success, const std::string& message, const std::optional<std::string>& data) {
            // Stays empty when the service reports success without data; the caller then gets
            // IAS_SUCCESS with an empty std::any.
            std::optional<std::string> text;
            if (success && data) {
                const Object parsed = PayReports::ParseJson(data);
                const ObjectMap* map = parsed.GetMap();
                // The default iterator is a placeholder for the case without a map. It is not
                // touched, because the test below checks map first.
                auto it = map ? map->find("buy_list") : ObjectMap::const_iterator();
                if (!map || it == map->end()) {
                    // The list is required: an answer without one is no price list.
                    if (callBack) callBack(C::IAS_ERROR_UNKNOWN_ERROR, message, std::any());
                    return;
                }
                // The list member alone is passed on: {"buy_list":[{"a":1}],"x":2} reaches the
                // caller as [{"a":1}].
                text = Qvn::TMiniJSON::Serialize(it->second);
            }
            Log("ZEL=>Paypal Got productList." + Bool(success) + " " + message + " " + text.value_or(""));
            if (!callBack) return;
            if (success) {
                callBack(C::IAS_SUCCESS, message, text ? std::any(*text) : std::any());
            } else {
                callBack(C::IAS_ERROR_UNKNOWN_ERROR, message, std::any());
            }
        },
        std::string(), std::string(), std::string());
}

void PaypalPay::Buy(const BuyItemInfo& info, const std::string& orderID, BuyItemCallBack callBack,
                    const std::any& extension) {
    (void)extension;
    // The order answer's PayPal order must carry its id: without one the facade hears the
    // failure (it catches what a channel's Buy throws).
    std::optional<std::string> thirdOrderId;
    // PrepayInfo that is not a JSON object skips the id check, and orderId then goes out as null.
    const Object prepay = PayReports::ParseJson(info.PrepayInfo);
    if (const ObjectMap* map = prepay.GetMap()) {
        auto id = map->find("id");
        if (id == map->end())
            throw std::out_of_range("The given key 'id' was not present in the dictionary.");
        thirdOrderId = TextForm(id->second);
    }
    Log("ZEL=>Paypal start Buy Info:" + PayReports::MaskedInfo(info) +
        " thirdOrderId=" + thirdOrderId.value_or(""));

    std::string guid = SDKCore::NewGuid();
    // A hyphenated GUID of 36 characters shrinks to its 32 digits.
    std::erase(guid, '-');
    ObjectMap request;
    request.InsertOrAssign("orderId", TextOrNull(thirdOrderId));
    // OnFinish looks up sdkOrderId and productName by these exact names, so renaming either key
    // here would leave the verification without its order or product.
    request.InsertOrAssign("sdkOrderId", Object(orderID));
    request.InsertOrAssign("clientId", Object(_clientId));
    request.InsertOrAssign("secret", Object(_secret));
    request.InsertOrAssign("debug", Object(Utils::LogUtil::GetInternalLogEnable()));
    request.InsertOrAssign("customRandomId", Object(guid));
    request.InsertOrAssign("price", TextOrNull(info.Price));
    request.InsertOrAssign("priceCurrency", TextOrNull(info.Currency));
    request.InsertOrAssign("productName", TextOrNull(info.ProductName));
    request.InsertOrAssign("description", Object(info.ProductID));
    request.InsertOrAssign("quantity", TextOrNull(info.Quantity));
    // The text for Java is fixed before the log copy is made, so removing the secret from that
    // copy does not change what is sent.
    const std::string text = Qvn::TMiniJSON::Serialize(Object(request));
    // The log shows the request without the secret, and the client id masked.
    ObjectMap shown = request;
    shown.Erase("secret");
    shown.InsertOrAssign("clientId", Object("***"));
    Log("ZEL=>Paypal to call native buy " + Qvn::TMiniJSON::Serialize(Object(std::move(shown))));
    try {
        // The new listener carries this purchase's callback, so overlapping purchases each answer
        // their own caller.
        JavaObject().Call<JavaValue>("buyItem", text, std::make_shared<PaypalPurchaseListener>(callBack));
    } catch (const std::exception& e) {
        // No PayPal class or a Java failure: the caller hears it instead of an exception.
        const std::string message = std::string("Fail buy item with paypal. ") + e.what();
        Log(message);
        if (callBack) callBack(C::IAS_ERROR_UNKNOWN_ERROR, message, std::any());
    }
}

void PaypalPay::ConsumeProduct(const std::string&, const std::string&, const std::any&) {
    Log("ZEL=>Paypal ConsumeProduct");
}

std::string PaypalPay::CreatePayload(const BuyItemInfo& info, const std::string& jsonParam) {
    Log("ZEL=>Paypal start create payload");
    if (jsonParam.empty()) return "";
    const Object doc = PayReports::ParseJson(jsonParam);
    const auto m = [&](const char* key) { return PayReports::Member(doc, key); };
    // The text is built in head, receipt and tail so that the log can show the same payload with
    // the receipt replaced by "***". Order A1 for account 77 begins
    // "client_order_id=A1&for_user=77&server_id=".
    const std::string head = "client_order_id=" + m("order_id") + "&for_user=" + info.AccountID.value_or("") +
                             "&server_id=&transaction_id=" + m("transaction_id") +
                             "&product_id=" + m("product_id") + "&receipt=";
    const std::string tail = "&env=" + _payPalEnv;
    const std::string text = head + m("receipt") + tail;
    Log("Paypal CreatePayload " + head + "***" + tail);
    return Utils::CommonUtil::EncodeBase64(text, "");
}

}  // namespace Zel
