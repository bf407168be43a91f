#pragma once
// The Google Play billing channel ("gplay"). It speaks to the maker's Android billing class
// through GooglePay and hears the billing library through Java-bridge proxies of its
// listener interfaces, which answer on a Java thread; callbacks to the facade move to the
// main thread (ThreadManager::RunInMainThread).
//
// Connection: Init only hands over the activity and the purchase listener; the first price
// or purchase request starts the connection. A request made while not ready sets its
// pending flag; the setup result replays (success) or answers (failure) exactly one pending
// request. A disconnected query or launch is retried once after a reconnect; reconnects
// after service disconnections are limited to six per process.
//
// Completed purchases are written to "<persistent data>/ZEL_GPLAY_PATH" (one record per SDK
// order id), consumed or acknowledged at once and handed to the Pay service; a record stays
// until the service confirms it and is verified again by a 15 s heartbeat while in the
// foreground. A failed or cancelled purchase cancels the SDK order that the activity's
// preference "ZEL_PAY_ORDER" last named.

#include <any>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/Java/JavaBridge.hpp"
#include "engine/Timer.hpp"
#include "sdk/channel/SDKPayV3Proxy.hpp"
#include "sdk/channel/ZelProductList.hpp"
#include "sdk/pay/CompletePaymentList.hpp"
#include "sdk/pay/Stores/GoogleBillingClient.hpp"

namespace Zel {

class SDKPayGplayProxy : public SDKPayV3Proxy {
public:
    using Record = CompletePaymentRecord;
    using Records = std::vector<Record>;

    struct ProductListRequest {
        ProductListRequest(std::optional<Zel::ZelProductList> list, OnSkuDetailsQueryResponse callBack,
                           std::any extension)
            : zelProductList(std::move(list)),
              ProductListCallBack(std::move(callBack)),
              Extension(std::move(extension)) {}
        // The catalogue (C++ cannot name a member after its own type).
        std::optional<Zel::ZelProductList> zelProductList;
        OnSkuDetailsQueryResponse ProductListCallBack;
        std::any Extension;
        void NotifyProductListFinish(SDKPayV3ErrorCode code, const std::string& message,
                                     const std::any&) const {
            if (ProductListCallBack) ProductListCallBack(code, message, std::nullopt);
        }
    };

    struct BillingResponseCode {
        static constexpr int OK = 0, USER_CANCELED = 1, SERVICE_UNAVAILABLE = 2, BILLING_UNAVAILABLE = 3,
                             ITEM_UNAVAILABLE = 4, DEVELOPER_ERROR = 5, ERROR = 6, ITEM_ALREADY_OWNED = 7,
                             ITEM_NOT_OWNED = 8, SERVICE_DISCONNECTED = -1, FEATURE_NOT_SUPPORTED = -2,
                             SERVICE_TIMEOUT = -3;
    };

    explicit SDKPayGplayProxy(std::string mode);
    ~SDKPayGplayProxy() override;
    static void BootstrapInit();
    static std::shared_ptr<SDKPayGplayProxy> Instance() { return _inst; }
    // A new process (tests): no channel, every class-wide flag at its start value.
    static void ResetForTests();

    void Init(InitCallBack callBack, const std::any& extension) override;
    void ProductList(const ProductIds& products, GetProductListCallBack callBack,
                     const std::any& extension) override;
    void ProductList(const ZelProductList* zelProductList, OnSkuDetailsQueryResponse callBack,
                     const std::any& extension) override;
    void Buy(const BuyItemInfo& info, const std::string& orderID, BuyItemCallBack callBack,
             const std::any& extension) override;
    void ConsumeProduct(const std::string& productID, const std::string& zelOrderID,
                        const std::any& extensions) override;
    std::string CreatePayload(const BuyItemInfo& info, const std::string& jsonParam) override;

    // Class-wide state, written from the main and the Java threads.
    static inline std::atomic<bool> _billingClientReady{false};
    static inline std::atomic<bool> isGetProductListSetup{false};
    static inline std::atomic<bool> isBuyItemSetup{false};
    static inline std::atomic<bool> _isBuyItemRetry{false};
    static inline std::atomic<bool> _isEnterForegroundOnPurchaseUpdated{false};
    static constexpr int DELAY_NATIVE_BUY_ITEM_TIME = 1500;
    static constexpr int GOOGLE_SERVICE_CONNECT_RETRY_MAX = 3;
    static inline std::atomic<bool> sIsGetProductListDisconnectRetry{false};
    static inline std::atomic<bool> sIsBuyItemDisconnectRetry{false};
    static constexpr const char* ZEL_PAY_ORDER = "ZEL_PAY_ORDER";
    static constexpr int heartBeatInterval = 15000;

