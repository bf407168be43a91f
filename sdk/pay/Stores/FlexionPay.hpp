#pragma once
// The Flexion store channel ("flexion"): purchases through the maker's Flexion class. A paid
// purchase goes to the facade's verification at once; its payload carries Flexion's
// signature and receipt, the pay environment and the store's payment channel.
//
// The Java listener runs on the Java thread; its answers (and the verification) are handed
// to the main thread (ThreadManager). The latest Init, ProductList and Buy callbacks are
// kept class-wide: a late Java answer goes to the latest caller of its kind.

#include <any>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/Java/JavaBridge.hpp"
#include "sdk/channel/SDKPayV3Proxy.hpp"

namespace Zel {

class FlexionPay : public SDKPayV3Proxy {
public:
    static constexpr const char* JavaClassName = "com.kvo.sdkpay.flexion.FlexionSDK";
    static constexpr const char* JavaListener = "com.kvo.sdkpay.flexion.FlexionListener";

    class AndroidFlexionListener : public Engine::JavaProxy {
    public:
        AndroidFlexionListener();
    };

    // Makes and registers the one channel (once).
    static void BootstrapInit();
    static std::shared_ptr<FlexionPay> Instance() { return _inst; }
    // Tests: drops the channel and the kept callbacks.
    static void ResetForTests();

    explicit FlexionPay(std::string mode);

    void Init(InitCallBack callBack, const std::any& extension) override;
    using SDKPayV3Proxy::ProductList;
    void ProductList(const ProductIds& products, GetProductListCallBack callBack,
                     const std::any& extension) override;
    void Buy(const BuyItemInfo& info, const std::string& orderID, BuyItemCallBack callBack,
             const std::any& extension) override;
    void ConsumeProduct(const std::string& productID, const std::string& zelOrderID,
                        const std::any& extensions) override;
    std::string CreatePayload(const BuyItemInfo& info, const std::string& jsonParam) override;
    std::string GetExtraParams() override;

    const std::string& FlexionEnv() const { return _flexionEnv; }

private:
    // Static calls of the Flexion class, made through the kept object.
    Engine::JavaValue CallFlexion(const char* method, std::vector<Engine::JavaValue> args);

    static inline std::shared_ptr<FlexionPay> _inst;
    static inline InitCallBack _initCallBack;
    static inline GetProductListCallBack _getProductListCallBack;
    static inline BuyItemCallBack _buyItemCallBack;
    std::string _flexionEnv = "live";
    std::mutex m_javaMutex;
    Engine::JavaObject _androidJavaObject;
};

}  // namespace Zel
