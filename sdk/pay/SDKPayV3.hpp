#pragma once
// What the bridges need of the payment facade: the product-list callback, the store
// purchase record and order verification. The payment layer installs the verifier;
// the purchase engine itself lives there.

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "sdk/core/Results/Callbacks.hpp"
#include "sdk/core/Results/TextForm.hpp"
#include "sdk/pay/SDKPayV3Proxy.hpp"

namespace Zel {

// A store product or purchase as the store library wrote it (a JSON object).
struct ProductDetail {
    ObjectMap Raw;
    // The detail read from a JSON object text; nothing for blank text or no object.
    static std::optional<ProductDetail> FromJson(const std::string& text);
};

class SDKPayV3 {
public:
    using GetProductListCallBack = std::function<void(SDKPayV3ErrorCode code, const std::string& message,
                                                      const std::optional<ObjectList>& buyList)>;
    using VerifyHandler = std::function<void(const std::string& data, const std::string& provider,
                                             OnZelFinish<std::string> callback,
                                             const std::map<std::string, std::string>& headers)>;

    // Verifies an order JSON text with the payment service as an order of `provider`;
    // `callback` hears the outcome once. Without an installed verifier it hears
    // (false, CODE_ERROR, "pay service not available", "").
    static void HandleVerifyOrder(const std::string& data, const std::string& provider,
                                  OnZelFinish<std::string> callback,
                                  const std::map<std::string, std::string>& headers = {});
    static void SetVerifyHandler(VerifyHandler handler);

    // Names of the two state members of an order entry.
    static inline std::string ORDER_CANCEL = "ORDER_CANCEL";
    static inline std::string ORDER_TIME = "ORDER_TIME";

    // The local order list: order id -> entry, one JSON object in the persistent data
    // folder, read and rewritten whole at every call. Main thread.
    static std::string GetOrderListJson();
    static void SaveOrderListJson(const std::optional<std::string>& jsonString);
    static ObjectMap GetOrderDict();
    static void SaveOrderDict(const ObjectMap* dict);
    static std::optional<ObjectMap> GetOrderInfoFromList(const std::optional<std::string>& orderID);
    static void AddOrder(const std::optional<std::string>& orderID, const BuyItemInfo* Info);
    static void DeleteOrder(const std::string& OrderID);
    // Drops entries created more than `day` days ago; an entry without a numeric creation
    // time is kept.
    static void RemoveExpiredOrder(ObjectMap* localOrderDict, int64_t day);

    // Completed store purchases awaiting the Pay service's confirmation, one cache file
    // per channel (a list of text maps, each with its "order_id").
    // Throws std::out_of_range when `dict` has no "order_id".
    static bool SaveCompletePayment(const std::string& localOrderFilePath,
                                    const Qvn::InsertionOrderedMap<std::string, std::string>& dict);
    static void DeleteCompletePayment(const std::string& localOrderFilePath, const ObjectMap& dict);
    static void QueryCacheCompletePaymentAndVerifyOrder(const std::string& localOrderFilePath,
                                                        const std::string& provider);
};

}  // namespace Zel
