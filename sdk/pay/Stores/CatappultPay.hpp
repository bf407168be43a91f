#pragma once
// The Catappult store channel ("catappult"), a web-payment style channel: the Pay service's
// order answer carries a payment address, which the maker's Catappult class opens; the
// payment completes outside the SDK and the client verifies nothing. Every answer is given
// at once, on the caller's thread.

#include <any>
#include <memory>
#include <string>
#include <vector>

#include "sdk/channel/SDKPayV3Proxy.hpp"

namespace Zel {

class CatappultPay : public SDKPayV3Proxy {
public:
    static constexpr const char* JavaClassName = "com.kvo.sdkpay.catappult.CatappultPay";

    // Makes and registers the one channel (once).
    static void BootstrapInit();
    static std::shared_ptr<CatappultPay> Instance() { return _inst; }
    static void ResetForTests() { _inst.reset(); }

    explicit CatappultPay(std::string mode);

    void Init(InitCallBack callBack, const std::any& extension) override;
    using SDKPayV3Proxy::ProductList;
    void ProductList(const ProductIds& products, GetProductListCallBack callBack,
                     const std::any& extension) override;
    void Buy(const BuyItemInfo& info, const std::string& orderID, BuyItemCallBack callBack,
             const std::any& extension) override;

private:
    static inline std::shared_ptr<CatappultPay> _inst;
};

}  // namespace Zel
