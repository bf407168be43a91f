#pragma once
// The PayPal channel ("paypal") on Android. The Pay service creates a PayPal order with the
// SDK order; the channel hands both ids, the price and the PayPal credentials of the pay
// configuration to the maker's PayPal class, which runs the checkout. A finished checkout
// goes to the facade's verification at once.
//
// The client id and secret come from the game's pay configuration (GlobalUtil::sPayConfig)
// at Init; they travel only to the Java class and never reach a log. The checkout answers
// on the Java thread and is handed to the main thread (ThreadManager).

#include <any>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/Java/JavaBridge.hpp"
#include "sdk/channel/SDKPayV3Proxy.hpp"

namespace Zel {

class PaypalPay : public SDKPayV3Proxy {
public:
    static constexpr const char* JavaClassName = "com.kvo.sdkpay.paypal.Paypal";
    static constexpr const char* JavaListener = "com.kvo.sdkpay.paypal.PaypalPurchaseListener";
    // The app's own return address for the checkout.
    static constexpr const char* ReturnUrl = "com.vorlund.zel.demo.gplay://paypalpay";

    // Answers one checkout to the Buy that started it.
    class PaypalPurchaseListener : public Engine::JavaProxy {
    public:
        explicit PaypalPurchaseListener(BuyItemCallBack callBack);

    private:
        void OnFinish(bool succeed, const std::string& errorInfo, const std::string& request,
                      const std::string& response);
        BuyItemCallBack _callBack;
    };

    // Makes and registers the one channel (once).
    static void BootstrapInit();
    static std::shared_ptr<PaypalPay> Instance() { return _inst; }
    static void ResetForTests() { _inst.reset(); }

    explicit PaypalPay(std::string mode);

    void Init(InitCallBack callBack, const std::any& extension) override;
    using SDKPayV3Proxy::ProductList;
    void ProductList(const ProductIds& products, GetProductListCallBack callBack,
                     const std::any& extension) override;
    void Buy(const BuyItemInfo& info, const std::string& orderID, BuyItemCallBack callBack,
             const std::any& extension) override;
    void ConsumeProduct(const std::string& productID, const std::string& zelOrderID,
                        const std::any& extensions) override;
    std::string CreatePayload(const BuyItemInfo& info, const std::string& jsonParam) override;

    const std::string& PayPalEnv() const { return _payPalEnv; }

private:
    void InitAndroidPlatform();
    void AnswerInit(SDKPayV3ErrorCode code, const std::string& message);
    Engine::JavaObject& JavaObject();

    static inline std::shared_ptr<PaypalPay> _inst;
    InitCallBack _initCallBack;
    std::mutex m_javaMutex;
    Engine::JavaObject _androidJavaObject;
    std::string _payPalEnv;
    std::string _clientId;
    std::string _secret;
};

}  // namespace Zel