    // Code -1, or a debug message naming the disconnection (any case, trimmed).
    static bool IsServiceDisconnected(int code, const std::string& message);
    // The signature as the Pay service expects it in the payload.
    static std::string EscapeSignature(const std::string& signature);
    static std::string sGplayCompletePaymentPath();

    // Completed purchases.
    void HandlePayResultSuccess(const Engine::JavaValue& purchases, const std::string& callFrom);
    void GplayVerifyOrder(const std::optional<Records>& records, const std::string& callFrom);
    bool SaveCompletePayment(const Record& record);
    void DeleteCompletePayment(const Record& record);
    std::optional<Records> DeserializeObject();
    void SerializeObject(const std::optional<Records>& list);
    void NativeConsumePurchase(const std::string& goodsType, const std::optional<std::string>& isAcknowledged,
                               const std::string& purchaseState, const std::string& purchaseToken);
    void InitHeartBeat();
    // The timer's handler (any thread): debounces, then verifies the cache on the main thread.
    void HeartBeatCallback();
    void ResetHeartBeat();
    bool HeartBeatRunning();

    // Purchases.
    void NativeBuyItem(const BuyItemInfo& info, const std::string& orderId, bool isSdkInternalInvoke);
    void QueryPurchaseAsync();
    void OnBackgroundChanged();
    void OnForegroundChanged();

private:
    std::shared_ptr<GooglePay> GetGooglePay();
    Engine::JavaObject HostActivity();
    void startSetup();
    void StartServiceConnection();
    void EndConnection();
    bool IsProductListFeatureSupported();
    void NativeGetProductList(const ProductIds& products, bool isSdkInternalInvoke);
    void OnSetupSuccess();
    void OnBillingSetupFinished(const std::vector<Engine::JavaValue>& args);
    void OnBillingServiceDisconnected();
    void OnProductDetailsResponse(const std::vector<Engine::JavaValue>& args);
    void OnPurchasesUpdated(const std::vector<Engine::JavaValue>& args);
    void HandlePayResultFailure(const std::string& reason);
    std::optional<Records> GetSuccessOrderInfo(const Engine::JavaValue& purchases);
    Record ReadPurchase(Engine::JavaObject& list, int32_t index, int32_t count, const std::string& milestone,
                        bool withGoodsType);
    std::optional<std::string> GoodsTypeOf(const std::string& productId);
    static void PostProductListAnswer(SDKPayV3ErrorCode code, const std::string& message);
    static void PostBuyAnswer(SDKPayV3ErrorCode code, const std::string& message);
    // To the callback of the last request by product ids only.
    static void PostIdsAnswer(SDKPayV3ErrorCode code, const std::string& message, const std::string& data);
    void SetPendingOrder(const std::string& value);
    void PostBuyAnswerNow(SDKPayV3ErrorCode code, const std::string& message);

    std::shared_ptr<Engine::JavaProxy> mBillingClientStateListener();
    std::shared_ptr<Engine::JavaProxy> mPurchasesUpdatedListener();
    std::shared_ptr<Engine::JavaProxy> mConsumeResponseListener();
    std::shared_ptr<Engine::JavaProxy> mAcknowledgePurchaseResponseListener();

    static std::shared_ptr<SDKPayGplayProxy> _inst;

    // Instance fields shared by the main and the Java threads.
    std::recursive_mutex m_mutex;
    GetProductListCallBack _getProductListCallback;
    std::optional<std::vector<std::string>> _productListCache;
    std::atomic<bool> isSdkInternalInvokeGetProductList{false};
    BuyItemCallBack _buyItemCallback;
    std::optional<BuyItemInfo> _buyItemInfoCache;
    std::string _orderIdCache;
    std::atomic<bool> isSdkInternalInvokeBuyItem{false};
    std::optional<ProductListRequest> _productListRequest;
    GoogleBillingClient _googleBillingClient;
    std::optional<std::vector<ObjectMap>> _globalProductList;
    std::shared_ptr<GooglePay> _googlePay;
    std::optional<Engine::JavaObject> _host_activity;
    std::shared_ptr<Engine::JavaProxy> _billing_client_state_listener, _purchases_updated_listener,
        _consume_response_listener, _acknowledgePurchaseResponseListener;
    std::optional<Engine::JavaObject> mProductDetailsList;
    std::shared_ptr<Engine::Timer> heartBeatTimer;  // on the engine clock, ticks on the main thread
};

}  // namespace Zel
