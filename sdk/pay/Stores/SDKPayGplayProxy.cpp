/*
 * Drives Google Play billing: it connects the client, fetches prices, opens purchases, settles
 * them at Google and sends them for verification while the store file still lists them.
 * BootstrapInit has to run first, because listeners and posted tasks find the channel through
 * _inst. A request made while disconnected is cached and marked by a flag, and OnSetupSuccess
 * resumes it. Google's answers arrive on library threads, and game callbacks are mostly posted to
 * the main thread. m_mutex guards the cached requests, callbacks and Java objects; callbacks are
 * copied out under it and called after its release.
 */
#include "sdk/pay/Stores/SDKPayGplayProxy.hpp"

#include <algorithm>
#include <cctype>

#include "engine/Application.hpp"
#include "engine/Log.hpp"
#include "engine/Text/Hex.hpp"
#include "sdk/channel/PayReports.hpp"
#include "sdk/core/Threading/ThreadManager.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"
#include "sdk/pay/SDKPayV3.hpp"
#include "sdk/pay/Stores/AppEventSubscription.hpp"

namespace Zel {

using PayReports::Fmt;
using PayReports::Log;
using C = SDKPayV3ErrorCode;
using Engine::JavaObject;
using Engine::JavaValue;

namespace {

constexpr const char* kPlatform = "gplay";

// The lambda takes unsigned char because std::tolower is undefined for negative char values, which
// bytes of UTF-8 text can have.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}
// Blank text gives an empty string before substr could be called with npos. For " ok " the first
// kept index is 1 and the last is 2, so the length is 2 - 1 + 1 = 2.
std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n\f\v");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n\f\v") - b + 1);
}

// Callers pass a key of their own for each guarded step, and return early when this is true.
bool TooQuick(const std::string& key, int ms) {
    return Utils::CommonUtil::Instance().IsApiInvokedTooQuick(key, ms);
}

// A null or a value of another type reads as an empty string instead of throwing, as std::get
// would.
std::string TextOf(const JavaValue& v) {
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    return {};
}

// Tells a missing key from an empty value. NativeConsumePurchase needs the difference, because a
// missing isAcknowledged rules out acknowledging.
std::optional<std::string> Field(const SDKPayGplayProxy::Record& record, const std::string& key) {
    auto it = record.find(key);
    if (it == record.end()) return std::nullopt;
    return it->second;
}

// Values stay strings in the JSON, so a purchase state goes out as "1" and not as the number 1.
std::string RecordJson(const SDKPayGplayProxy::Record& record) {
    ObjectMap map;
    for (const auto& [k, v] : record) map.InsertOrAssign(k, Object(v));
    return Qvn::TMiniJSON::Serialize(Object(std::move(map)));
}

// A listener proxy whose methods act on the channel while it lives.
std::shared_ptr<Engine::JavaProxy> MakeListener(
    const std::string& iface, std::weak_ptr<SDKPayGplayProxy> owner,
    std::vector<std::pair<std::string, std::function<void(SDKPayGplayProxy&, const std::vector<JavaValue>&)>>>
        methods) {
    // The handlers hold the channel weakly. The channel itself keeps several of these proxies, and
    // a strong pointer would form a cycle that keeps both alive. An answer that comes after the
    // channel is gone finds lock() empty and returns a null value.
    auto proxy = std::make_shared<Engine::JavaProxy>(iface);
    for (auto& [name, fn] : methods)
        proxy->On(name, [owner, fn = std::move(fn)](const std::vector<JavaValue>& args) -> JavaValue {
            if (auto self = owner.lock()) fn(*self, args);
            return JavaValue();
        });
    return proxy;
}

// Consume and acknowledge answers: failures become milestones, nothing else changes.
void SettleAnswer(const char* what, const char* action, const std::vector<JavaValue>& args) {
    // Nothing may escape into the Java callback, so a malformed answer is dropped. A failed
    // consume is not repeated here: the purchase stays open at Google, and a later
    // QueryPurchaseAsync can list it again.
    try {
        const BillingResultView r = ReadBillingResult(args, 0);
        if (!r.present) {
            Log(std::string("ZEL<=GPay ") + what + " billingResult is null");
            return;
        }
        Log(Fmt(std::string("ZEL=>GPay ") + what + " responseCode={0}, debugMessage={1}", r.code,
                r.debugMessage));
        if (r.code != 0) PayReports::Upload(action, std::to_string(r.code), r.debugMessage, kPlatform, "");
    } catch (const std::exception&) {
    }
}

}  // namespace

// ---------------------------------------------------------------- channel and connection

std::shared_ptr<SDKPayGplayProxy> SDKPayGplayProxy::_inst;

SDKPayGplayProxy::SDKPayGplayProxy(std::string mode) : SDKPayV3Proxy(std::move(mode)) {}

SDKPayGplayProxy::~SDKPayGplayProxy() {
    V3SDKManager::Instance().UnregisterEvent(static_cast<const void*>(this));
    // InitHeartBeat registers its quit handler with this address as the owner, so it is removed by
    // event name and the same address.
    V3SDKManager::Instance().UnregisterEvent(std::string("OnApplicationQuit"),
                                             static_cast<const void*>(this));
}

void SDKPayGplayProxy::BootstrapInit() {
    if (_inst) return;
    // Set before a listener is made. The listener getters pass _inst as owner and keep the proxy,
    // so one made earlier would hold an empty owner for good and ignore its answers.
    _inst = std::make_shared<SDKPayGplayProxy>(Provider::GOOGLE_PAY);
    Register(_inst);
    SubscribeAppEvents(_inst);
}

void SDKPayGplayProxy::ResetForTests() {
    // The heart beat is stopped while the instance can still be reached. The flags below are
    // static and outlive the instance, so they are cleared one by one.
    if (_inst) _inst->ResetHeartBeat();
    _inst.reset();
    _billingClientReady = false;
    isGetProductListSetup = false;
    isBuyItemSetup = false;
    _isBuyItemRetry = false;
    _isEnterForegroundOnPurchaseUpdated = false;
    sIsGetProductListDisconnectRetry = false;
    sIsBuyItemDisconnectRetry = false;
    Utils::GlobalUtil::sInitGoogleServiceConnectRetryCount = 0;
}

// The code decides first. With another code the message can still mark a disconnect: it is
// trimmed, lowered and searched for the known text, so case and surrounding words do not matter.
// An empty message does not count.
bool SDKPayGplayProxy::IsServiceDisconnected(int code, const std::string& message) {
    if (code == BillingResponseCode::SERVICE_DISCONNECTED) return true;
    const std::string m = Lower(Trim(message));
    return !m.empty() && m.find(Lower(Trim(std::string(Utils::GlobalUtil::sGoogleServiceDisconnected)))) !=
                             std::string::npos;
}

// Creates the wrapper on first use; if its constructor throws, the pointer stays null and the next
// call tries again. Other methods copy _googlePay without creating it, so before Init or
// startSetup they find null and do nothing.
std::shared_ptr<GooglePay> SDKPayGplayProxy::GetGooglePay() {
    std::lock_guard lock(m_mutex);
    if (!_googlePay) _googlePay = std::make_shared<GooglePay>();
    return _googlePay;
}

JavaObject SDKPayGplayProxy::HostActivity() {
    std::lock_guard lock(m_mutex);
    // The activity is looked up once and kept. Callers receive their own JavaObject over the kept
    // reference and can use it after the lock is released.
    if (!_host_activity) _host_activity = Utils::CommonUtil::GetAndroidCurrentActivity();
    return _host_activity->IsNull() ? JavaObject() : JavaObject(_host_activity->Ref());
}

