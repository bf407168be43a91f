#include "sdk/pay/StoreListeners.hpp"

#include "common/Runtime/Utils/TryDeserialize.hpp"
#include "sdk/core/Results/Codes.hpp"

namespace Zel {

OnNativeProductPurchaseResponseListener::OnNativeProductPurchaseResponseListener(
    OnZelSDKFinish<std::optional<ProductDetail>> callBack)
    : m_callBack(std::move(callBack)) {}

void OnNativeProductPurchaseResponseListener::OnNativeSdkFinish(int32_t code, const std::string& errorMessage,
                                                                const std::string& data) {
    if (m_callBack) m_callBack(true, code, errorMessage, ProductDetail::FromJson(data));
}

OnNativeProductDetailsResponseListener::OnNativeProductDetailsResponseListener(
    SDKPayV3::GetProductListCallBack callBack)
    : m_callBack(std::move(callBack)) {}

void OnNativeProductDetailsResponseListener::OnNativeSdkFinish(int32_t code, const std::string& errorMessage,
                                                               const std::string& data) {
    if (!m_callBack) return;
    std::optional<ObjectList> list;
    if (!IsBlank(data)) {
        Object parsed = Qvn::TryDeserialize(data).value_or(Object());
        if (const ObjectList* items = parsed.GetList()) list = *items;
    }
    const auto result =
        code == Codes::CODE_SUCCEED ? SDKPayV3ErrorCode{0} : static_cast<SDKPayV3ErrorCode>(-1);
    m_callBack(result, errorMessage, list);
}

}  // namespace Zel
