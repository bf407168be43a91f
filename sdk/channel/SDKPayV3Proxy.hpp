#pragma once
// The store-channel contract: the channel base class with its registry by provider key, the
// pay result codes channels answer, the purchase request record and the request hooks
// through which a channel may change the facade's Pay-service requests.

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/Runtime/Utils/InsertionOrderedMap.hpp"
#include "sdk/core/Results/TextForm.hpp"

namespace Zel {

enum class SDKPayV3ErrorCode : int {
    IAS_ERROR_UNKNOWN_ERROR = -1,
    IAS_SUCCESS = 0,
    IAS_ERROR_NO_ERROR = 0,
    IAS_ERROR_PAYMENT_IS_PAYING = 1,
    IAS_ERROR_PAYMENT_IS_CANCEL = 2,
    IAS_ERROR_MISSING_PARAMETER = 3,
    IAS_ERROR_GOOGLE_SDK_ERROR = 4,
    IAS_ERROR_APPLE_SDK_ERROR = 5,
    IAS_ERROR_JSON_ERROR = 6,
    IAS_ERROR_CANCEL_ORDER_FAILURE = 7,
    IAS_ERROR_CREATE_ORDER_FAILURE = 8,
    PAY_CP_PRODUCT_NOT_EXIST = 10,
    PAY_CP_CHANNEL_NOT_EXIST = 11,
    IAS_IN_PROGRESS = 12,
    IOS_ORDER_UNCONFIRMED = 30,
    IOS_ORDER_NOT_FOUND = 31,
    GPLAY_ORDER_UNCONFIRMED = 32,
    GPLAY_ORDER_NOT_FOUND = 33,
    HUAWEIHMS_USER_NOT_LOGIN = 34,
    HUAWEIHMS_AREA_NOT_SUPPORTED = 35,
    NOT_INSTALL_DEPEND_APP = 36,
    TIME_OUT = 37,
    GPLAY_STORE_NOT_SUPPORT = 38,
    IOS_ORDER_NO_TRANSACTION_IDENTIFIER_NO_ORIGINAL_TRANSACTION = 1032,
    IOS_ORDER_NO_TRANSACTION_IDENTIFIER_HAS_ORIGINAL_TRANSACTION = 1033,
};

// The code's name as milestones carry it (0 is "IAS_SUCCESS"); decimal digits for a value
// without a name.
std::string CodeName(SDKPayV3ErrorCode code);

// The text form of a channel's data object: a text, a JSON value, a C string; absent for an
// empty object or any other type.
std::optional<std::string> AnyText(const std::any& data);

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

    // "ClientID: ..., AccountID: ..." up to Price; absent fields print as nothing.
    std::string ToString() const;

    // The fourteen members of an order entry, in their stored order; absent as empty text.
    static Qvn::InsertionOrderedMap<std::string, std::string> DictFromBuyItemInfo(const BuyItemInfo& Info);
    // The fourteen fields from an entry (empty text for a missing member). Price, currency and
    // product name are read under "Price", "Currency", "ProductName", else under the lower-case
    // keys the order list stores.
    static BuyItemInfo DictToBuyItemInfo(const ObjectMap& Data);
    // The same from a text map, strictly: nothing when one of the fourteen members is missing
    // (each of the last three under either key case).
    static std::optional<BuyItemInfo> DictToBuyItemInfo(
        const Qvn::InsertionOrderedMap<std::string, std::string>& Data);
};

class ZelProductList;

// The product entries of the catalogue price query, as a list of maps.
using OnSkuDetailsQueryResponse =
    std::function<void(SDKPayV3ErrorCode code, const std::string& message,
                       const std::optional<std::vector<ObjectMap>>& productList)>;

class SDKPayV3Proxy {
public:
    using InitCallBack =
        std::function<void(SDKPayV3ErrorCode code, const std::string& message, const std::any& data)>;
    using GetProductListCallBack =
        std::function<void(SDKPayV3ErrorCode code, const std::string& message, const std::any& data)>;
    using BuyItemCallBack =
        std::function<void(SDKPayV3ErrorCode code, const std::string& message, const std::any& data)>;
    using CancelOrderCallBack = std::function<void(bool success)>;
    // The ids a price query asks for; absent (no list at all) is not the same as empty.
    using ProductIds = std::optional<std::vector<std::string>>;