std::shared_ptr<Engine::JavaProxy> SDKPayGplayProxy::mBillingClientStateListener() {
    std::lock_guard lock(m_mutex);
    // One state listener serves the first connection and the reconnects alike, since it carries no
    // data of a single request.
    if (!_billing_client_state_listener)
        _billing_client_state_listener =
            MakeListener("com.android.billingclient.api.BillingClientStateListener",
                         std::static_pointer_cast<SDKPayGplayProxy>(_inst ? _inst : nullptr),
                         {{"onBillingSetupFinished",
                           [](SDKPayGplayProxy& s, const auto& a) { s.OnBillingSetupFinished(a); }},
                          {"onBillingServiceDisconnected",
                           [](SDKPayGplayProxy& s, const auto&) { s.OnBillingServiceDisconnected(); }}});
    return _billing_client_state_listener;
}

std::shared_ptr<Engine::JavaProxy> SDKPayGplayProxy::mPurchasesUpdatedListener() {
    std::lock_guard lock(m_mutex);
    // This proxy receives Google's own purchase updates, and QueryPurchaseAsync also invokes it by
    // hand with purchases it found open.
    if (!_purchases_updated_listener)
        _purchases_updated_listener = MakeListener(
            "com.android.billingclient.api.PurchasesUpdatedListener", _inst,
            {{"onPurchasesUpdated", [](SDKPayGplayProxy& s, const auto& a) { s.OnPurchasesUpdated(a); }}});
    return _purchases_updated_listener;
}

std::shared_ptr<Engine::JavaProxy> SDKPayGplayProxy::mConsumeResponseListener() {
    std::lock_guard lock(m_mutex);
    if (!_consume_response_listener)
        _consume_response_listener =
            MakeListener("com.android.billingclient.api.ConsumeResponseListener", _inst,
                         {{"onConsumeResponse", [](SDKPayGplayProxy&, const auto& a) {
                               SettleAnswer("onConsumeResponse", "channel_consume", a);
                           }}});
    return _consume_response_listener;
}

std::shared_ptr<Engine::JavaProxy> SDKPayGplayProxy::mAcknowledgePurchaseResponseListener() {
    std::lock_guard lock(m_mutex);
    if (!_acknowledgePurchaseResponseListener)
        _acknowledgePurchaseResponseListener =
            MakeListener("com.android.billingclient.api.AcknowledgePurchaseResponseListener", _inst,
                         {{"onAcknowledgePurchaseResponse", [](SDKPayGplayProxy&, const auto& a) {
                               SettleAnswer("onAcknowledgePurchaseResponse", "channel_acknowledge", a);
                           }}});
    return _acknowledgePurchaseResponseListener;
}

void SDKPayGplayProxy::Init(InitCallBack callBack, const std::any&) {
    Log("ZEL=>GPay init start.");
    // Stays -1 when creating the wrapper or its Java side fails. Success here means the client was
    // built; the connection is opened later by startSetup, on the first ProductList or Buy.
    int code = -1;
    // A missing Java class answers -1 instead of throwing through the payment facade.
    try {
        if (auto pay = GetGooglePay()) {
            JavaObject activity = Utils::CommonUtil::GetAndroidCurrentActivity();
            code = pay->Initial(mPurchasesUpdatedListener(), &activity) ? 0 : -1;
        }
    } catch (const std::exception& e) {
        Log(std::string("ZEL<=GPay init ex:") + e.what());
    }
    // Called outside the try block, so an exception of the game's callback is not mistaken for a
    // failed start.
    if (callBack) callBack(static_cast<C>(code), "Gplay pay init invoked", std::any(std::string()));
    Log("ZEL<=GPay init finish.");
}

void SDKPayGplayProxy::startSetup() {
    Log("ZEL=>GPay startSetup");
    // The request waiting for the setup hears the failure instead of waiting for ever.
    const auto answerWaiting = [](const std::string& what) {
        // exchange reads and clears the flag in one step, so a waiting request is answered once
        // even if another thread looks at the same moment. A waiting price list is answered before
        // a waiting purchase.
        if (isGetProductListSetup.exchange(false)) {
            PostProductListAnswer(C::IAS_ERROR_UNKNOWN_ERROR, "Get Google product list error : " + what);
        } else if (isBuyItemSetup.exchange(false)) {
            PostBuyAnswer(C::IAS_ERROR_UNKNOWN_ERROR, "NativeBuyItem error! -> " + what);
        }
    };
    try {
        if (!GetGooglePay()) {
            Engine::Log::Error("startSetup error! mBillingClient = null");
            answerWaiting("mBillingClient = null");
            return;
        }
        // A fresh setup serves the request that has just been made. Leftover retry marks would let
        // a later connection repeat an older query or purchase.
        sIsGetProductListDisconnectRetry = false;
        sIsBuyItemDisconnectRetry = false;
        if (_inst) _inst->StartServiceConnection();
        Log("ZEL<=GPay startSetup");
    } catch (const std::exception& e) {
        Log(std::string("ZEL<=GPay startSetup ex:") + e.what());
        answerWaiting(e.what());
    }
}

void SDKPayGplayProxy::StartServiceConnection() {
    Log("ZEL=>GPay StartServiceConnection");
    std::shared_ptr<GooglePay> pay;
    {
        // The pointer is copied and the lock released first, because the listener getter below
        // takes m_mutex again. The result arrives later in OnBillingSetupFinished.
        std::lock_guard lock(m_mutex);
        pay = _googlePay;
    }
    if (pay) pay->StartConnection(mBillingClientStateListener());
}

void SDKPayGplayProxy::EndConnection() {
    try {
        std::shared_ptr<GooglePay> pay;
        {
            std::lock_guard lock(m_mutex);
            pay = _googlePay;
        }
        // An unconnected client is left alone. Clearing the flag afterwards sends the next
        // ProductList or Buy through startSetup instead of to a closed connection.
        if (_billingClientReady && pay) {
            pay->EndConnection();
            _billingClientReady = false;
        }
    } catch (const std::exception& e) {
        Log(std::string("ZEL<=GPay EndConnection e:") + e.what());
    }
}

// Without a wrapper this is false, and OnSetupSuccess then answers that the store is not
// supported.
bool SDKPayGplayProxy::IsProductListFeatureSupported() {
    std::shared_ptr<GooglePay> pay;
    {
        std::lock_guard lock(m_mutex);
        pay = _googlePay;
    }
    return pay && pay->IsProductListFeatureSupported();
}

void SDKPayGplayProxy::PostProductListAnswer(C code, const std::string& message) {
    ThreadManager::RunInMainThread([code, message] {
        // The local shared pointer keeps the channel alive while the callbacks run. They are
        // looked up when the task runs, not when it is posted, so the answer goes to the callback
        // stored at that time.
        auto self = _inst;
        if (!self) return;
        GetProductListCallBack cb;
        std::optional<ProductListRequest> request;
        {
            std::lock_guard lock(self->m_mutex);
            cb = self->_getProductListCallback;
            request = self->_productListRequest;
        }
        // Both ProductList overloads wait behind the same setup flag, so both possible receivers
        // are served: the id form with empty text, the other form with no list.
        if (cb) cb(code, message, std::any(std::string()));
        if (request && request->ProductListCallBack)
            request->ProductListCallBack(code, message, std::nullopt);
    });
}

// Answers the id form of ProductList alone. NativeGetProductList and its response serve that form,
// so a stored ProductListRequest is left untouched.
void SDKPayGplayProxy::PostIdsAnswer(C code, const std::string& message, const std::string& data) {
    ThreadManager::RunInMainThread([code, message, data] {
        auto self = _inst;
        if (!self) return;
        GetProductListCallBack cb;
        {
            std::lock_guard lock(self->m_mutex);
            cb = self->_getProductListCallback;
        }
        if (cb) cb(code, message, std::any(data));
    });
}

