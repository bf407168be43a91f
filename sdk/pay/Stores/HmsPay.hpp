#pragma once
// The Huawei in-app purchase channel ("huaweihms"). A paid purchase is cached first, consumed
// at Huawei at once and then verified with the Pay service; cached purchases are verified
// again at every Init, so a paid but unconfirmed purchase is not lost. Back in the
// foreground the channel asks Huawei for purchases still open.
//
// The Java listener runs on the Java thread; every answer, the cache write, the consume and
// the verification are handed to the main thread (ThreadManager).

#include <any>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Java/JavaBridge.hpp"
#include "sdk/channel/SDKPayV3Proxy.hpp"

namespace Zel {

class HmsPay : public SDKPayV3Proxy, public std::enable_shared_from_this<HmsPay> {
public:
    static constexpr const char* JavaClassName = "com.kvo.sdkpay.hms.HmsSDK";
    static constexpr const char* JavaListener = "com.kvo.sdkpay.hms.HmsListener";
    static constexpr int Success = 0;

    class HmsPayListener : public Engine::JavaProxy {
    public:
        HmsPayListener();
    };

    // The channel's completed-payment cache file (in the app's data folder).
    static std::string HmsCompletePaymentPath();

    // Makes and registers the one channel (once) and subscribes it to the app events.
    static void BootstrapInit();
    static std::shared_ptr<HmsPay> Instance() { return _inst; }
    // Tests: drops the channel and the foreground flag.
    static void ResetForTests();

    explicit HmsPay(std::string mode);

    void Init(InitCallBack callBack, const std::any& extension) override;
    using SDKPayV3Proxy::ProductList;
    void ProductList(const ProductIds& products, GetProductListCallBack callBack,
                     const std::any& extension) override;
    void Buy(const BuyItemInfo& info, const std::string& orderID, BuyItemCallBack callBack,
             const std::any& extension) override;
    void ConsumeProduct(const std::string& productID, const std::string& zelOrderID,
                        const std::any& extensions) override;
    void VerifySuccess(const std::string& productID, const std::string& zelOrderID,
                       const std::any& extensions) override;
    std::string CreatePayload(const BuyItemInfo& info, const std::string& jsonParam) override;
    std::string GetCurrentProvider() override { return Provider::HMS; }

    void OnBackgroundChanged();
    void OnForegroundChanged();

private:
    void OnInitAnswer(int code, const std::string& message);
    void OnProductListAnswer(int code, const std::string& message, const Engine::JavaValue& list);
    void OnBuyAnswer(int code, const std::string& message, const std::string& productResultInfo);
    // The Huawei class, opened on first use and kept; the activity, looked up once and kept.
    Engine::JavaValue CallHms(const char* method, std::vector<Engine::JavaValue> args);
    Engine::JavaValue Activity();

    static inline std::shared_ptr<HmsPay> _inst;
    static inline std::atomic<bool> _isEnterForegroundOnPurchaseUpdated{false};
    InitCallBack _initCallBack;
    GetProductListCallBack _getProductListCallBack;
    BuyItemCallBack _buyItemCallBack;
    bool _isInit = false;
    std::optional<Engine::JavaClass> _hmsSDK;
    std::optional<Engine::JavaObject> _activity;
};

}  // namespace Zel
