#include "sdk/channel/StoreListeners.hpp"

#include "common/Runtime/Utils/TryDeserialize.hpp"
#include "engine/Text/Format.hpp"
#include "sdk/channel/PayReports.hpp"
#include "sdk/core/Results/Codes.hpp"

namespace Zel {

using PayReports::Fmt;

OnNativeProductPurchaseResponseListener::OnNativeProductPurchaseResponseListener(
    OnZelSDKFinish<std::optional<ProductDetail>> callBack)
    : m_callBack(std::move(callBack)) {}

void OnNativeProductPurchaseResponseListener::OnNativeSdkFinish(int32_t code, const std::string& errorMessage,
                                                                const std::string& data) {
    // The purchase data holds the store's purchase token: logs show it masked.
    const std::string shown = PayReports::Masked(data);
    PayReports::Log(
        Fmt("Start parse google pay purchase native sdk finish.code={0} errorMessage={1} data={2}", code,
            errorMessage, shown));
    const std::optional<ProductDetail> detail = ProductDetail::FromJson(data);
    if (m_callBack) m_callBack(true, code, errorMessage, detail);
    PayReports::Log(Fmt(
        "Finish parse google pay purchase native sdk finish.dictionary={0} existCallback={1} code={2} "
        "errorMessage={3} data={4}",
        detail ? PayReports::Masked(Qvn::TMiniJSON::Serialize(Object(ObjectMap(*detail)))) : std::string(),
        static_cast<bool>(m_callBack), code, errorMessage, shown));
}

OnNativeProductDetailsResponseListener::OnNativeProductDetailsResponseListener(ProductListCallBack callBack)
    : m_callBack(std::move(callBack)) {}

void OnNativeProductDetailsResponseListener::OnNativeSdkFinish(int32_t code, const std::string& errorMessage,
                                                               const std::string& data) {
    PayReports::Log(
        Fmt("Start parse google pay product list native sdk finish.code={0} errorMessage={1} data={2}", code,
            errorMessage, data));
    std::optional<ObjectList> list;
    if (!IsBlank(data)) {
        Object parsed = Qvn::TryDeserialize(data).value_or(Object());
        if (const ObjectList* items = parsed.GetList()) list = *items;
    }
    PayReports::Log(Fmt("Finish parse google pay product list native sdk finish.result={0}",
                        list ? static_cast<int64_t>(list->size()) : int64_t{-1}));
    if (!m_callBack) return;
    const auto result =
        code == Codes::CODE_SUCCEED ? SDKPayV3ErrorCode{0} : static_cast<SDKPayV3ErrorCode>(-1);
    m_callBack(result, errorMessage, list);
}

}  // namespace Zel
