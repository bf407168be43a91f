/*
 * Runs purchases through Huawei's Java pay class and follows each one until it is verified.
 * Requests go out through CallHms; answers come back through HmsPayListener, which finds the
 * channel by the static _inst and calls its On...Answer methods. One callback of each kind is
 * stored, so a later request replaces the callback of an earlier one. Init has to come first,
 * since it hands the listener to Java and enables the foreground query. A paid purchase is saved
 * under HmsCompletePaymentPath, consumed and sent for verification, and VerifySuccess then removes
 * the saved record. A static flag keeps the foreground query from running right after a buy
 * answer.
 */
#include "sdk/pay/Stores/HmsPay.hpp"

#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "engine/Text/Format.hpp"
#include "engine/Text/Hex.hpp"
#include "sdk/channel/PayReports.hpp"
#include "sdk/core/Collector/UploadLogUtil.hpp"
#include "sdk/core/Native/NativeCallbacks.hpp"
#include "sdk/core/Threading/ThreadManager.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"
#include "sdk/pay/SDKPayV3.hpp"
#include "sdk/pay/Stores/AppEventSubscription.hpp"

namespace Zel {

using C = SDKPayV3ErrorCode;
using PayReports::Log;

namespace {

// Each store code other than Success collapses into one unknown error. Cancellation is told apart
// only for purchases, in OnBuyAnswer.
C InitOrListCode(int code) { return code == HmsPay::Success ? C::IAS_SUCCESS : C::IAS_ERROR_UNKNOWN_ERROR; }

// A Java String getter's answer as a JSON value: null stays null.
Object ListText(const Engine::JavaValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return Object(*text);
    return Object();
}

// What reading a member of a text that is no JSON object throws.
const char* const kNotAnObject = "Object reference not set to an instance of an object.";

}  // namespace

// The handlers look up _inst at the time of the call instead of holding the channel, so an answer
// that arrives after a reset is dropped. The init answer is moved to the main thread here; the
// list and buy answers run on the calling thread and make that move themselves once they have read
// their data.
HmsPay::HmsPayListener::HmsPayListener() : Engine::JavaProxy(JavaListener) {
    On("onInitCallBack", [](const std::vector<Engine::JavaValue>& args) -> Engine::JavaValue {
        const int code = NativeDetail::IntArg(args, 0);
        const std::string message = NativeDetail::TextArg(args, 1);
        Log(Engine::Format("HmsPayListener onInitCallBack code: {0}, message: {1}", code, message));
        ThreadManager::RunInMainThread([code, message] {
            if (_inst) _inst->OnInitAnswer(code, message);
        });
        return std::monostate{};
    });
    On("onGetProductListCallBack", [](const std::vector<Engine::JavaValue>& args) -> Engine::JavaValue {
        const int code = NativeDetail::IntArg(args, 0);
        const std::string message = NativeDetail::TextArg(args, 1);
        // The size check keeps a call with fewer than three arguments from reading past the end.
        const Engine::JavaValue list = args.size() > 2 ? args[2] : Engine::JavaValue{};
        if (_inst) _inst->OnProductListAnswer(code, message, list);
        return std::monostate{};
    });
    On("onBuyItemCallBack", [](const std::vector<Engine::JavaValue>& args) -> Engine::JavaValue {
        const int code = NativeDetail::IntArg(args, 0);
        if (_inst) _inst->OnBuyAnswer(code, NativeDetail::TextArg(args, 1), NativeDetail::TextArg(args, 2));
        return std::monostate{};
    });
    On("onLogoutCallBack",
       [](const std::vector<Engine::JavaValue>&) -> Engine::JavaValue { return std::monostate{}; });
}

std::string HmsPay::HmsCompletePaymentPath() { return Utils::GlobalUtil::sHmsCompletePaymentPath(); }

HmsPay::HmsPay(std::string mode) : SDKPayV3Proxy(std::move(mode)) {}

// The early return also keeps the channel from being subscribed to app events twice.
void HmsPay::BootstrapInit() {
    if (_inst) return;
    _inst = std::make_shared<HmsPay>(Provider::HMS);
    Register(_inst);
    SubscribeAppEvents(_inst);
}

void HmsPay::ResetForTests() {
    // The subscription is keyed by the channel's address, so it has to be removed while _inst
    // still holds the object.
    if (_inst) V3SDKManager::Instance().UnregisterEvent(static_cast<const void*>(_inst.get()));
    _inst.reset();
    // The flag is static and outlives the instance, so it has to be cleared by hand or the next
    // channel would inherit it.
    _isEnterForegroundOnPurchaseUpdated = false;
}

// Creates the Java object on first use. If that throws, _hmsSDK stays empty and the next call
// tries again. Exceptions pass through to the caller, so each call in this class sits inside a try
// block.
Engine::JavaValue HmsPay::CallHms(const char* method, std::vector<Engine::JavaValue> args) {
    if (!_hmsSDK) _hmsSDK.emplace(JavaClassName);
    return _hmsSDK->Invoke(method, std::move(args));
}

Engine::JavaValue HmsPay::Activity() {
    // GetAndroidCurrentActivity logs its own failure and gives a null object.
    if (!_activity) _activity = Utils::CommonUtil::GetAndroidCurrentActivity();
    return _activity->Ref();
}

void HmsPay::Init(InitCallBack callBack, const std::any&) {
    // Set before the Java call and left set if that call throws, so later foreground changes still
    // try their query.
    _isInit = true;
    // Stored before the Java call, because the listener's answer looks for it and may come at any
    // time after that.
    _initCallBack = std::move(callBack);
    try {
        CallHms("initialize", {Activity(), std::string("pay"), std::make_shared<HmsPayListener>()});
    } catch (const std::exception& e) {
        if (_initCallBack) _initCallBack(C::IAS_ERROR_UNKNOWN_ERROR, e.what(), std::string());
    }
    // Runs even when initialize threw. It is given the same path that OnBuyAnswer saves records
    // under, so purchases left there unverified can be taken up again.
    SDKPayV3::QueryCacheCompletePaymentAndVerifyOrder(HmsCompletePaymentPath(), Provider::HMS);
}

// A normal answer arrives through OnProductListAnswer on the main thread. A failure to start the
// query is reported at once, on the caller's thread.
void HmsPay::ProductList(const ProductIds& products, GetProductListCallBack callBack, const std::any&) {
    _getProductListCallBack = std::move(callBack);
    try {
        // An absent id list reaches the store as no Java list at all.
        std::optional<std::vector<std::optional<std::string>>> ids;
        if (products) ids.emplace(products->begin(), products->end());
        Engine::JavaObject list = Utils::CommonUtil::ConvertList2AndroidArrayList(ids ? &*ids : nullptr);
        CallHms("getProductList", {list.Ref()});
    } catch (const std::exception& e) {
        if (_getProductListCallBack)
            _getProductListCallBack(C::IAS_ERROR_UNKNOWN_ERROR, e.what(), std::string());
    }
}

// The order id travels with the purchase, and OnBuyAnswer reads an "order_id" back out of the
// store's result instead of remembering this one.
void HmsPay::Buy(const BuyItemInfo& info, const std::string& orderID, BuyItemCallBack callBack,
                 const std::any&) {
    Log("HmsPay...Buy: " + orderID);
    _buyItemCallBack = std::move(callBack);
    try {
        CallHms("buyItem", {info.ProductID, orderID});
    } catch (const std::exception& e) {
        if (_buyItemCallBack) _buyItemCallBack(C::IAS_ERROR_UNKNOWN_ERROR, e.what(), std::string());
    }
}

// Works from the verification JSON built in OnBuyAnswer and ignores both ids. Extensions that hold
// no std::string end the call silently; other failures, including the throw below, are only
// logged.
void HmsPay::ConsumeProduct(const std::string&, const std::string&, const std::any& extensions) {
    try {
        const auto* text = std::any_cast<std::string>(&extensions);
        if (!text) return;
        const Object doc = PayReports::ParseJson(*text);
        if (!doc.GetMap()) throw std::runtime_error(kNotAnObject);
        const std::string data = PayReports::Member(doc, "iap_data");
        // Purchase data shorter than two characters, such as the empty text, can't be a JSON
        // object, so the store is not called.
        if (data.size() >= 2) CallHms("consumePurchase", {data});
    } catch (const std::exception& e) {
        Log(Engine::Format("ConsumeProduct exception: {0}", e.what()));
    }
}

// Deletes the saved record once the order is verified, so that it isn't taken up again from the
// cache. The record is identified by the JSON in the extensions, not by the two ids.
void HmsPay::VerifySuccess(const std::string&, const std::string&, const std::any& extensions) {
    try {
        const auto* text = std::any_cast<std::string>(&extensions);
        if (!text) return;
        const Object doc = PayReports::ParseJson(*text);
        SDKPayV3::DeleteCompletePayment(HmsCompletePaymentPath(), doc.GetMap());
    } catch (const std::exception& e) {
        Log(Engine::Format("VerifySuccess exception: {0}", e.what()));
    }
}

// Builds form-style text and encodes the whole of it as Base64. Order "A1", account "42" and
// product "gem" start it as "client_order_id=A1&for_user=42&server_id=&product_id=gem". The server
// id is sent empty, and a missing account leaves its value empty.
std::string HmsPay::CreatePayload(const BuyItemInfo& info, const std::string& jsonParam) {
    if (IsBlank(jsonParam)) return "";
    const Object doc = PayReports::ParseJson(jsonParam);
    const auto m = [&](const char* key) { return PayReports::Member(doc, key); };
    const std::string text =
        "client_order_id=" + m("order_id") + "&for_user=" + info.AccountID.value_or("") +
        "&server_id=&product_id=" + m("product_id") + "&iap_data=" + m("iap_data") +
        "&signature=" + Engine::Hex::PercentEncode(m("signature"), Engine::Hex::kSdkForm);
    return Utils::CommonUtil::EncodeBase64(text, "");
}

// Clearing the flag here limits the skip to one stay in the foreground: the next return queries
// again unless another buy answer comes first.
void HmsPay::OnBackgroundChanged() {
    Log("Reset _isEnterForegroundOnPurchaseUpdated while entry background.");
    _isEnterForegroundOnPurchaseUpdated = false;
}

void HmsPay::OnForegroundChanged() {
    if (!_isInit) return;
    Log("To query google play while entry foreground.");
    // A buy answer has just delivered its result, so a query now could bring the same purchase a
    // second time. In sequence: going to the background clears the flag, the buy answer sets it,
    // and the return to the foreground skips the query.
    if (_isEnterForegroundOnPurchaseUpdated) {
        Log("No query google play while entry foreground.");
        return;
    }
    try {
        CallHms("queryPurchaseData", {});
    } catch (const std::exception& e) {
        Log(std::string("HmsPay queryPurchaseData exception: ") + e.what());
    }
}

// Already on the main thread when called, as the listener posts it there. The data argument is an
// empty string.
void HmsPay::OnInitAnswer(int code, const std::string& message) {
    if (_initCallBack) _initCallBack(InitOrListCode(code), message, std::string());
}

// Copies the Java list into JSON text before moving to the main thread, so no Java reference has
// to cross over.
void HmsPay::OnProductListAnswer(int code, const std::string& message, const Engine::JavaValue& list) {
    Log(Engine::Format(
        "HmsPayListener onGetProductListCallBack code: {0}, message: {1}, productInfoList: {2}", code,
        message, Engine::JavaValueText(list)));
    Qvn::JsonList entries;
    try {
        // Anything but an object reference, such as a null list, leaves the entries empty, and the
        // callback gets an empty JSON array.
        if (const auto* ref = std::get_if<Engine::JavaRef>(&list)) {
            Engine::JavaObject items(*ref);
            const int32_t n = items.Call<int32_t>("size");
            Log("ZEL...HMS onGetProductListCallBack success size: " + std::to_string(n));
            for (int32_t i = 0; i < n; ++i) {
                // An element that isn't an object makes std::get throw. Reading stops there, the
                // entries collected so far are kept, and the answer still goes out with the
                // store's own code.
                Engine::JavaObject item(std::get<Engine::JavaRef>(items.CallWithArgs("get", {i})));
                ObjectMap entry;
                entry.InsertOrAssign("product_id", ListText(item.CallWithArgs("getProductId", {})));
                entry.InsertOrAssign("formatted_price", ListText(item.CallWithArgs("getPrice", {})));
                entry.InsertOrAssign("price_country", Object(std::string()));
                entries.push_back(Object(std::move(entry)));
            }
        }
    } catch (const std::exception& e) {
        Log(std::string("HmsPay product list exception: ") + e.what());
    }
    const std::string json = Qvn::TMiniJSON::Serialize(Object(std::move(entries)));
    // A weak pointer is enough: if the channel is gone when the task runs, the answer is dropped
    // and the task doesn't prolong its life.
    std::weak_ptr<HmsPay> weak = weak_from_this();
    ThreadManager::RunInMainThread([weak, code, message, json] {
        if (auto self = weak.lock())
            if (self->_getProductListCallBack)
                self->_getProductListCallBack(InitOrListCode(code), message, json);
    });
}

void HmsPay::OnBuyAnswer(int code, const std::string& message, const std::string& productResultInfo) {
    // Failing to upload the log must not stop the handling of a purchase, so its exception is
    // swallowed.
    try {
        UploadLogUtil::Instance().UploadCallback("hms_buy_call_back", std::to_string(code), message,
                                                 Provider::HMS, PayReports::Masked(productResultInfo));
    } catch (const std::exception&) {
    }
    // Set for failed and cancelled purchases too, before the code is looked at.
    _isEnterForegroundOnPurchaseUpdated = true;
    Log(Engine::Format("HmsPayListener onBuyItemCallBack code: {0}, message: {1}, productResultInfo: {2}",
                       code, message, PayReports::Masked(productResultInfo)));
    const Object result = PayReports::ParseJson(productResultInfo);
    const std::string orderId = PayReports::Member(result, "order_id");
    const std::string productId = PayReports::Member(result, "product_id");
    std::weak_ptr<HmsPay> weak = weak_from_this();
    if (code != Success) {
        ThreadManager::RunInMainThread([weak, code, message, orderId, productResultInfo] {
            // Cancelling needs only the order id, so it happens even if the channel no longer
            // exists; the callback needs the channel. Code 2 is reported as a cancelled payment,
            // and other failures as an unknown error.
            SDKPayV3::HandleCancelOrder(orderId, message, nullptr);
            auto self = weak.lock();
            if (self && self->_buyItemCallBack)
                self->_buyItemCallBack(
                    code == 2 ? C::IAS_ERROR_PAYMENT_IS_CANCEL : C::IAS_ERROR_UNKNOWN_ERROR, message,
                    productResultInfo);
        });
        return;
    }
    // Tested before anything is saved or consumed, so that without a token the purchase stays
    // unconsumed.
    if (Utils::GlobalUtil::sCharacterJwtToken.Get().empty()) {
        // Left open at Huawei: the next foreground query delivers it again.
        Log("hms pay...onBuyItemCallBack error: GlobalUtil.sCharacterJwtToken is empty");
        return;
    }
    // Renames the store's fields to the keys the later steps read: ConsumeProduct takes
    // "iap_data", and CreatePayload takes all four.
    Qvn::InsertionOrderedMap<std::string, std::string> record;
    record.InsertOrAssign("iap_data", PayReports::Member(result, "in_app_purchase_data"));
    record.InsertOrAssign("signature", PayReports::Member(result, "in_app_signature"));
    record.InsertOrAssign("order_id", orderId);
    record.InsertOrAssign("product_id", productId);
    ThreadManager::RunInMainThread([weak, record, orderId, productId, message, productResultInfo] {
        ObjectMap map;
        for (const auto& [key, value] : record) map.InsertOrAssign(key, Object(value));
        const std::string verification = Qvn::TMiniJSON::Serialize(Object(std::move(map)));
        auto self = weak.lock();
        // The order matters: the record is saved first, and the purchase is consumed only if
        // saving succeeded. Otherwise a crash between consuming and verifying could lose the only
        // copy of the purchase data. Saving stands first in the condition, so it runs even when
        // the channel is gone.
        if (SDKPayV3::SaveCompletePayment(HmsCompletePaymentPath(), record) && self)
            self->ConsumeProduct(productId, orderId, verification);
        // Verification starts whether or not the record was saved or the purchase consumed.
        SDKPayV3::HandleVerifyOrder(verification, Provider::HMS, nullptr);
        // IAS_SUCCESS reports the store's payment; no result of the verification is consulted
        // here.
        if (self && self->_buyItemCallBack)
            self->_buyItemCallBack(C::IAS_SUCCESS, message, productResultInfo);
    });
}

}  // namespace Zel
