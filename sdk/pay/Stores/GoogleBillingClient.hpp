#pragma once
// The thin layer over the maker's Android billing class "com.kvo.sdkpay.google.GooglePay":
// one call per Java method, a java.util.ArrayList collector for the raw product-details
// objects a purchase launch needs, and the two-stage catalogue price query (subscriptions,
// then one-time products, each guarded for 200 ms per product type).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Java/JavaBridge.hpp"
#include "sdk/channel/SDKPayV3Proxy.hpp"
#include "sdk/channel/ZelProductList.hpp"

namespace Zel {

class GooglePay {
public:
    static constexpr const char* JavaClassName = "com.kvo.sdkpay.google.GooglePay";
    static constexpr const char* ProductTypeInApp = "inapp";
    static constexpr const char* ProductTypeInSubs = "subs";

    // Throws Engine::JavaException when the Java class is missing.
    GooglePay();

    bool Initial(const std::shared_ptr<Engine::JavaProxy>& updatedListener,
                 const Engine::JavaObject* activity);
    bool StartConnection(const std::shared_ptr<Engine::JavaProxy>& listener);
    bool EndConnection();
    bool IsProductListFeatureSupported();
    bool QueryProductDetailsAsync(const std::vector<std::string>& productIds, const std::string& productType,
                                  const std::shared_ptr<Engine::JavaProxy>& listener);
    bool LaunchBillingFlow(const Engine::JavaRef& productDetails, const std::optional<std::string>& accountId,
                           const std::optional<std::string>& profileId, const Engine::JavaObject* activity);
    bool QueryPurchasesAsync(const std::optional<std::string>& skuType,
                             const std::shared_ptr<Engine::JavaProxy>& listener);
    bool ConsumeAsync(const std::optional<std::string>& purchaseToken,
                      const std::shared_ptr<Engine::JavaProxy>& listener);
    bool AcknowledgePurchase(const std::optional<std::string>& purchaseToken,
                             const std::shared_ptr<Engine::JavaProxy>& listener);

private:
    Engine::JavaObject m_object;
};

class AndroidArrayList {
public:
    explicit AndroidArrayList(int size = 0);
    int Size();
    bool AddAll(const Engine::JavaValue& list);
    void Clear();
    const Engine::JavaObject& GetNativeAndroidJavaObject() const { return _nativeArray; }

private:
    Engine::JavaObject _nativeArray;
};

class GoogleBillingClient {
public:
    // The catalogue's subscriptions, then its one-time products; one callback ends it.
    bool QuerySkuDetailsAsync(const ZelProductList* list, OnSkuDetailsQueryResponse callback,
                              std::shared_ptr<GooglePay> billing,
                              std::shared_ptr<AndroidArrayList> collector);
    // One product type (a missing type is "inapp"); started only with a non-empty dictionary.
    bool QuerySkuDetailsAsync(const ObjectMap& productListDict, OnSkuDetailsQueryResponse callback,
                              const std::optional<std::string>& productType,
                              std::shared_ptr<GooglePay> billing,
                              std::shared_ptr<AndroidArrayList> collector);
};

// The object a Java value holds; a null handle for anything else.
Engine::JavaObject JavaObjectOf(const Engine::JavaValue& value);

// Reads Google's billing result (getResponseCode, getDebugMessage) of a listener argument.
struct BillingResultView {
    int32_t code = 0;
    std::string debugMessage;
    bool present = false;
};
BillingResultView ReadBillingResult(const std::vector<Engine::JavaValue>& args, size_t index = 0);

}  // namespace Zel
