#include "sdk/pay/Stores/AndroidPay.hpp"

#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "engine/Text/Format.hpp"
#include "engine/Text/Hex.hpp"
#include "engine/Text/NumberParse.hpp"
#include "sdk/channel/GlobalSDK.hpp"
#include "sdk/channel/PayReports.hpp"
#include "sdk/channel/ZelSdk.hpp"
#include "sdk/core/Native/NativeCallbacks.hpp"
#include "sdk/core/Threading/ZelThreadMgr.hpp"
#include "sdk/core/Types/PayConfig.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/pay/SDKPayV3.hpp"
#include "sdk/pay/Stores/AppEventSubscription.hpp"

namespace Zel {

using C = SDKPayV3ErrorCode;
using Engine::JavaRef;
using Engine::JavaValue;
using PayReports::Log;

namespace {

using Record = Qvn::InsertionOrderedMap<std::string, std::string>;

const char* Bool(bool value) { return value ? "True" : "False"; }

// The stores whose purchases this channel verifies itself.
bool VerifiedHere(const std::string& provider) {
    return provider == SDKPayV3Proxy::Provider::HMS || provider == SDKPayV3Proxy::Provider::FLEXION;
}

void OnMainThread(std::function<void()> fun) {
    Chat::Utils::ZelThreadMgr::RunInMainThread(std::move(fun), false);
}

JavaRef RefArg(const std::vector<JavaValue>& args, size_t i) {
    if (i < args.size())
        if (const auto* ref = std::get_if<JavaRef>(&args[i])) return *ref;
    return {};
}

// A Java String getter of the object; empty text for null, a null object or a failure.
std::string Getter(Engine::JavaObject& object, const char* method) {
    if (object.IsNull()) return {};
    try {
        return object.Call<std::optional<std::string>>(method).value_or("");
    } catch (const std::exception& e) {
        Log(std::string("android pay read ") + method + " exception: " + e.what());
        return {};
    }
}

// The completed-purchase record of a store this channel verifies.
Record PurchaseRecord(const std::string& provider, const JavaRef& info,
                      const std::optional<std::string>& payEnv) {
    Engine::JavaObject object(info);
    const auto g = [&](const char* method) { return Getter(object, method); };
    Record record;
    if (provider == SDKPayV3Proxy::Provider::HMS) {
        record.InsertOrAssign("iap_data", g("getIapData"));
        record.InsertOrAssign("signature", g("getIapSign"));
        record.InsertOrAssign("order_id", g("getOrderId"));
        record.InsertOrAssign("product_id", g("getProductId"));
        record.InsertOrAssign("pay_env", g("getEnv"));
    } else {
        record.InsertOrAssign("product_id", g("getProductId"));
        record.InsertOrAssign("order_id", g("getOrderId"));
        record.InsertOrAssign("purchase_token", g("getIapSign"));
        record.InsertOrAssign("signature", g("getSignature"));
        record.InsertOrAssign("receipt", g("getIapData"));
        record.InsertOrAssign("pay_env", payEnv.value_or(""));
        record.InsertOrAssign("paymentChannel", g("getPaymentChannel"));
    }
    return record;
}

std::string RecordJson(const Record& record) {
    ObjectMap map;
    for (const auto& [key, value] : record) map.InsertOrAssign(key, Object(value));
    return Qvn::TMiniJSON::Serialize(Object(std::move(map)));
}

// The order id of a failed or cancelled purchase, read on the Java thread.
std::optional<std::string> OrderIdOf(const JavaRef& info) {
    if (info.id == 0) return std::nullopt;
    Engine::JavaObject object(info);
    try {
        return object.Call<std::optional<std::string>>("getOrderId");
    } catch (const std::exception& e) {
        Log(std::string("android pay read getOrderId exception: ") + e.what());
        return std::nullopt;
    }
}

// A Java String getter's answer as a JSON value: null stays null, a failure reads as "".
Object NullableGetter(Engine::JavaObject& object, const char* method) {
    try {
        if (auto text = object.Call<std::optional<std::string>>(method)) return Object(std::move(*text));
        return Object();
    } catch (const std::exception& e) {
        Log(std::string("android pay read ") + method + " exception: " + e.what());
        return Object(std::string());
    }
}

// The library's product list as the JSON array text of product entries; what was read
// before a failure stays.
std::string ProductEntries(const JavaValue& list) {
    Qvn::JsonList entries;
    try {
        if (const auto* ref = std::get_if<JavaRef>(&list)) {
            Engine::JavaObject items(*ref);
            const int32_t n = items.Call<int32_t>("size");
            for (int32_t i = 0; i < n; ++i) {
                Engine::JavaObject item = items.Call<Engine::JavaObject>("get", i);
                ObjectMap entry;
                entry.InsertOrAssign("product_id", NullableGetter(item, "getGoodsId"));
                entry.InsertOrAssign("formatted_price", NullableGetter(item, "getPrice"));
                entry.InsertOrAssign("price_country", Object(std::string()));
                entries.push_back(Object(std::move(entry)));
            }
        }
    } catch (const std::exception& e) {
        Log(std::string("android pay product list exception: ") + e.what());
    }
    return Qvn::TMiniJSON::Serialize(Object(std::move(entries)));
}

// The order-creation answer's pay details for the library: the prepay object with the
// game server's id for Oppo, or the prepay text as it came when it is no JSON object.
struct PayDetails {
    std::optional<std::string> callbackUrl;
    std::string extraInfo;
};
std::optional<PayDetails> PayDetailsOf(const std::any& extension, const BuyItemInfo& info) {
    const auto text = AnyText(extension);
    if (!text) return std::nullopt;
    const auto answer = Utils::CommonUtil::String2dict(*text, std::nullopt);
    if (!answer) return std::nullopt;
    std::optional<ObjectMap> prepay = ObjectMap();
    std::string prepayText;
    if (auto it = answer->find("prepay_info"); it != answer->end() && !it->second.IsNull()) {
        prepayText = TextForm(it->second).value_or("");
        prepay = Utils::CommonUtil::String2dict(prepayText, std::nullopt);
    }
    PayDetails details;
    if (!prepay) {
        details.extraInfo = prepayText;
        return details;
    }
    details.callbackUrl = PayReports::Member(&*prepay, "notify_url");
    prepay->InsertOrAssign("oppo_server_id", Object(info.ServerID.value_or("")));
    details.extraInfo = Qvn::TMiniJSON::Serialize(Object(*prepay));
    return details;
}

}  // namespace

// ---------------------------------------------------------------- listeners

ZelPayInitListener::ZelPayInitListener(SDKPayV3Proxy::InitCallBack callBack)
    : Engine::JavaProxy("com.kvozel.listener.IPayInitListener"), _callBack(std::move(callBack)) {
    On("onSuccess", [this](const std::vector<JavaValue>&) -> JavaValue {
        if (auto callback = _callBack) OnMainThread([callback] { callback(C::IAS_SUCCESS, "", std::any()); });
        return std::monostate{};
    });
    On("onFailed", [this](const std::vector<JavaValue>& args) -> JavaValue {
        const std::string msg = NativeDetail::TextArg(args, 0);
        if (auto callback = _callBack)
            OnMainThread([callback, msg] { callback(C::IAS_ERROR_UNKNOWN_ERROR, msg, std::any()); });
        return std::monostate{};
    });
}

ZelPayBuyItemListener::ZelPayBuyItemListener(std::optional<std::string> payEnv,
                                             SDKPayV3Proxy::BuyItemCallBack callBack)
    : Engine::JavaProxy("com.kvozel.listener.IPayBuyItemListener"),
      _payEnv(std::move(payEnv)),
      _callBack(std::move(callBack)) {
    On("onSuccess", [this](const std::vector<JavaValue>& args) -> JavaValue {
        Log("android pay onSuccess");
        AndroidPay::_isEnterForegroundOnPurchaseUpdated = true;
        const JavaRef info = RefArg(args, 0);
        auto self = std::static_pointer_cast<ZelPayBuyItemListener>(shared_from_this());
        OnMainThread([self, info] { self->OnPaid(info); });
        return std::monostate{};
    });
    On("onFailed", [this](const std::vector<JavaValue>& args) -> JavaValue {
        const std::string msg = NativeDetail::TextArg(args, 0);
        Log("android pay fail msg: " + msg);
        AndroidPay::_isEnterForegroundOnPurchaseUpdated = true;
        const std::optional<std::string> orderId = OrderIdOf(RefArg(args, 1));
        OnMainThread([callback = _callBack, orderId, msg] {
            SDKPayV3::HandleCancelOrder(orderId.value_or(""), msg, nullptr);
            if (callback) callback(C::IAS_ERROR_UNKNOWN_ERROR, msg, std::string());
        });
        return std::monostate{};
    });
    On("onCancel", [this](const std::vector<JavaValue>& args) -> JavaValue {
        Log("android pay cancel");
        AndroidPay::_isEnterForegroundOnPurchaseUpdated = true;
        const std::optional<std::string> orderId = OrderIdOf(RefArg(args, 0));
        OnMainThread([callback = _callBack, orderId] {
            SDKPayV3::HandleCancelOrder(orderId.value_or(""), "pay cancel", nullptr);
            if (callback) callback(C::IAS_ERROR_PAYMENT_IS_CANCEL, "pay cancel", std::string());
        });
        return std::monostate{};
    });
}

void ZelPayBuyItemListener::OnPaid(const JavaRef& purchaseInfo) const {
    try {
        const std::string provider = ZelSdk::GetProviderFromCcn();
        if (VerifiedHere(provider)) {
            const Record record = PurchaseRecord(provider, purchaseInfo, _payEnv);
            if (Utils::GlobalUtil::sCharacterJwtToken.Get().empty()) {
                const std::string text =
                    "android pay...onBuyItemCallBack error: GlobalUtil.sCharacterJwtToken is empty.ccn=" +
                    provider;
                Log(text);
                // Left open at the store for the next foreground query; the waiting purchase
                // still hears one answer.
                if (_callBack) _callBack(C::IAS_ERROR_UNKNOWN_ERROR, text, std::string());
                return;
            }
            Log("To verify android pay after buy succeed.ccn=" + provider);
            const std::string data = RecordJson(record);
            if (SDKPayV3::SaveCompletePayment(AndroidPay::ChannelCompletePaymentPath(), record)) {
                if (auto channel = AndroidPay::Instance())
                    channel->ConsumeProduct(record.at("product_id"), record.at("order_id"), std::any(data));
            }
            SDKPayV3::HandleVerifyOrder(data, SDKPayV3Proxy::Provider::ANDROID, nullptr);
        }
        if (_callBack)
            _callBack(C::IAS_SUCCESS, "pay success", purchaseInfo.id ? std::any(purchaseInfo) : std::any());
    } catch (const std::exception& e) {
        Log(std::string("android pay onSuccess exception: ") + e.what());
    }
}

IPayProductListListener::IPayProductListListener(SDKPayV3Proxy::GetProductListCallBack callBack)
    : Engine::JavaProxy("com.kvozel.listener.IPayProductListListener"), _callBack(std::move(callBack)) {
    On("onProductListFinish", [this](const std::vector<JavaValue>& args) -> JavaValue {
        const bool* ok = !args.empty() ? std::get_if<bool>(&args[0]) : nullptr;
        const bool succeed = ok && *ok;
        const std::string msg = NativeDetail::TextArg(args, 1);
        const std::string json = ProductEntries(args.size() > 2 ? args[2] : JavaValue());
        if (auto callback = _callBack)
            OnMainThread([callback, succeed, msg, json] {
                callback(succeed ? C::IAS_SUCCESS : C::IAS_ERROR_UNKNOWN_ERROR, msg, json);
            });
        return std::monostate{};
    });
}

// ---------------------------------------------------------------- channel

std::string AndroidPay::ChannelCompletePaymentPath() {
    return Utils::GlobalUtil::sChannelCompletePaymentPath();
}

AndroidPay::AndroidPay(std::string mode) : SDKPayV3Proxy(std::move(mode)) {}

void AndroidPay::BootstrapInit() {
    if (_inst) return;
    _inst = std::make_shared<AndroidPay>(Provider::ANDROID);
    Register(_inst);
    SubscribeAppEvents(_inst);
}

void AndroidPay::ResetForTests() {
    if (_inst) V3SDKManager::Instance().UnregisterEvent(static_cast<const void*>(_inst.get()));
    _inst.reset();
    _isEnterForegroundOnPurchaseUpdated = false;
}

void AndroidPay::Init(InitCallBack callBack, const std::any& extension) {
    _isInit = true;
    try {
        const bool domestic = ZelSdk::IsDomesticChannel();
        Log(Engine::Format("Android pay init.{0}", Bool(domestic)));
        if (!domestic) {
            GlobalSDK::Instance().GlobalPayInit(callBack, extension);
            return;
        }
        const auto config = Utils::GlobalUtil::sPayConfig;
        _payEnv = config && config->PayEnvironment && !IsBlank(*config->PayEnvironment)
                      ? *config->PayEnvironment
                      : std::string("live");
        Log("Android pay init.payEnv=" + *_payEnv);
        if (VerifiedHere(ZelSdk::GetProviderFromCcn()))
            ZelSdk::CallWithOutActivity(ZelSdk::Action::setPayListener,
                                        std::make_shared<ZelPayBuyItemListener>(_payEnv, nullptr));
        ZelSdk::Call(ZelSdk::Action::PayInit, std::make_shared<ZelPayInitListener>(callBack));
        SDKPayV3::QueryCacheCompletePaymentAndVerifyOrder(ChannelCompletePaymentPath(), Provider::ANDROID);
    } catch (const std::exception& e) {
        Log(Engine::Format("PayInit exception: {0}", e.what()));
        // The facade waits for one answer.
        if (callBack) callBack(C::IAS_ERROR_UNKNOWN_ERROR, e.what(), std::any());
    }
}

void AndroidPay::ProductList(const ProductIds& products, GetProductListCallBack callBack,
                             const std::any& extension) {
    try {
        const bool domestic = ZelSdk::IsDomesticChannel();
        Log(Engine::Format("Android pay productList called.isDomesticChannel={0}", Bool(domestic)));
        if (!domestic) {
            GlobalSDK::Instance().GetGlobalProductList(products, callBack, extension);
            return;
        }
        Engine::JavaObject list = Engine::JavaObject::New("java.util.ArrayList");
        if (products)
            for (const std::string& id : *products) list.Call<JavaValue>("add", id);
        ZelSdk::Call(ZelSdk::Action::PayProductList, list,
                     std::make_shared<IPayProductListListener>(callBack));
    } catch (const std::exception& e) {
        Log(Engine::Format("PayProductList exception: {0}", e.what()));
        if (callBack) callBack(C::IAS_ERROR_UNKNOWN_ERROR, e.what(), std::string("[]"));
    }
}

double AndroidPay::ParseAmount(const std::optional<std::string>& amountStr) {
    try {
        return Engine::ParseDouble(amountStr.value_or(""));
    } catch (const Engine::FormatException&) {
        Log("amount format exception");
        return 0;
    }
}

int32_t AndroidPay::ParseCount(const std::optional<std::string>& countStr) {
    int32_t count = 1;
    try {
        count = Engine::ParseInt32(countStr.value_or(""));
    } catch (const Engine::FormatException&) {
        Log("count format exception");
        return 1;
    }
    if (count < INT16_MIN || count > INT16_MAX)
        throw Engine::OverflowException("Value was either too large or too small for an Int16.");
    return count;
}

void AndroidPay::Buy(const BuyItemInfo& info, const std::string& orderID, BuyItemCallBack callBack,
                     const std::any& extension) {
    bool domestic = false;
    try {
        domestic = ZelSdk::IsDomesticChannel();
        Log(Engine::Format("PayBuyItem.{0}", Bool(domestic)));
        if (!domestic) {
            GlobalSDK::Instance().GlobalBuy(info, orderID, callBack, extension);
            return;
        }
        Engine::JavaObject order = Engine::JavaObject::New(OrderInfoClass);
        order.Call<JavaValue>("setGoodsId", info.ProductID);
        order.Call<JavaValue>("setSdkOrderId", orderID);
        order.Call<JavaValue>("setGoodsName", info.ProductName.value_or(""));
        order.Call<JavaValue>("setGoodsDesc", info.ProductName.value_or(""));
        order.Call<JavaValue>("setAmount", ParseAmount(info.Price));
        order.Call<JavaValue>("setAmountStr", info.Price.value_or(""));
        order.Call<JavaValue>("setCount", ParseCount(info.Quantity));
        if (const auto details = PayDetailsOf(extension, info)) {
            if (details->callbackUrl) order.Call<JavaValue>("setCallbackUrl", *details->callbackUrl);
            Log("payInfo: " + PayReports::Masked(details->extraInfo));
            order.Call<JavaValue>("setExtraInfo", details->extraInfo);
        }
        ZelSdk::Call(ZelSdk::Action::PayBuyItem, order,
                     std::make_shared<ZelPayBuyItemListener>(_payEnv, callBack));
    } catch (const std::exception& e) {
        Log(Engine::Format("PayBuyItem exception: {0}", e.what()));
        if (!domestic) return;
        // The library never saw the purchase: the order goes and the facade hears one answer.
        if (!orderID.empty()) SDKPayV3::HandleCancelOrder(orderID, e.what(), nullptr);
        if (callBack) callBack(C::IAS_ERROR_UNKNOWN_ERROR, e.what(), std::string());
    }
}

void AndroidPay::ConsumeProduct(const std::string& productID, const std::string& zelOrderID,
                                const std::any& extensions) {
    try {
        const bool domestic = ZelSdk::IsDomesticChannel();
        Log(Engine::Format("PayConsume.isDomesticChannel={0}", Bool(domestic)));
        if (!domestic) {
            GlobalSDK::Instance().GlobalConsumeProduct(productID, zelOrderID, extensions);
            return;
        }
        const auto* text = std::any_cast<std::string>(&extensions);
        if (!text) return;
        const Object purchase = PayReports::ParseJson(*text);
        if (!purchase.GetMap())
            throw std::runtime_error("Object reference not set to an instance of an object.");
        const std::string iapData = PayReports::Member(purchase, "iap_data");
        if (iapData.size() >= 2) ZelSdk::Call(ZelSdk::Action::PayConsume, iapData);
    } catch (const std::exception& e) {
        Log(Engine::Format("ConsumeProduct exception: {0}", e.what()));
    }
}

void AndroidPay::VerifySuccess(const std::string& productID, const std::string& zelOrderID,
                               const std::any& extensions) {
    try {
        const bool domestic = ZelSdk::IsDomesticChannel();
        Log(Engine::Format("VerifySuccess isDomesticChannel={0}", Bool(domestic)));
        if (!domestic) {
            GlobalSDK::Instance().GlobalVerifySuccess(productID, zelOrderID, extensions);
            return;
        }
        const auto* text = std::any_cast<std::string>(&extensions);
        if (!text) return;
        const Object parsed = PayReports::ParseJson(*text);
        SDKPayV3::DeleteCompletePayment(ChannelCompletePaymentPath(), parsed.GetMap());
    } catch (const std::exception& e) {
        Log(Engine::Format("VerifySuccess exception: {0}", e.what()));
    }
}

std::string AndroidPay::CreatePayload(const BuyItemInfo& info, const std::string& jsonParam) {
    const bool domestic = ZelSdk::IsDomesticChannel();
    Log(Engine::Format("Android pay create payload.length={0} {1}", static_cast<int64_t>(jsonParam.size()),
                       Bool(domestic)));
    if (!domestic) return GlobalSDK::Instance().GlobalCreatePayload(info, jsonParam);
    if (IsBlank(jsonParam)) return "";
    const Object purchase = PayReports::ParseJson(jsonParam);
    const auto m = [&purchase](const char* key) { return PayReports::Member(purchase, key); };
    const std::string provider = ZelSdk::GetProviderFromCcn();
    Log("Android pay create payload.realProvider=" + provider);
    const std::string forUser = info.AccountID.value_or("");
    std::string text;
    if (provider == Provider::HMS) {
        text = "client_order_id=" + m("order_id") + "&for_user=" + forUser +
               "&server_id=&product_id=" + m("product_id") + "&iap_data=" + m("iap_data") +
               "&signature=" + Engine::Hex::PercentEncode(m("signature"), Engine::Hex::kSdkForm);
    } else if (provider == Provider::WECHAT) {
        const Object iap = PayReports::ParseJson(m("iap_data"));
        text = "mch_id=" + PayReports::Member(iap, "mch_id") +
               "&order_id=" + PayReports::Member(iap, "order_id");
    } else if (provider == Provider::ALIPAY) {
        text = "order_id=" + m("order_id") + "&for_user=" + forUser +
               "&server_id=&transaction_id=" + m("transaction_id") + "&product_id=" + m("product_id") +
               "&receipt=" + m("receipt") + "&env=" + m("pay_env");
    } else if (provider == Provider::FLEXION) {
        text = "client_order_id=" + m("order_id") + "&for_user=" + forUser +
               "&server_id=" + info.ServerID.value_or("") + "&product_id=" + m("product_id") +
               "&signature=" + m("signature") + "&receipt=" + m("receipt") + "&env=" + m("pay_env") +
               "&payment_channel=" + m("paymentChannel");
    } else {
        return "";
    }
    return Utils::CommonUtil::EncodeBase64(text, "");
}

void AndroidPay::OnBackgroundChanged() {
    Log("Reset _isEnterForegroundOnPurchaseUpdated while entry background.");
    _isEnterForegroundOnPurchaseUpdated = false;
}

void AndroidPay::OnForegroundChanged() {
    if (!_isInit || !ZelSdk::IsDomesticChannel()) return;
    Log("To query purchase while entry foreground.");
    if (_isEnterForegroundOnPurchaseUpdated) return;
    try {
        ZelSdk::Call(ZelSdk::Action::QueryPurchase, std::string());
    } catch (const std::exception& e) {
        Log(std::string("Android pay QueryPurchase exception: ") + e.what());
    }
}

}  // namespace Zel
