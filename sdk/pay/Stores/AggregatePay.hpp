#pragma once
// The web payment page channel ("aggregate"): the player pays in the system browser on a page
// that offers several payment methods; the page settles the order with the Pay service, so no
// purchase result comes back here. The facade answers this channel's catalogue and purchase
// itself and calls GotoBrowser once the order exists.

#include <memory>
#include <string>

#include "sdk/channel/SDKPayV3Proxy.hpp"

namespace Zel {

class AggregatePay : public SDKPayV3Proxy, public IBeforeCreateOrder {
public:
    explicit AggregatePay(std::string mode);

    // Creates and registers the channel once (the start-up bootstrap).
    static void BootstrapInit();
    static std::shared_ptr<AggregatePay> Instance();

    // Always succeeds: nothing to prepare.
    void Init(InitCallBack callBack, const std::any& extension) override;
    // Adds "payment_filter" (the configured methods, lower case, comma-joined).
    void BeforeCreateOrder(ObjectMap& paramsDict) override;

    // Opens the payment page for the order, on the main thread; never reports (errors are
    // logged and the page stays closed). Any thread.
    static void GotoBrowser(const BuyItemInfo& info, const std::string& orderId);
    // "zhHant", "zhHans", else the locale's language code.
    static std::string GetCurrentLanguage();
    // The "buy_list" of the last catalogue answered for this channel. Main thread.
    static ObjectList& productList();

    // The page address of GotoBrowser (throws on a price list entry without its members).
    static std::string BuildBrowserUrl(const BuyItemInfo& info, const std::string& orderId);
    static std::string BuildExtraInfo(const std::optional<std::string>& originalExtraInfo);
    static std::optional<std::string> GetTransformPrice(const BuyItemInfo& info);

private:
    static inline std::shared_ptr<AggregatePay> _inst;
};

}  // namespace Zel
