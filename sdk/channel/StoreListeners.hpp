#pragma once
// Java listeners of the store library's purchase and product-details answers. They read
// the answer themselves and call their callback on the Java thread.

#include <optional>

#include "sdk/channel/ProductDetail.hpp"
#include "sdk/core/Native/NativeCallbacks.hpp"

namespace Zel {

// (true, code, errorMessage, the ProductDetail of the data's JSON object or nothing).
class OnNativeProductPurchaseResponseListener : public OnAndroidNativeSDKFinish {
public:
    explicit OnNativeProductPurchaseResponseListener(OnZelSDKFinish<std::optional<ProductDetail>> callBack);

protected:
    void OnNativeSdkFinish(int32_t code, const std::string& errorMessage, const std::string& data) override;

private:
    OnZelSDKFinish<std::optional<ProductDetail>> m_callBack;
};

// (0 when the library answered 2000, else -1; the message; the data's JSON array or nothing).
class OnNativeProductDetailsResponseListener : public OnAndroidNativeSDKFinish {
public:
    explicit OnNativeProductDetailsResponseListener(ProductListCallBack callBack);

protected:
    void OnNativeSdkFinish(int32_t code, const std::string& errorMessage, const std::string& data) override;

private:
    ProductListCallBack m_callBack;
};

}  // namespace Zel