// Queues the answer for the main thread, which suits library threads and catch blocks;
// PostBuyAnswerNow calls the callback directly.
void SDKPayGplayProxy::PostBuyAnswer(C code, const std::string& message) {
    ThreadManager::RunInMainThread([code, message] {
        auto self = _inst;
        if (!self) return;
        BuyItemCallBack cb;
        {
            std::lock_guard lock(self->m_mutex);
            cb = self->_buyItemCallback;
        }
        if (cb) cb(code, message, std::any(std::string()));
    });
}

void SDKPayGplayProxy::OnBillingSetupFinished(const std::vector<JavaValue>& args) {
    const BillingResultView r = ReadBillingResult(args, 0);
    if (r.code == BillingResponseCode::OK) {
        // Set before the task is posted, so a ProductList or Buy that runs in between uses the
        // connection at once instead of starting a second setup.
        _billingClientReady = true;
        ThreadManager::RunInMainThread([] {
            if (auto self = _inst) self->OnSetupSuccess();
        });
        return;
    }
    const auto text = [&](const char* head) {
        return Fmt(std::string(head) + ", Google responseCode:{0}, debugMessage:{1}", r.code, r.debugMessage);
    };
    Log(text("ZEL=>GPay onBillingSetupFinished failed"));
    // One failed setup answers one waiting request: first a price list, then a purchase, then the
    // two repeats after a disconnect. The exchange clears the mark that was found. The failure is
    // uploaded as a milestone when no request was waiting, limited by the 200 ms guard.
    if (isGetProductListSetup.exchange(false)) {
        PostProductListAnswer(C::IAS_ERROR_GOOGLE_SDK_ERROR, text("Get Google product list has setup error"));
    } else if (isBuyItemSetup.exchange(false)) {
        PostBuyAnswer(C::IAS_ERROR_GOOGLE_SDK_ERROR, text("Do Google purchase has setup error"));
    } else if (sIsGetProductListDisconnectRetry.exchange(false)) {
        PostProductListAnswer(C::IAS_ERROR_GOOGLE_SDK_ERROR,
                              text("Retry Google product list has setup error"));
    } else if (sIsBuyItemDisconnectRetry.exchange(false)) {
        PostBuyAnswer(C::IAS_ERROR_GOOGLE_SDK_ERROR, text("Retry Google purchase has setup error"));
    } else if (!TooQuick("GP_onBillingSetupFinished_Failed", 200)) {
        PayReports::Upload("channel_pay_init", "IAS_ERROR_GOOGLE_SDK_ERROR",
                           text("onBillingSetupFinished failed"), kPlatform, "");
    }
}

void SDKPayGplayProxy::OnSetupSuccess() {
    Log("ZEL=>GPay onBillingSetupFinished success");
    if (!IsProductListFeatureSupported()) {
        const std::string text = "product details are not supported by Play Store on the current device";
        Log(text);
        GetProductListCallBack cb;
        {
            std::lock_guard lock(m_mutex);
            cb = _getProductListCallback;
        }
        if (cb) cb(C::GPLAY_STORE_NOT_SUPPORT, text, std::any());
        return;
    }
    // Purchases still open at Google are requested before a waiting purchase is launched, so they
    // can enter the save, consume and verify path.
    QueryPurchaseAsync();
    InitHeartBeat();
    std::optional<std::vector<std::string>> cache;
    std::optional<BuyItemInfo> info;
    std::string orderId;
    {
        // The three values are copied under one lock, so the item and the order id come from the
        // same Buy.
        std::lock_guard lock(m_mutex);
        cache = _productListCache;
        info = _buyItemInfoCache;
        orderId = _orderIdCache;
    }
    if (isGetProductListSetup) {
        isGetProductListSetup = false;
        // The cached ids are present when the id form of ProductList ran with a list; the other
        // overload leaves its request in _productListRequest, handled next.
        if (cache) {
            Log("To query gp play product list after isGetProductListSetup.");
            NativeGetProductList(*cache, false);
        }
        std::optional<ProductListRequest> request;
        {
            std::lock_guard lock(m_mutex);
            // The request is moved out, so a later setup cannot run it twice. ProductList is then
            // called without the lock, which it takes itself.
            request.swap(_productListRequest);
        }
        if (request)
            ProductList(request->zelProductList ? &*request->zelProductList : nullptr,
                        request->ProductListCallBack, request->Extension);
    } else if (isBuyItemSetup) {
        isBuyItemSetup = false;
        if (info && !IsBlank(orderId)) NativeBuyItem(*info, orderId, false);
    } else if (sIsGetProductListDisconnectRetry) {
        if (cache) {
            // Cleared before the query. The argument true marks the call as the repeat, so another
            // disconnect ends in an error answer instead of a further attempt.
            sIsGetProductListDisconnectRetry = false;
            Log("To query gp play product list after isGetProductListDisconnectRetry.");
            NativeGetProductList(*cache, true);
        }
    } else if (sIsBuyItemDisconnectRetry) {
        // The mark is cleared when item and order id are both there; the order id is the one the
        // interrupted purchase already had.
        if (info && !IsBlank(orderId)) {
            sIsBuyItemDisconnectRetry = false;
            NativeBuyItem(*info, orderId, true);
        }
    }
}

void SDKPayGplayProxy::OnBillingServiceDisconnected() {
    Log("ZEL=>GPay BillingServiceDisconnected");
    // The counter limits automatic reconnects. If the constant were 3, counts 0 to 5 would
    // reconnect and a disconnect at count 6 would be ignored. Disconnects dropped by the 300 ms
    // guard do not count.
    if (Utils::GlobalUtil::sInitGoogleServiceConnectRetryCount >= 2 * GOOGLE_SERVICE_CONNECT_RETRY_MAX)
        return;
    if (TooQuick("GP_onBillingServiceDisconnected", 300)) return;
    auto self = _inst;
    if (!self) return;
    // Ends the old connection and clears the ready flag first, so requests made during the
    // reconnect wait for the setup.
    self->EndConnection();
    ++Utils::GlobalUtil::sInitGoogleServiceConnectRetryCount;
    // A failing reconnect ends this Java task, as the library's own exceptions do.
    self->StartServiceConnection();
}

// ---------------------------------------------------------------- prices

void SDKPayGplayProxy::ProductList(const ProductIds& products, GetProductListCallBack callBack,
                                   const std::any&) {
    Log("ZEL=>GPay ProductList");
    {
        // The cache is filled before the connection is checked, because OnSetupSuccess takes the
        // ids from it. Dropping the stored request of the other overload keeps a failure of this
        // query from reaching that older caller as well.
        std::lock_guard lock(m_mutex);
        _productListRequest.reset();
        _getProductListCallback = std::move(callBack);
        _productListCache = products;
    }
    if (_billingClientReady) {
        Log("ZEL=>GPay ProductList...NativeGetProductList");
        isGetProductListSetup = false;
        NativeGetProductList(products, false);
    } else {
        Log("ZEL=>GPay ProductList...startSetup");
        // Set before startSetup: the setup answer comes on another thread, possibly before
        // startSetup returns, and has to find the mark.
        isGetProductListSetup = true;
        startSetup();
    }
    Log("ZEL<=GPay ProductList");
}