    // Provider keys.
    struct Provider {
        static constexpr const char* IOS = "ios";
        static constexpr const char* GOOGLE_PAY = "gplay";
        static constexpr const char* PAYPAL = "paypal";
        static constexpr const char* ALIPAY = "alipayv2";
        static constexpr const char* FLEXION = "flexion";
        static constexpr const char* WECHAT = "weixin";
        static constexpr const char* HMS = "huaweihms";
        static constexpr const char* WECHAT_H5 = "weixinh5";
        static constexpr const char* ANDROID = "android";
        static constexpr const char* XIAO_MI = "xiaomi";
        static constexpr const char* OPPO = "oppo";
        static constexpr const char* NINE_GAME = "ninegame";
        static constexpr const char* AGGREGATE = "aggregate";
        static constexpr const char* GOOGLE_CHANNEL_PAY = "googleChannelPay";
        static constexpr const char* CATAPPULT = "catappult";
    };
    // The Java package prefix of the maker's Android pay libraries.
    static constexpr const char* PayPrefixPackageName = "com.kvo.sdkpay.";

    virtual ~SDKPayV3Proxy() = default;
    const std::string& Mode() const { return m_mode; }

    // Slot 4. The base class answers nothing; every channel overrides it.
    virtual void Init(InitCallBack callBack, const std::any& extension) {}
    // Slot 5: the store's prices of `products`; on success the data is a JSON array text of
    // product entries ("product_id", "formatted_price", "price_country", "discount_price").
    // A catalogue without an in-app map asks with an absent list.
    virtual void ProductList(const ProductIds& products, GetProductListCallBack callBack,
                             const std::any& extension) {}
    // Slot 6: by default asks slot 5 for the catalogue's in-app ids and converts the answer
    // into its list of JSON objects.
    virtual void ProductList(const ZelProductList* zelProductList, OnSkuDetailsQueryResponse callBack,
                             const std::any& extension);
    virtual void Buy(const BuyItemInfo& info, const std::string& orderID, BuyItemCallBack callBack,
                     const std::any& extension) {}
    virtual void ConsumeProduct(const std::string& productID, const std::string& zelOrderID,
                                const std::any& extensions) {}
    virtual void VerifySuccess(const std::string& productID, const std::string& zelOrderID,
                               const std::any& extensions) {}
    virtual std::string CreatePayload(const BuyItemInfo& info, const std::string& jsonParam) { return ""; }
    virtual std::string GetExtraParams() { return ""; }
    virtual std::string GetCurrentProvider() { return ""; }

    // The registry: provider key (exact, case-sensitive) -> channel, filled at start-up by the
    // channels' bootstraps. A key already present is refused (false, an error line) and the
    // first channel stays. Any thread.
    static bool Register(const std::shared_ptr<SDKPayV3Proxy>& proxy);
    // The channel under `mode`; nullptr for an absent or unknown key.
    static std::shared_ptr<SDKPayV3Proxy> P(const std::optional<std::string>& mode);
    static std::shared_ptr<SDKPayV3Proxy> Find(const std::string& mode) { return P(mode); }
    // Tests start each case from an empty registry.
    static void Unregister(const std::string& mode);
    static void ClearProxiesForTests();

protected:
    explicit SDKPayV3Proxy(std::string mode) : m_mode(std::move(mode)) {}

private:
    std::string m_mode;
};

// Hooks a channel may implement to change the fields of a request before it is sent.
class IBeforeGetBuyList {
public:
    virtual ~IBeforeGetBuyList() = default;
    virtual void BeforeGetBuyList(ObjectMap& paramsDict) = 0;
};
class IBeforeCreateOrder {
public:
    virtual ~IBeforeCreateOrder() = default;
    virtual void BeforeCreateOrder(ObjectMap& paramsDict) = 0;
};
class IBeforeVerifyOrder {
public:
    virtual ~IBeforeVerifyOrder() = default;
    virtual void BeforeVerifyOrder(const std::string& routePath, ObjectMap& paramsDict) = 0;
};
class IBeforeQueryNotVerifyOrder {
public:
    virtual ~IBeforeQueryNotVerifyOrder() = default;
    virtual void BeforeQueryNotVerifyOrder(ObjectMap& paramsDict) = 0;
};

}  // namespace Zel
