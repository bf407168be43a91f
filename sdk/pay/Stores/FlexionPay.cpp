#include "sdk/pay/Stores/FlexionPay.hpp"

#include "sdk/channel/PayReports.hpp"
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

std::string TextOf(const JavaValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    return std::string();
}

C InitOrListCode(int code) { return code == 0 ? C::IAS_SUCCESS : C::IAS_ERROR_UNKNOWN_ERROR; }

// A call on a Java object that the listener was handed; null for no object.
JavaValue CallOn(const JavaValue& object, const char* method) {
    const auto* ref = std::get_if<Engine::JavaRef>(&object);
    if (!ref) return JavaValue{};
    Engine::JavaObject handle(*ref);
    return handle.CallWithArgs(method, {});
}

// A Java call that failed (no Flexion class, a Java exception) answers its caller with -1
// and the exception's text instead of throwing through the facade.
template <class Callback>
void AnswerJavaFailure(const Callback& callBack, const char* method, const std::exception& e) {
    Log(std::string("ZEL...Flexion Exception ") + method + ".e=" + e.what());
    if (callBack) callBack(C::IAS_ERROR_UNKNOWN_ERROR, e.what(), std::string());
}

}  // namespace

FlexionPay::AndroidFlexionListener::AndroidFlexionListener() : Engine::JavaProxy(JavaListener) {
    On("onInitCallBack", [](const std::vector<JavaValue>& args) -> JavaValue {
        const int code = NativeDetail::IntArg(args, 0);
        const std::string message = NativeDetail::TextArg(args, 1);
        const std::string data = NativeDetail::TextArg(args, 2);
        Log("Native Init CallBack code: " + std::to_string(code) + ",message: " + message + ",data: " + data);
        ThreadManager::RunInMainThread([code, message, data] {
            if (_initCallBack) _initCallBack(InitOrListCode(code), message, data);
        });
        return std::monostate{};
    });
    On("onGetProductListCallBack", [](const std::vector<JavaValue>& args) -> JavaValue {
        const int code = NativeDetail::IntArg(args, 0);
        const std::string message = NativeDetail::TextArg(args, 1);
        const JavaValue list = args.size() > 2 ? args[2] : JavaValue{};
        Log("Native GetProductList CallBack code: " + std::to_string(code) + ",message: " + message +
            ",itemList: " + Engine::JavaValueText(list));
        ObjectList entries;
        if (const auto* ref = std::get_if<Engine::JavaRef>(&list)) {
            Engine::JavaObject items(*ref);
            const int32_t n = items.Call<int32_t>("size");
            Log("ZEL...Flexion onGetProductListCallBack success size: " + std::to_string(n));
            for (int32_t i = 0; i < n; ++i) {
                const JavaValue item = items.CallWithArgs("get", {i});
                ObjectMap entry;
                entry.InsertOrAssign("product_id", Object(TextOf(CallOn(item, "getId"))));
                entry.InsertOrAssign("formatted_price", Object(TextOf(CallOn(item, "getPrice"))));
                entry.InsertOrAssign("price_country", Object(TextOf(CallOn(item, "getPriceCurrencyCode"))));
                entries.push_back(Object(std::move(entry)));
            }
        }
        const std::string json = Qvn::TMiniJSON::Serialize(Object(std::move(entries)));
        ThreadManager::RunInMainThread([code, message, json] {
            if (_getProductListCallBack) _getProductListCallBack(InitOrListCode(code), message, json);
        });
        return std::monostate{};
    });
    On("onBuyItemCallBack", [](const std::vector<JavaValue>& args) -> JavaValue {
        const int code = NativeDetail::IntArg(args, 0);
        const std::string message = NativeDetail::TextArg(args, 1);
        const JavaValue purchase = args.size() > 2 ? args[2] : JavaValue{};
        Log("Native BuyItem CallBack code: " + std::to_string(code) + ",message: " + message +
            ",purchase: " + Engine::JavaValueText(purchase));
        if (code != 0) {
            // The SDK order stays open here: the facade's next purchase cancels it.
            ThreadManager::RunInMainThread([code, message] {
                if (_buyItemCallBack)
                    _buyItemCallBack(code == 2 ? C::IAS_ERROR_PAYMENT_IS_CANCEL : C::IAS_ERROR_UNKNOWN_ERROR,
                                     message, std::string());
            });
            return std::monostate{};
        }
        ObjectMap record;
        record.InsertOrAssign("product_id", Object(TextOf(CallOn(purchase, "getItemId"))));
        record.InsertOrAssign("order_id", Object(TextOf(CallOn(purchase, "getDeveloperPayload"))));
        record.InsertOrAssign("purchase_token", Object(TextOf(CallOn(purchase, "getToken"))));
        record.InsertOrAssign("signature", Object(TextOf(CallOn(purchase, "getSignature"))));
        record.InsertOrAssign("receipt", Object(TextOf(CallOn(purchase, "toJson"))));
        std::any data;
        if (const auto* ref = std::get_if<Engine::JavaRef>(&purchase)) data = *ref;
        ThreadManager::RunInMainThread([record, message, data] {
            const std::string verification = Qvn::TMiniJSON::Serialize(Object(record));
            SDKPayV3::HandleVerifyOrder(verification, Provider::FLEXION, nullptr);
            if (_buyItemCallBack) _buyItemCallBack(C::IAS_SUCCESS, message, data);
        });
        return std::monostate{};
    });
}

