#pragma once
// The Google Play channel of the maker's global-channel library ("googleChannelPay"): the
// library runs the whole Google purchase and starts the verification itself (through the
// SDK's invoker); this channel starts purchases and price queries, maps the library's
// answers to pay codes and builds the verification payload. Every Pay-service request it
// touches is sent as a "gplay" request, so the back end treats these as Google Play orders.
//
// The library answers on its own thread; the answers are handed to the main thread
// (ThreadManager) before they reach the facade.

#include <any>
#include <memory>
#include <string>
#include <vector>

#include "sdk/channel/SDKPayV3Proxy.hpp"

namespace Zel {

class GoogleChannelPay : public SDKPayV3Proxy,
                         public IBeforeGetBuyList,
                         public IBeforeVerifyOrder,
                         public IBeforeCreateOrder,
                         public IBeforeQueryNotVerifyOrder {
public:
    // Makes and registers the one channel (once).
    static void BootstrapInit();
    static std::shared_ptr<GoogleChannelPay> Instance() { return _inst; }
    static void ResetForTests() { _inst.reset(); }

    explicit GoogleChannelPay(std::string mode);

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

    void BeforeGetBuyList(ObjectMap& paramsDict) override;
    void BeforeVerifyOrder(const std::string& routePath, ObjectMap& paramsDict) override;
    void BeforeCreateOrder(ObjectMap& paramsDict) override;
    void BeforeQueryNotVerifyOrder(ObjectMap& paramsDict) override;

private:
    static inline std::shared_ptr<GoogleChannelPay> _inst;
};

}  // namespace Zel
