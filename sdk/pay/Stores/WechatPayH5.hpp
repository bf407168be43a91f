#pragma once
// The WeChat mobile-web checkout channel ("weixinh5"). The checkout runs in the Java library
// "com.kvo.sdkpay.wechat.h5.WechatSDKH5"; when it returns successfully the channel asks the
// Pay service for the WeChat trade state (at most five polls, 1 ms after the checkout, then
// after 1, 2, 3 and 4 s) and only then reports the purchase paid (verification starts) or
// failed (the order is cancelled). Polls wait on the main loop's clock.

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/Java/JavaBridge.hpp"
#include "sdk/channel/SDKPayV3Proxy.hpp"
#include "sdk/pay/SDKPayV3.hpp"

namespace Zel {

class AndroidWechatPayH5 {
public:
    static constexpr const char* JavaClassName = "com.kvo.sdkpay.wechat.h5.WechatSDKH5";
    AndroidWechatPayH5();
    bool HasJavaObject() const { return !_androidJavaObject.IsNull(); }
    Engine::JavaObject& JavaObject() { return _androidJavaObject; }

private:
    Engine::JavaObject _androidJavaObject;
};

class WechatPayH5 : public SDKPayV3Proxy {
public:
    explicit WechatPayH5(std::string mode);
    static void BootstrapInit();
    static std::shared_ptr<WechatPayH5> Instance();

    void Init(InitCallBack callBack, const std::any& extension) override;
    void ProductList(const ProductIds& products, GetProductListCallBack callBack,
                     const std::any& extension) override;
    using SDKPayV3Proxy::ProductList;
    void Buy(const BuyItemInfo& info, const std::string& orderID, BuyItemCallBack callBack,
             const std::any& extension) override;
    std::string CreatePayload(const BuyItemInfo& info, const std::string& jsonParam) override;

    // Java result code -> pay result code.
    static SDKPayV3ErrorCode ConvertCode(int javaCode);
    // Sends the trade-state request for the order; the answer reaches `callBack`.
    static bool FetchWechatOrderStatus(const std::string& orderId, SDKPayV3::SDKPayV3CallBack callBack);
    // The "trade_state" of the Pay service's order state answer; none when the answer is no
    // JSON object or has none (an answer that is no JSON text is logged).
    static std::optional<std::string> TradeStateOf(const std::optional<std::string>& statusData);

private:
    static std::shared_ptr<WechatPayH5> _inst;
    std::mutex m_mutex;
    std::shared_ptr<AndroidWechatPayH5> _androidWechatPayH5;
};

}  // namespace Zel