FlexionPay::FlexionPay(std::string mode) : SDKPayV3Proxy(std::move(mode)) {}

void FlexionPay::BootstrapInit() {
    if (_inst) return;
    _inst = std::make_shared<FlexionPay>(Provider::FLEXION);
    Register(_inst);
}

void FlexionPay::ResetForTests() {
    _inst.reset();
    _initCallBack = nullptr;
    _getProductListCallBack = nullptr;
    _buyItemCallBack = nullptr;
}

JavaValue FlexionPay::CallFlexion(const char* method, std::vector<JavaValue> args) {
    std::lock_guard lock(m_javaMutex);
    if (_androidJavaObject.IsNull()) _androidJavaObject = Engine::JavaObject::New(JavaClassName);
    return _androidJavaObject.CallStaticWithArgs(method, std::move(args));
}

void FlexionPay::Init(InitCallBack callBack, const std::any&) {
    const auto config = Utils::GlobalUtil::sPayConfig;
    const std::optional<std::string> env = config ? config->PayEnvironment : std::nullopt;
    Log("ZEL...Flexion Init.configPayEnv=" + env.value_or(""));
    _initCallBack = std::move(callBack);
    _flexionEnv = !env || IsBlank(*env) ? PayConfig::PayEnv::FlexionEnvLive : *env;
    try {
        Engine::JavaObject activity = Utils::CommonUtil::GetAndroidCurrentActivity();
        CallFlexion("initialize",
                    {Engine::JavaDetail::ToJava(activity), std::make_shared<AndroidFlexionListener>()});
    } catch (const std::exception& e) {
        AnswerJavaFailure(_initCallBack, "initialize", e);
    }
}

void FlexionPay::ProductList(const ProductIds& products, GetProductListCallBack callBack, const std::any&) {
    Log("ZEL...Flexion ProductList");
    _getProductListCallBack = std::move(callBack);
    std::optional<std::vector<std::optional<std::string>>> ids;
    if (products) ids.emplace(products->begin(), products->end());
    try {
        Engine::JavaObject list = Utils::CommonUtil::ConvertList2AndroidArrayList(ids ? &*ids : nullptr);
        CallFlexion("getProductList", {Engine::JavaDetail::ToJava(list)});
    } catch (const std::exception& e) {
        AnswerJavaFailure(_getProductListCallBack, "getProductList", e);
    }
}

void FlexionPay::Buy(const BuyItemInfo& info, const std::string& orderID, BuyItemCallBack callBack,
                     const std::any&) {
    Log("ZEL...Flexion BuyItem");
    _buyItemCallBack = std::move(callBack);
    Log("flexion pid: " + info.ProductID);
    try {
        CallFlexion("buyItem", {info.ProductID, orderID});
    } catch (const std::exception& e) {
        AnswerJavaFailure(_buyItemCallBack, "buyItem", e);
    }
}

void FlexionPay::ConsumeProduct(const std::string&, const std::string&, const std::any& extensions) {
    Log("ZEL...Flexion ConsumeProduct");
    const auto* text = std::any_cast<std::string>(&extensions);
    if (!text) return;
    const std::string token = PayReports::Member(PayReports::ParseJson(*text), "purchase_token");
    if (token.size() < 2) return;
    try {
        CallFlexion("consumePurchase", {token});
    } catch (const std::exception& e) {
        Log(std::string("ZEL...Flexion Exception consumePurchase.e=") + e.what());
    }
}

std::string FlexionPay::CreatePayload(const BuyItemInfo& info, const std::string& jsonParam) {
    Log("ZEL...Flexion CreatePayload.length=" + std::to_string(static_cast<int64_t>(jsonParam.size())));
    if (jsonParam.empty()) return "";
    const Object doc = PayReports::ParseJson(jsonParam);
    const auto m = [&](const char* key) { return PayReports::Member(doc, key); };
    const std::string head = "client_order_id=" + m("order_id") + "&for_user=" + info.AccountID.value_or("") +
                             "&server_id=" + info.ServerID.value_or("") + "&product_id=" + m("product_id");
    const std::string tail = "&env=" + _flexionEnv + "&payment_channel=" + GetExtraParams();
    const std::string text = head + "&signature=" + m("signature") + "&receipt=" + m("receipt") + tail;
    // The signature and the receipt are the store's proof of payment: the log leaves them out.
    Log("Flexion CreatePayload: " + head + "&signature=***&receipt=***" + tail);
    Log("Flexion CreatePayload env: " + _flexionEnv);
    return Utils::CommonUtil::EncodeBase64(text, "");
}

std::string FlexionPay::GetExtraParams() {
    try {
        Engine::JavaObject activity = Utils::CommonUtil::GetAndroidCurrentActivity();
        return TextOf(CallFlexion("getPaymentChannel", {Engine::JavaDetail::ToJava(activity)}));
    } catch (const std::exception& e) {
        Log(std::string("ZEL...Flexion Exception getPaymentChannel.e=") + e.what());
        return "";
    }
}

}  // namespace Zel
