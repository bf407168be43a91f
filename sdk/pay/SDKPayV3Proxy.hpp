#pragma once
// The store-channel contract that the global-channel bridge routes to: the channel base
// class with its registry by provider key, the pay result codes it answers and the item
// record. The channels and the purchase engine belong to the payment layer.

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/Runtime/Utils/InsertionOrderedMap.hpp"

namespace Zel {

enum class SDKPayV3ErrorCode : int {
    IAS_ERROR_UNKNOWN_ERROR = -1,
    IAS_SUCCESS = 0,
    IAS_ERROR_JSON_ERROR = 6,
    PAY_CP_CHANNEL_NOT_EXIST = 11,
};

// The purchase request. Every field starts absent; ProductID reads absent as empty text.
// ProductID stays first: callers build a request as {productId}.
struct BuyItemInfo {
    using Text = std::optional<std::string>;
    std::string ProductID;
    Text ClientID;
    Text AccountID;
    Text ServerID;
    Text Provider;
    Text PayToken;
    Text Quantity;
    Text CPProduct;
    Text CharacterID;
    Text ExtensionInfo;
    Text ShopProductKey;
    Text PrepayInfo;
    Text ProductName;
    Text Currency;
    Text Price;
    Text UrlScheme;
    Text CountryCode;
    Text PaymentURL;
    Text OrderUUID;
    Text ExtraInfo;

    // The fourteen members of an order entry, in their stored order; absent as empty text.
    static Qvn::InsertionOrderedMap<std::string, std::string> DictFromBuyItemInfo(const BuyItemInfo& Info);
};

class SDKPayV3Proxy {
public:
    using InitCallBack =
        std::function<void(SDKPayV3ErrorCode code, const std::string& message, const std::any& data)>;
    using GetProductListCallBack =
        std::function<void(SDKPayV3ErrorCode code, const std::string& message, const std::any& data)>;
    using BuyItemCallBack =
        std::function<void(SDKPayV3ErrorCode code, const std::string& message, const std::any& data)>;

    virtual ~SDKPayV3Proxy() = default;
    const std::string& Mode() const { return m_mode; }

    // The base class answers nothing; every channel overrides Init.
    virtual void Init(InitCallBack callBack, const std::any& extension) {}
    virtual void ProductList(const std::vector<std::string>& products, GetProductListCallBack callBack,
                             const std::any& extension) {}
    virtual void Buy(const BuyItemInfo& info, const std::string& orderID, BuyItemCallBack callBack,
                     const std::any& extension) {}
    virtual void ConsumeProduct(const std::string& productID, const std::string& zelOrderID,
                                const std::any& extensions) {}
    virtual void VerifySuccess(const std::string& productID, const std::string& zelOrderID,
                               const std::any& extensions) {}
    virtual std::string CreatePayload(const BuyItemInfo& info, const std::string& jsonParam) { return ""; }

    // The registry: provider key (exact) -> channel. Any thread.
    static void Register(const std::shared_ptr<SDKPayV3Proxy>& proxy);
    static void Unregister(const std::string& mode);
    static std::shared_ptr<SDKPayV3Proxy> Find(const std::string& mode);
    static void ClearProxies();

protected:
    explicit SDKPayV3Proxy(std::string mode) : m_mode(std::move(mode)) {}

private:
    std::string m_mode;
};

}  // namespace Zel
