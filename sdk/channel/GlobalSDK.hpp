#pragma once
// The bridge to the maker's Android global-channel library
// ("com.kvozel.channel.global.GlobalSDK"): the login screen's platform picker, the channel
// configuration and custom parameters, toasts, Google Play billing, and the routing of the
// global market's pay operations to the channel registered under the "PayProvider".
//
// Operations run on the caller's thread (the main thread). Listener answers and the
// invoker's calls arrive on the library's threads. Without the library every operation
// answers its "missing library" result; only GetCustomParams lets a Java failure through.

#include <any>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/Java/JavaBridge.hpp"
#include "sdk/channel/ProductDetail.hpp"
#include "sdk/channel/SDKPayV3Proxy.hpp"
#include "sdk/core/Results/Callbacks.hpp"

namespace Zel {

// The SDK's door for the library's calls: login configuration values, purchase
// verification and milestone uploads. Called on the library's threads.
class NativeInvoker : public Engine::JavaProxy {
public:
    static constexpr const char* JavaInterface = "com.kvozel.channel.global.INativeInvoker";
    NativeInvoker();
};

class GlobalSDK {
public:
    static constexpr const char* JavaClassName = "com.kvozel.channel.global.GlobalSDK";
    static constexpr const char* LABEL_ANDROID_GLOBAL_LANGUAGE = "ZelAndroidGlobalLanguage";
    static constexpr const char* TOAST_LOGIN_FAILED = "LoginFailed";

    static GlobalSDK& Instance();

    bool Initial(OnZelSDKFinish<std::string> callback, const std::optional<std::string>& args, bool force);
    std::string GetGlobalPayProvider();
    // Java failures reach the caller.
    std::optional<std::string> GetCustomParams(const std::optional<std::string>& key);
    std::optional<std::string> GetXmlConfigString();
    bool SetUiLanguage(const std::optional<std::string>& language);
    std::string GetLatestUiLanguage(const std::string& def);
    bool Toast(const std::optional<std::string>& key, const std::optional<std::string>& errorMsg);
    // Without the library: false, and the callback is never answered (the picker flow
    // reads the result).
    bool SelectLoginPlatform(const std::optional<std::string>& selectOptionJson,
                             OnZelSDKFinish<std::string> callback);
    bool DismissSelectLoginPlatforms();
    void NotifyGetCodeResult(bool isSuccess, int32_t errorCode, const std::optional<std::string>& message);
    bool LaunchBillingFlow(const std::optional<std::string>& productId,
                           const std::optional<std::string>& obfuscatedAccountId,
                           const std::optional<std::string>& obfuscatedProfileId,
                           OnZelSDKFinish<std::optional<ProductDetail>> callback,
                           const Engine::JavaObject* androidActivity = nullptr);
    bool QueryProductDetailsAsync(const std::vector<std::string>* inAppProducts,
                                  const std::vector<std::string>* subsProducts, ProductListCallBack callBack);
    bool ConsumePurchaseProduct(const std::optional<std::string>& consumingProductJson,
                                OnZelFinish<std::string> callback);

    bool GlobalPayInit(SDKPayV3Proxy::InitCallBack callBack, const std::any& extension);
    bool GetGlobalProductList(const SDKPayV3Proxy::ProductIds& products,
                              SDKPayV3Proxy::GetProductListCallBack callBack, const std::any& extension);
    bool GlobalBuy(const BuyItemInfo& info, const std::string& orderID,
                   SDKPayV3Proxy::BuyItemCallBack callBack, const std::any& extension);
    bool GlobalConsumeProduct(const std::string& productID, const std::string& zelOrderID,
                              const std::any& extensions);
    bool GlobalVerifySuccess(const std::string& productID, const std::string& zelOrderID,
                             const std::any& extensions);
    std::string GlobalCreatePayload(const BuyItemInfo& info, const std::string& jsonParam);

    // A new process: forgets the kept library instance (for tests).
    void ResetForTests();

private:
    GlobalSDK() = default;
    Engine::JavaObject* GetAndroidChannelObject();
    std::shared_ptr<SDKPayV3Proxy> Route(std::string& provider);

    std::mutex m_mutex;
    Engine::JavaObject m_android;
};

}  // namespace Zel