void SDKPayGplayProxy::NativeGetProductList(const ProductIds& products, bool isSdkInternalInvoke) {
    Log("ZEL=>GPay NativeGetProductList.");
    if (TooQuick("GP_NativeGetProductList", 200)) return;
    try {
        // OnProductDetailsResponse reads this to decide whether a disconnect earns a repeat or an
        // error answer.
        isSdkInternalInvokeGetProductList = isSdkInternalInvoke;
        std::shared_ptr<GooglePay> pay;
        {
            std::lock_guard lock(m_mutex);
            pay = _googlePay;
        }
        if (pay) {
            auto listener =
                MakeListener("com.android.billingclient.api.ProductDetailsResponseListener", _inst,
                             {{"onProductDetailsResponse",
                               [](SDKPayGplayProxy& s, const auto& a) { s.OnProductDetailsResponse(a); }}});
            // The wrapper refuses an absent list as it refuses an empty one.
            pay->QueryProductDetailsAsync(products.value_or(std::vector<std::string>()),
                                          GooglePay::ProductTypeInApp, listener);
        }
    } catch (const std::exception& e) {
        Log(std::string("ZEL<=GPay NativeGetProductList ex:") + e.what());
        // A failure to start the query reaches the caller as an answer on the main thread, not as
        // an exception.
        PostIdsAnswer(C::IAS_ERROR_UNKNOWN_ERROR, std::string("Get Google product list error : ") + e.what(),
                      "");
    }
}

void SDKPayGplayProxy::OnProductDetailsResponse(const std::vector<JavaValue>& args) {
    try {
        const BillingResultView r = ReadBillingResult(args, 0);
        Log(Fmt("ZEL=>GPay onProductDetailsResponse, Google responseCode:{0}, debugMessage:{1}", r.code,
                r.debugMessage));
        const auto text = [&](const char* head) {
            return Fmt(std::string(head) + ", Google responseCode:{0}, debugMessage:{1}", r.code,
                       r.debugMessage);
        };
        if (r.code != BillingResponseCode::OK) {
            if (IsServiceDisconnected(r.code, r.debugMessage)) {
                _billingClientReady = false;
                // A first disconnect sets the retry mark and reconnects; OnSetupSuccess then runs
                // the cached query again with the internal flag true. A second disconnect lands in
                // this branch and the caller gets the error, so one request leads to at most one
                // repeat.
                if (isSdkInternalInvokeGetProductList) {
                    sIsGetProductListDisconnectRetry = false;
                    PostIdsAnswer(C::IAS_ERROR_GOOGLE_SDK_ERROR,
                                  text("Retry Google product list still failed"), "");
                } else {
                    sIsGetProductListDisconnectRetry = true;
                    StartServiceConnection();
                }
            } else if (r.code == BillingResponseCode::USER_CANCELED) {
                PostIdsAnswer(C::IAS_ERROR_PAYMENT_IS_CANCEL, text("Get Google product list cancel"), "");
            } else {
                PostIdsAnswer(C::IAS_ERROR_GOOGLE_SDK_ERROR, text("Get Google product list error"), "");
            }
            return;
        }
        JavaObject list = JavaObjectOf(args.size() > 1 ? args[1] : JavaValue());
        // A null list is read as having no entries.
        const int32_t size = list.IsNull() ? 0 : list.Call<int32_t>("size");
        Log("ZEL=>GPay onSkuDetailsResponse success size:" + std::to_string(size));
        ObjectList entries;
        for (int32_t i = 0; i < size; ++i) {
            JavaObject detail = JavaObjectOf(list.CallWithArgs("get", {i}));
            // A value the library leaves null stays null in the list.
            const auto orNull = [](const std::optional<std::string>& v) { return v ? Object(*v) : Object(); };
            Object price, currency, discount;
            const std::optional<std::string> id = detail.Call<std::optional<std::string>>("getProductId");
            // Google returns null here for a product without a one-time offer, such as a
            // subscription. Its price fields then stay null in the JSON.
            JavaObject offer = JavaObjectOf(detail.CallWithArgs("getOneTimePurchaseOfferDetails", {}));
            if (!offer.IsNull()) {
                price = orNull(offer.Call<std::optional<std::string>>("getFormattedPrice"));
                currency = orNull(offer.Call<std::optional<std::string>>("getPriceCurrencyCode"));
                discount = orNull(offer.Call<std::optional<std::string>>("getFormattedPrice"));
            }
            Log("ZEL=>GPay onProductDetailsResponse success product_id:" + id.value_or("") +
                ",formatted_price:" + TextForm(price).value_or("") +
                " ,introductoryPrice:" + TextForm(discount).value_or(""));
            ObjectMap entry;
            entry.InsertOrAssign("product_id", orNull(id));
            entry.InsertOrAssign("formatted_price", price);
            entry.InsertOrAssign("price_country", currency);
            entry.InsertOrAssign("discount_price", discount);
            entries.push_back(Object(std::move(entry)));
        }
        const std::string json = Qvn::TMiniJSON::Serialize(Object(std::move(entries)));
        sIsGetProductListDisconnectRetry = false;
        {
            std::lock_guard lock(m_mutex);
            // NativeBuyItem needs Google's own detail objects to open a purchase; the JSON text is
            // not enough. The list is stored before the success callback is posted, so a Buy made
            // from that callback finds it.
            mProductDetailsList = list.IsNull() ? JavaObject() : JavaObject(list.Ref());
        }
        ThreadManager::RunInMainThread([json] {
            Log("ZEL=>GPay onProductDetailsResponse success...invoke callback");
            auto self = _inst;
            if (!self) return;
            GetProductListCallBack cb;
            {
                std::lock_guard lock(self->m_mutex);
                cb = self->_getProductListCallback;
            }
            if (IsBlank(json)) {
                if (cb)
                    cb(C::IAS_ERROR_GOOGLE_SDK_ERROR,
                       "Get Google product list finish, but product list is empty", std::any(json));
                return;
            }
            // A details answer shows that the connection works, so later calls may go straight to
            // the client.
            _billingClientReady = true;
            if (cb) cb(C::IAS_SUCCESS, "Get Google product list success", std::any(json));
        });
    } catch (const std::exception& e) {
        const std::string what = e.what();
        ThreadManager::RunInMainThread([what] { Log("ZEL=>GPay onProductDetailsResponse ex:" + what); });
        PostIdsAnswer(C::IAS_ERROR_UNKNOWN_ERROR, "onProductDetailsResponse error : " + what, "");
    }
}

void SDKPayGplayProxy::ProductList(const ZelProductList* zelProductList, OnSkuDetailsQueryResponse callBack,
                                   const std::any& extension) {
    Log("ZEL=>GPay get product list start.");
    {
        std::lock_guard lock(m_mutex);
        _productListRequest.reset();
    }
    if (_billingClientReady) {
        Log("ZEL=>GPay get product list...NativeGetProductList");
        isGetProductListSetup = false;
        // The query gathers Google's native detail objects in this list, while the parsed entries
        // go to the callback. Both are kept: the first for NativeBuyItem, the second for
        // GoodsTypeOf.
        auto collector = std::make_shared<AndroidArrayList>();
        // Weak, so that a query still under way does not keep a dropped channel alive. The
        // caller's callback still runs in that case.
        std::weak_ptr<SDKPayGplayProxy> weak = _inst;
        auto done = [weak, collector, callBack](C code, const std::string& message,
                                                const std::optional<std::vector<ObjectMap>>& list) {
            if (auto self = weak.lock()) {
                std::lock_guard lock(self->m_mutex);
                // The native list is replaced on success alone, so a failed query leaves the
                // earlier details usable for a purchase.
                if (code == C::IAS_SUCCESS) {
                    const JavaObject& native = collector->GetNativeAndroidJavaObject();
                    self->mProductDetailsList = native.IsNull() ? JavaObject() : JavaObject(native.Ref());
                }
                self->_globalProductList = list;
            }
            if (callBack) callBack(code, message, list);
        };
        std::shared_ptr<GooglePay> pay;
        {
            std::lock_guard lock(m_mutex);
            pay = _googlePay;
        }
        _googleBillingClient.QuerySkuDetailsAsync(zelProductList, done, pay, collector);
    } else {
        {
            std::lock_guard lock(m_mutex);
            // The product list is copied, because the pointer belongs to the caller and may be
            // invalid once the setup finishes. The request is stored before the flag is set, so
            // whoever sees the flag also finds the request.
            _productListRequest.emplace(
                zelProductList ? std::optional<ZelProductList>(*zelProductList) : std::nullopt, callBack,
                extension);
        }
        Log("ZEL=>GPay to start setup  for get productList.");
        isGetProductListSetup = true;
        startSetup();
    }
    Log("ZEL=>GPay get productList finish.");
}

