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
};

}  // namespace Zel
