#pragma once
// The store channel of the provider key "android": purchases through the maker's domestic
// channel library (ZelSdk), whose build decides the store that takes the money (Huawei,
// Xiaomi, Oppo, NineGame, Flexion, or WeChat / Alipay chosen in the library's pay-type
// screen). On a build of the global channel every operation goes to the store channel
// registered under the global channel's pay provider instead; the choice is made anew in
// every operation.
//
// On the domestic path Huawei and Flexion purchases are verified by this channel: cached
// first (the channel's completed-payment file), consumed at once (Huawei), verified with
// the Pay service, and verified again at every Init until the Pay service confirms them.
// Back in the foreground the library is asked for open purchases unless a purchase answer
// arrived while the app was away.
//
// The game calls on the main thread. The library calls the listeners on its own threads;
// they read what they need there and hand the rest to the SDK's main-thread queue
// (ZelThreadMgr), so every answer, cache access and verification start runs on the main
// thread. The app-event handlers run on the thread that reports the change.

#include <any>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Java/JavaBridge.hpp"
#include "sdk/channel/SDKPayV3Proxy.hpp"

namespace Zel {

// com.kvozel.listener.IPayInitListener: onSuccess() answers 0, onFailed(msg) answers -1.
class ZelPayInitListener : public Engine::JavaProxy {
public:
    explicit ZelPayInitListener(SDKPayV3Proxy::InitCallBack callBack);

private:
    SDKPayV3Proxy::InitCallBack _callBack;
};

// com.kvozel.listener.IPayBuyItemListener. Without a callback it is the standing listener
// of purchases the library reports outside a Buy: they are cached and verified, nobody is
// answered.
class ZelPayBuyItemListener : public Engine::JavaProxy {
public:
    ZelPayBuyItemListener(std::optional<std::string> payEnv, SDKPayV3Proxy::BuyItemCallBack callBack);

private:
    void OnPaid(const Engine::JavaRef& purchaseInfo) const;

    std::optional<std::string> _payEnv;
    SDKPayV3Proxy::BuyItemCallBack _callBack;
};

// com.kvozel.listener.IPayProductListListener: the library's prices as product entries.
class IPayProductListListener : public Engine::JavaProxy {
public:
    explicit IPayProductListListener(SDKPayV3Proxy::GetProductListCallBack callBack);

private:
    SDKPayV3Proxy::GetProductListCallBack _callBack;
};

class AndroidPay : public SDKPayV3Proxy, public std::enable_shared_from_this<AndroidPay> {
public:
    static constexpr const char* OrderInfoClass = "com.kvozel.bean.OrderInfo";

    // The channel's completed-purchase cache file (in the app's data folder), read anew on
    // every call so that it follows the data folder.
    static std::string ChannelCompletePaymentPath();

    // Makes and registers the one channel (once) and subscribes it to the app events.
    static void BootstrapInit();
    static std::shared_ptr<AndroidPay> Instance() { return _inst; }
    // Tests: drops the channel and the foreground flag.
    static void ResetForTests();

    explicit AndroidPay(std::string mode);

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
    std::string GetCurrentProvider() override { return Provider::ANDROID; }

    // The order bean's amount (en-US number, group commas allowed; 0 for no number) and
    // count (16-bit; 1 for no number). A number out of range throws OverflowException.
    static double ParseAmount(const std::optional<std::string>& amountStr);
    static int32_t ParseCount(const std::optional<std::string>& countStr);

    void OnForegroundChanged();
    void OnBackgroundChanged();

private:
    friend class ZelPayBuyItemListener;

    static inline std::shared_ptr<AndroidPay> _inst;
    static inline std::atomic<bool> _isEnterForegroundOnPurchaseUpdated{false};
    std::atomic<bool> _isInit{false};
    std::optional<std::string> _payEnv;
};

}  // namespace Zel