// ---------------------------------------------------------------- completed purchases

std::string SDKPayGplayProxy::EscapeSignature(const std::string& signature) {
    // A Base64 signature can hold '+', '/' and '=', which have meanings of their own in a query,
    // so it is percent-encoded before it enters a record.
    return Engine::Hex::PercentEncode(signature, Engine::Hex::kSdkQueryValue);
}

// Searches the list of the last ZelProductList query. If an id occurs more than once the last
// entry decides, and an entry without goods_type resets the result. Without a list the type is
// unknown, which NativeConsumePurchase treats as a case of its own.
std::optional<std::string> SDKPayGplayProxy::GoodsTypeOf(const std::string& productId) {
    std::lock_guard lock(m_mutex);
    std::optional<std::string> goods;
    if (!_globalProductList) return goods;
    for (const ObjectMap& entry : *_globalProductList) {
        auto id = entry.find("product_id");
        if (id == entry.end() || TextForm(id->second) != productId) continue;
        auto g = entry.find("goods_type");
        goods = g == entry.end() ? std::nullopt : TextForm(g->second);
    }
    return goods;
}

SDKPayGplayProxy::Record SDKPayGplayProxy::ReadPurchase(JavaObject& list, int32_t index, int32_t count,
                                                        const std::string& milestone, bool withGoodsType) {
    // A null purchase still gives a complete record: empty texts, state "0" and isAcknowledged
    // "False".
    JavaObject p = JavaObjectOf(list.CallWithArgs("get", {index}));
    std::string productId, token, signature, json, accountIds, profileId;
    int32_t state = 0;
    bool acknowledged = false;
    if (!p.IsNull()) {
        JavaObject products = JavaObjectOf(p.CallWithArgs("getProducts", {}));
        // The first product stands for the purchase; an empty product list leaves the id empty.
        if (!products.IsNull() && products.Call<int32_t>("size") > 0)
            productId = TextOf(products.CallWithArgs("get", {0}));
        token = p.Call<std::optional<std::string>>("getPurchaseToken").value_or("");
        state = p.Call<int32_t>("getPurchaseState");
        signature = EscapeSignature(p.Call<std::optional<std::string>>("getSignature").value_or(""));
        acknowledged = p.Call<bool>("isAcknowledged");
        json = p.Call<std::optional<std::string>>("getOriginalJson").value_or("");
        JavaObject ids = JavaObjectOf(p.CallWithArgs("getAccountIdentifiers", {}));
        if (!ids.IsNull()) {
            accountIds = ids.Call<std::optional<std::string>>("getObfuscatedAccountId").value_or("");
            profileId = ids.Call<std::optional<std::string>>("getObfuscatedProfileId").value_or("");
        }
    }
    // Without these identifiers the purchase cannot be tied fully to an SDK order and player, so a
    // milestone is uploaded with the purchase JSON masked. The record is built all the same.
    if (IsBlank(profileId) || IsBlank(accountIds))
        PayReports::Upload("channel_buy_result", "IAS_SUCCESS",
                           Fmt(milestone, index, count, accountIds, PayReports::Masked(json)), kPlatform, "");
    std::string account, character, server;
    std::vector<std::string> parts;
    // Splits at '|' and keeps empty parts: "77|c5|s2" gives account 77, character c5 and server
    // s2, and "77||s2" still has three parts with an empty character. With fewer than three parts
    // the three fields stay empty. NativeBuyItem builds this text in the same order.
    for (size_t start = 0;;) {
        const size_t bar = accountIds.find('|', start);
        parts.push_back(accountIds.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    if (parts.size() >= 3) {
        account = parts[0];
        character = parts[1];
        server = parts[2];
    }
    Record r;
    r.InsertOrAssign("product_id", productId);
    r.InsertOrAssign("order_id", profileId);
    r.InsertOrAssign("reason", "");
    r.InsertOrAssign("purchase_token", token);
    r.InsertOrAssign("purchase_state", std::to_string(state));
    r.InsertOrAssign("signature", signature);
    r.InsertOrAssign("iap_data", json);
    r.InsertOrAssign("character_id", character);
    r.InsertOrAssign("account_id", account);
    r.InsertOrAssign("server_id", server);
    // Needed for choosing between consume and acknowledge. GetSuccessOrderInfo leaves it out,
    // since its records go to the purchase callback.
    if (withGoodsType) r.InsertOrAssign("goods_type", GoodsTypeOf(productId).value_or(""));
    r.InsertOrAssign("isAcknowledged", acknowledged ? "True" : "False");
    return r;
}

void SDKPayGplayProxy::HandlePayResultSuccess(const JavaValue& purchases, const std::string& callFrom) {
    Log("ZEL=>GPay HandlePayResultSuccess start.");
    JavaObject list = JavaObjectOf(purchases);
    // A null list counts as -1, so the loop does not run and GplayVerifyOrder returns on the empty
    // result.
    const int32_t count = list.IsNull() ? -1 : list.Call<int32_t>("size");
    Records results;
    for (int32_t i = 0; i < count; ++i) {
        Record r = ReadPurchase(list, i, count,
                                "GetObfuscatedProfileId is null. HandlePayResultSuccess. index={0}/{1} "
                                "AccountId={2} iap_data={3}",
                                true);
        results.push_back(r);
        // Saved before it is consumed. Once consumed, Google no longer reports the purchase as
        // open, and this record is what the heart beat can still verify after a crash or a failed
        // request.
        SaveCompletePayment(r);
        NativeConsumePurchase(Field(r, "goods_type").value_or(""), Field(r, "isAcknowledged"),
                              Field(r, "purchase_state").value_or(""),
                              Field(r, "purchase_token").value_or(""));
    }
    GplayVerifyOrder(results, callFrom);
    Log("ZEL<=GPay HandlePayResultSuccess finish.");
}

void SDKPayGplayProxy::NativeConsumePurchase(const std::string& goodsType,
                                             const std::optional<std::string>& isAcknowledged,
                                             const std::string& purchaseState,
                                             const std::string& purchaseToken) {
    Log("ZEL=>GPay NativeConsume goods_type=" + goodsType +
        ", isAcknowledged=" + isAcknowledged.value_or("") + ", purchaseState=" + purchaseState);
    const std::string goods = Lower(Trim(goodsType));
    // State "1" with isAcknowledged "False" needs acknowledging; "True", another state or a
    // missing isAcknowledged does not. The comparison ignores case, because records hold "True"
    // and "False".
    const bool acknowledgeNeeded = purchaseState == "1" && isAcknowledged && Lower(*isAcknowledged) != "true";
    std::shared_ptr<GooglePay> pay;
    {
        std::lock_guard lock(m_mutex);
        pay = _googlePay;
    }
    // Without a wrapper there is nothing to settle the purchase with.
    if (!pay) return;
    const auto consume = [&] {
        Log("ZEL=>GPay NativeConsumePurchase");
        pay->ConsumeAsync(purchaseToken, mConsumeResponseListener());
    };
    const auto acknowledge = [&] {
        pay->AcknowledgePurchase(purchaseToken, mAcknowledgePurchaseResponseListener());
    };
    // An unknown type is consumed and, where needed, acknowledged as well, so it is covered
    // whichever kind it is.
    if (goods.empty()) {
        consume();
        if (acknowledgeNeeded) acknowledge();
    } else if (goods == "subscription") {
        // Google does not allow a subscription to be consumed, so acknowledging is the one step
        // here. Other known types are consumed, which also acknowledges them.
        if (acknowledgeNeeded) acknowledge();
    } else {
        consume();
    }
}

void SDKPayGplayProxy::GplayVerifyOrder(const std::optional<Records>& records, const std::string& callFrom) {
    Log("ZEL=>GPay GplayVerifyOrder start.");
    if (!records || records->empty()) {
        Log("ZEL=>GPay GplayVerifyOrder...return");
        return;
    }
    for (const Record& record : *records) {
        // The check uses Google's original JSON, not the record's own fields.
        const Object iap = PayReports::ParseJson(Field(record, "iap_data"));
        const std::string googleOrder = PayReports::Member(iap, "orderId");
        const std::string profile = PayReports::Member(iap, "obfuscatedProfileId");
        // A record qualifies with an order number starting "GPA." and a profile id, which is the
        // SDK order id. One with orderId "GPA.1" and no profile id is deleted from the store, so
        // the heart beat does not send it again and again.
        if (!googleOrder.starts_with("GPA.") || profile.empty()) {
            DeleteCompletePayment(record);
            continue;
        }
        const std::string json = RecordJson(record);
        // Records are verified in tasks of their own, with copies of what they need. callFrom is
        // passed along as verifyFrom to tell a fresh purchase from a heart beat. The stored record
        // stays until ConsumeProduct or DeleteCompletePayment removes it.
        ThreadManager::RunInMainThread([json, googleOrder, callFrom] {
            Log("ZEL=>GPay GplayVerifyOrder To handle verify order." + googleOrder);
            SDKPayV3::HandleVerifyOrder(json, kPlatform, nullptr, {{"verifyFrom", callFrom}});
        });
    }
    Log("ZEL<=GPay GplayVerifyOrder finish.");
}

void SDKPayGplayProxy::InitHeartBeat() {
    try {
        std::lock_guard lock(m_mutex);
        // OnSetupSuccess calls this after each successful setup, so an existing timer is kept and
        // the quit handler is not registered twice for it.
        if (heartBeatTimer) return;
        std::weak_ptr<SDKPayGplayProxy> weak = _inst;
        V3SDKManager::Instance().RegisterEvent(
            std::string("OnApplicationQuit"),
            [weak](const EventArgs&) {
                if (auto self = weak.lock()) self->ResetHeartBeat();
            },
            static_cast<const void*>(this));
        Log("Init google pay heart beat.");
        // The channel owns the timer, so the timer's function holds the channel weakly; a strong
        // pointer would keep both alive.
        heartBeatTimer = Engine::Timer::Create(heartBeatInterval, [weak] {
            if (auto self = weak.lock()) self->HeartBeatCallback();
        });
        heartBeatTimer->Start();
    } catch (const std::exception& e) {
        Log(std::string("Exception init google pay heart beat.e=") + e.what());
    }
}

void SDKPayGplayProxy::HeartBeatCallback() {
    try {
        // The timer and QueryPurchaseAsync both come through here. This guard of 200 ms limits the
        // calls, and the one of 1000 ms inside the task limits the file reads and verifications
        // that follow.
        if (TooQuick("GP_HeartBeatCallback", 200)) {
            Log("Heartbeat to verify order to quick.");
            return;
        }
        ThreadManager::RunInMainThread([] {
            auto self = _inst;
            if (!self) return;
            if (TooQuick("GP_HeartBeatCallbackRunInMainThread", 1000)) {
                Log("Heartbeat to verify order in main thread to quick.");
                return;
            }
            // The file is read on the main thread, where HandlePayResultSuccess also saves new
            // purchases, so the two do not interleave. In the log -1 means no list and 0 an empty
            // one.
            std::optional<Records> list = self->DeserializeObject();
            Log("Heartbeat to verify order." +
                std::to_string(list ? static_cast<int64_t>(list->size()) : -1));
            if (list && !list->empty()) self->GplayVerifyOrder(list, "HeartBeatCallback");
        });
    } catch (const std::exception& e) {
        Log(std::string("ZEL<=GPay HeartBeatCallback ex:") + e.what());
    }
}

void SDKPayGplayProxy::ResetHeartBeat() {
    std::shared_ptr<Engine::Timer> timer;
    {
        std::lock_guard lock(m_mutex);
        // The timer is taken out under the lock and stopped through the local pointer. A second
        // call finds null and does nothing, and InitHeartBeat can then create a new timer.
        timer.swap(heartBeatTimer);
    }
    if (timer) timer->Stop();
}

bool SDKPayGplayProxy::HeartBeatRunning() {
    std::lock_guard lock(m_mutex);
    return heartBeatTimer != nullptr;
}

std::string SDKPayGplayProxy::CreatePayload(const BuyItemInfo&, const std::string& jsonParam) {
    return PayReports::GooglePlayPayload(jsonParam);
}

void SDKPayGplayProxy::ConsumeProduct(const std::string&, const std::string& zelOrderID,
                                      const std::any& extensions) {
    Log("ZEL=>GPay ConsumeProduct");
    // The purchase data is expected as JSON in a std::string. With another type the consume step
    // is skipped and the stored record is still handled below.
    if (const auto* text = std::any_cast<std::string>(&extensions)) {
        const Object doc = PayReports::ParseJson(*text);
        const std::string token = PayReports::Member(doc, "purchase_token");
        const std::string goods = PayReports::Member(doc, "goods_type");
        const std::string state = PayReports::Member(doc, "purchase_state");
        // A missing isAcknowledged stays nullopt, so NativeConsumePurchase does not acknowledge on
        // a guess.
        const std::optional<std::string> ack =
            doc.GetMap() && doc.GetMap()->find("isAcknowledged") != doc.GetMap()->end()
                ? std::optional<std::string>(PayReports::Member(doc, "isAcknowledged"))
                : std::nullopt;
        Log("ZEL=>GPay ConsumeProduct goodsType=" + goods + ", purchase_state=" + state +
            ", isAcknowledged=" + ack.value_or(""));
        // An empty or one-character token is not sent to Google.
        if (token.size() >= 2) NativeConsumePurchase(goods, ack, state, token);
    }
    // Removing the record ends its repeated verification by the heart beat. The file is written
    // when a record matched, not otherwise.
    std::optional<Records> list = DeserializeObject();
    if (list && !list->empty()) {
        auto it = std::find_if(list->begin(), list->end(), [&](const Record& r) {
            return Field(r, "order_id").value_or("") == zelOrderID;
        });
        if (it != list->end()) {
            list->erase(it);
            SerializeObject(list);
        }
    } else {
        Engine::Log::Error("ConsumeProduct local list is empty!");
    }
    Log("ZEL<=GPay ConsumeProduct");
}

// ---------------------------------------------------------------- purchases

void SDKPayGplayProxy::Buy(const BuyItemInfo& info, const std::string& orderID, BuyItemCallBack callBack,
                           const std::any&) {
    Log("ZEL=>GPay Buy Info:" + PayReports::MaskedInfo(info));
    // Checked before the caches are filled, so a refused purchase does not replace the item, order
    // and callback of an earlier one.
    if (!Utils::CommonUtil::Instance().isGooglePlayServicesAvailable(HostActivity())) {
        ThreadManager::RunInMainThread([callBack] {
            if (callBack)
                callBack(C::IAS_ERROR_GOOGLE_SDK_ERROR,
                         std::string(Utils::GlobalUtil::sGoogleServiceNotAvailable), std::any(std::string()));
        });
        return;
    }
    {
        // Stored before the connection is checked, because OnSetupSuccess opens the waiting
        // purchase from these caches, and the purchase answer finds its callback here.
        std::lock_guard lock(m_mutex);
        _buyItemInfoCache = info;
        _orderIdCache = orderID;
        _buyItemCallback = std::move(callBack);
    }
    if (_billingClientReady) {
        Log("ZEL=>GPay Buy...NativeBuyItem");
        isBuyItemSetup = false;
        // Asks for purchases still open before the new one starts, since Google refuses to sell a
        // consumable again while an earlier purchase of it is not consumed.
        QueryPurchaseAsync();
        NativeBuyItem(info, orderID, false);
    } else {
        Log("ZEL=>GPay Buy...startSetup");
        // Set before startSetup, because the setup answer may arrive on another thread before that
        // call returns.
        isBuyItemSetup = true;
        startSetup();
    }
    Log("ZEL<=GPay Buy");
}

void SDKPayGplayProxy::SetPendingOrder(const std::string& value) {
    JavaObject activity = HostActivity();
    JavaObject prefs = activity.Call<JavaObject>("getPreferences", int32_t{0});
    JavaObject editor = prefs.Call<JavaObject>("edit");
    // The order is kept in the activity's preferences, so it survives a restart of the app. An
    // empty value means that no order is pending.
    editor.CallWithArgs("putString", {std::string(ZEL_PAY_ORDER), value});
    // commit writes before it returns, unlike apply, so the order is stored by the time the
    // billing flow opens.
    editor.CallWithArgs("commit", {});
}

void SDKPayGplayProxy::NativeBuyItem(const BuyItemInfo& info, const std::string& orderId,
                                     bool isSdkInternalInvoke) {
    Log("ZEL=>GPay NativeBuyItem ,orderID:" + orderId);
    if (TooQuick("GP_NativeBuyItem", 200)) return;
    try {
        std::optional<JavaObject> details;
        std::shared_ptr<GooglePay> pay;
        {
            std::lock_guard lock(m_mutex);
            // A purchase needs the details of an earlier successful price query; without them the
            // caller gets an error and no flow is opened.
            if (mProductDetailsList && !mProductDetailsList->IsNull())
                details = JavaObject(mProductDetailsList->Ref());
            pay = _googlePay;
        }
        if (!details) {
            PostBuyAnswerNow(C::IAS_ERROR_GOOGLE_SDK_ERROR,
                             "Google NativeBuyItem error! Google sku details list is empty! ");
            return;
        }
        // OnPurchasesUpdated reads this to decide whether a disconnect leads to one repeat or to
        // the final failure.
        isSdkInternalInvokeBuyItem = isSdkInternalInvoke;
        const std::string cpProduct = info.CPProduct.value_or("");
        const int32_t size = details->Call<int32_t>("size");
        Log("ZEL=>GPay NativeBuyItem sku details list size:" + std::to_string(size) + ",Info.CPProduct:" +
            cpProduct + ",Info.ProductID:" + info.ProductID + ",Info.Provider:" + info.Provider.value_or("") +
            ",Info.CharacterID:" + info.CharacterID.value_or(""));
        std::optional<Engine::JavaRef> chosen;
        for (int32_t i = 0; i < size; ++i) {
            JavaObject detail = JavaObjectOf(details->CallWithArgs("get", {i}));
            const std::string id =
                detail.IsNull() ? "" : detail.Call<std::optional<std::string>>("getProductId").value_or("");
            Log("ZEL=>GPay NativeBuyItem product_id\xEF\xBC\x9A" + id + ",Info.CPProduct:" + cpProduct);
            // The item is matched by CPProduct, which has to equal Google's product id exactly.
            // The loop runs to the end, so the last match would win.
            if (!detail.IsNull() && id == cpProduct) {
                chosen = detail.Ref();
                Log("ZEL=>GPay NativeBuyItem...if set buyItem");
            }
        }
        if (!chosen) {
            Log("ZEL=>GPay NativeBuyItem...buyItem is null, return");
            PostBuyAnswerNow(C::IAS_ERROR_GOOGLE_SDK_ERROR,
                             "Google NativeBuyItem error! Product " + cpProduct + " not exist! ");
            return;
        }
        // ReadPurchase splits this text again. Account 77 without a character on server s2 gives
        // "77||s2": the empty part keeps the positions fixed.
        const std::string accountId = info.AccountID.value_or("") + "|" + info.CharacterID.value_or("") +
                                      "|" + info.ServerID.value_or("");
        // The order is named before the flow opens: the library answers on its own thread,
        // possibly before the launch call returns, and that answer must find the order to
        // cancel. A launch that failed opened no flow, so the name is taken back: no later
        // failed update may cancel an order that never opened.
        ObjectMap pending;
        // Stored as one member from product to order, for example {"gem":"A1"};
        // HandlePayResultFailure reads the order from the value.
        pending.InsertOrAssign(cpProduct, Object(orderId));
        SetPendingOrder(Qvn::TMiniJSON::Serialize(Object(std::move(pending))));
        JavaObject activity = HostActivity();
        const bool launched = pay && pay->LaunchBillingFlow(*chosen, accountId, orderId, &activity);
        // A missing wrapper counts as a failed launch too.
        if (!launched) SetPendingOrder("");
        Log("ZEL=<GPay NativeBuyItem");
    } catch (const std::exception& e) {
        Log(std::string("ZEL=<GPay NativeBuyItem ex:") + e.what());
        PostBuyAnswer(C::IAS_ERROR_UNKNOWN_ERROR, std::string("NativeBuyItem error! -> ") + e.what());
    }
}

// Runs the callback in the calling thread before it returns. NativeBuyItem uses it for refusals
// found before a flow is opened.
void SDKPayGplayProxy::PostBuyAnswerNow(C code, const std::string& message) {
    BuyItemCallBack cb;
    {
        std::lock_guard lock(m_mutex);
        cb = _buyItemCallback;
    }
    if (cb) cb(code, message, std::any(std::string()));
}

void SDKPayGplayProxy::QueryPurchaseAsync() {
    if (TooQuick("GP_QueryPurchase", 200)) return;
    // Purchases already in the store file are sent for verification first; the query below then
    // looks for those Google still holds.
    HeartBeatCallback();
    Log("ZEL=>GPay QueryPurchase");
    std::shared_ptr<GooglePay> pay;
    {
        std::lock_guard lock(m_mutex);
        pay = _googlePay;
    }
    if (!pay) return;
    // Google answers one product type per query, so one-time products and subscriptions are asked
    // for separately, with a listener for each that remembers its type for the log.
    for (const char* type : {GooglePay::ProductTypeInApp, GooglePay::ProductTypeInSubs}) {
        const std::string productType = type;
        auto listener = MakeListener(
            "com.android.billingclient.api.PurchasesResponseListener", _inst,
            {{"onQueryPurchasesResponse",
              [productType](SDKPayGplayProxy& s, const std::vector<JavaValue>& a) {
                  const BillingResultView r = ReadBillingResult(a, 0);
                  Log(Fmt("ZEL=>GPay QueryPurchase {0}, Google responseCode:{1}, debugMessage:{2}",
                          productType, r.code, r.debugMessage));
                  if (r.code != BillingResponseCode::OK) return;
                  JavaObject list = JavaObjectOf(a.size() > 1 ? a[1] : JavaValue());
                  const int32_t size = list.IsNull() ? 0 : list.Call<int32_t>("size");
                  Log(Fmt("ZEL=>GPay onQueryPurchasesResponse {0} success size:{1}", productType, size));
                  // Open purchases take the same path as a fresh one: saved, consumed or
                  // acknowledged, then verified. An empty result stops here, so a routine query
                  // without purchases does not reach the purchase callback. A size above 0 also
                  // proves that a[1] exists.
                  if (size > 0) s.mPurchasesUpdatedListener()->Invoke("onPurchasesUpdated", {a[0], a[1]});
              }}});
        pay->QueryPurchasesAsync(productType, listener);
    }
}

std::optional<SDKPayGplayProxy::Records> SDKPayGplayProxy::GetSuccessOrderInfo(const JavaValue& purchases) {
    JavaObject list = JavaObjectOf(purchases);
    // No list gives nullopt, unlike an empty list, which gives an empty set of records.
    if (list.IsNull()) return std::nullopt;
    const int32_t count = list.Call<int32_t>("size");
    Records out;
    for (int32_t i = 0; i < count; ++i)
        out.push_back(ReadPurchase(
            list, i, count,
            "GetObfuscatedProfileId is null. GetSuccessOrderInfo. index={0}/{1} AccountId={2} iap_data={3}",
            false));
    return out;
}

void SDKPayGplayProxy::OnPurchasesUpdated(const std::vector<JavaValue>& args) {
    try {
        // Records that an update arrived since the app last went to the background, which lets
        // OnForegroundChanged skip its query.
        _isEnterForegroundOnPurchaseUpdated = true;
        const BillingResultView r = ReadBillingResult(args, 0);
        Log(Fmt("ZEL=>GPay onPurchasesUpdated, Google responseCode:{0}, debugMessage:{1}", r.code,
                r.debugMessage));
        _isBuyItemRetry = false;
        C resultCode = C::IAS_SUCCESS;
        const JavaValue purchases = args.size() > 1 ? args[1] : JavaValue();
        if (r.code == BillingResponseCode::OK) {
            sIsBuyItemDisconnectRetry = false;
            _billingClientReady = true;
            // The purchases are captured by value and handled on the main thread, where the store
            // file is changed.
            ThreadManager::RunInMainThread([purchases] {
                if (auto self = _inst) self->HandlePayResultSuccess(purchases, "GoogleSDKCallback");
            });
        } else if (r.code == BillingResponseCode::USER_CANCELED) {
            resultCode = C::IAS_ERROR_PAYMENT_IS_CANCEL;
            HandlePayResultFailure(r.debugMessage);
            // The purchase may have gone through although the dialog was closed, so Google is
            // asked for open purchases after this kind of cancel.
            if (Lower(r.debugMessage).find("billing dialog closed") != std::string::npos) {
                Log(
                    Fmt("To query purchase async after cancel response Code with billing dialog "
                        "closed._isBuyItemRetry={0}",
                        _isBuyItemRetry.load()));
                QueryPurchaseAsync();
            }
        } else if (IsServiceDisconnected(r.code, r.debugMessage) && !isSdkInternalInvokeBuyItem) {
            _billingClientReady = false;
            // First disconnect: the purchase is repeated by OnSetupSuccess after the reconnect.
            // The return skips the callback below, so the caller does not hear a failure while the
            // repeat is still to come, and the pending order is not cancelled.
            sIsBuyItemDisconnectRetry = true;
            StartServiceConnection();
            return;
        } else if (IsServiceDisconnected(r.code, r.debugMessage)) {
            resultCode = C::IAS_ERROR_GOOGLE_SDK_ERROR;
            _billingClientReady = false;
            // This was already the repeat, so the purchase ends as failed. The flag selects the
            // "Retry" wording of the message below.
            _isBuyItemRetry = true;
            sIsBuyItemDisconnectRetry = false;
            HandlePayResultFailure(r.debugMessage);
        } else {
            resultCode = C::IAS_ERROR_GOOGLE_SDK_ERROR;
            HandlePayResultFailure(r.debugMessage);
        }
        std::optional<Records> results;
        // monostate stands for a Java null. The results then stay empty, and the callback gets an
        // empty std::any instead of a record list.
        if (!std::holds_alternative<std::monostate>(purchases)) results = GetSuccessOrderInfo(purchases);
        const int code = r.code;
        const std::string debug = r.debugMessage;
        ThreadManager::RunInMainThread([resultCode, code, debug, results] {
            auto self = _inst;
            if (!self) return;
            BuyItemCallBack cb;
            {
                std::lock_guard lock(self->m_mutex);
                cb = self->_buyItemCallback;
            }
            const std::any data = results ? std::any(*results) : std::any();
            // Without a stored Buy callback, for example when a query after the setup finds an old
            // purchase, the result goes to the pay log.
            if (!cb) {
                SDKPayV3::SendPayLog(resultCode, std::string(kPlatform), std::string(), data);
                return;
            }
            if (_isBuyItemRetry) {
                cb(resultCode,
                   Fmt("Retry Google purchase still failed, Google responseCode:{0}, debugMessage:{1}", code,
                       debug),
                   data);
            } else {
                // result tells whether the record list is missing: "False" when there is one,
                // "True" when there is none.
                cb(resultCode,
                   Fmt("Google purchase, Google responseCode:{0}, debugMessage:{1} result={2}", code, debug,
                       std::string(results ? "False" : "True")),
                   data);
            }
        });
    } catch (const std::exception& e) {
        // The text is copied, because the exception object is gone by the time the posted task
        // runs.
        const std::string what = e.what();
        ThreadManager::RunInMainThread([what] {
            Log("ZEL=>GPay PurchasesUpdatedListener e:" + what);
            auto self = _inst;
            if (!self) return;
            BuyItemCallBack cb;
            {
                std::lock_guard lock(self->m_mutex);
                cb = self->_buyItemCallback;
            }
            if (cb) cb(C::IAS_ERROR_UNKNOWN_ERROR, what, std::any());
        });
    }
}

void SDKPayGplayProxy::HandlePayResultFailure(const std::string& reason) {
    Log("ZEL<=GPay HandlePayFailure");
    std::string orderId;
    try {
        JavaObject activity = HostActivity();
        JavaObject prefs = activity.Call<JavaObject>("getPreferences", int32_t{0});
        // Reads what NativeBuyItem stored; a missing entry gives empty text. A failure to read the
        // preferences is treated like no pending order.
        const std::string text =
            prefs.Call<std::optional<std::string>>("getString", std::string(ZEL_PAY_ORDER), std::string())
                .value_or("");
        const Object doc = PayReports::ParseJson(text);
        if (const ObjectMap* map = doc.GetMap())
            for (const auto& [product, value] : *map) orderId = TextForm(value).value_or("");
    } catch (const std::exception&) {
    }
    // Nothing is pending when a launch failed or an earlier cancel succeeded, so an update that
    // belongs to no open order cancels nothing.
    if (orderId.empty()) return;
    Log("ZEL<=GPay HandlePayFailure,Cancel Order.");
    ThreadManager::RunInMainThread([orderId, reason] {
        SDKPayV3::HandleCancelOrder(orderId, reason, [](bool success) {
            // The pending order is cleared after a successful cancel. If the cancel fails it stays
            // stored, and a later failed update can try again.
            if (!success) return;
            try {
                if (auto self = _inst) self->SetPendingOrder("");
            } catch (const std::exception&) {
            }
        });
    });
}

void SDKPayGplayProxy::OnBackgroundChanged() {
    {
        std::lock_guard lock(m_mutex);
        // The timer is stopped but kept, so OnForegroundChanged can start the same one again.
        if (heartBeatTimer) heartBeatTimer->Stop();
    }
    Log("Reset _isEnterForegroundOnPurchaseUpdated while entry background.");
    // Cleared so that the flag speaks for the time since this switch to the background.
    _isEnterForegroundOnPurchaseUpdated = false;
}

void SDKPayGplayProxy::OnForegroundChanged() {
    {
        std::lock_guard lock(m_mutex);
        if (heartBeatTimer) heartBeatTimer->Start();
    }
    // Without a connection there is nothing to query; the heart beat, already running again, still
    // verifies the stored purchases.
    if (!_billingClientReady) return;
    Log("To query google play while entry foreground.");
    // If a purchase update came while the app was in the background, such as the answer to
    // Google's own purchase screen, Google has just reported and the query is skipped. Otherwise
    // purchases finished outside the app are looked up now.
    if (_isEnterForegroundOnPurchaseUpdated)
        Log("No query google play while entry foreground.");
    else
        QueryPurchaseAsync();
}

}  // namespace Zel
