#include "sdk/pay/Stores/CatappultPay.hpp"

#include "sdk/channel/PayReports.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"

namespace Zel {

using C = SDKPayV3ErrorCode;
using PayReports::Log;

CatappultPay::CatappultPay(std::string mode) : SDKPayV3Proxy(std::move(mode)) {}

void CatappultPay::BootstrapInit() {
    if (_inst) return;
    _inst = std::make_shared<CatappultPay>(Provider::CATAPPULT);
    Register(_inst);
}

void CatappultPay::Init(InitCallBack callBack, const std::any&) {
    Log("CatappultPay pay init succeed.");
    if (callBack) callBack(C::IAS_SUCCESS, "Succeed", std::string());
}

void CatappultPay::ProductList(const ProductIds& products, GetProductListCallBack callBack, const std::any&) {
    Log("CatappultPay ProductList");
    ObjectList entries;
    for (const std::string& id : products.value_or(std::vector<std::string>())) {
        ObjectMap entry;
        entry.InsertOrAssign("formatted_price", Object(std::string()));
        entry.InsertOrAssign("product_id", Object(id));
        entry.InsertOrAssign("price_country", Object(std::string()));
        entries.push_back(Object(std::move(entry)));
    }
    if (callBack) callBack(C::IAS_SUCCESS, "success!", Qvn::TMiniJSON::Serialize(Object(std::move(entries))));
}

void CatappultPay::Buy(const BuyItemInfo& info, const std::string&, BuyItemCallBack callBack,
                       const std::any&) {
    Log("CatappultPay buy started...");
    if (!info.PaymentURL || info.PaymentURL->empty()) {
        const std::string message = "CatappultPay buy failed,ospUrl is empty.";
        Log(message);
        if (callBack) callBack(C::IAS_ERROR_UNKNOWN_ERROR, message, std::string());
        return;
    }
    try {
        Engine::JavaObject activity = Utils::CommonUtil::GetAndroidCurrentActivity();
        Engine::JavaClass java(JavaClassName);
        java.Invoke("buyItem", {Engine::JavaDetail::ToJava(activity), *info.PaymentURL});
    } catch (const std::exception& e) {
        Log(std::string("CatappultPay buy failed...") + e.what());
        if (callBack)
            callBack(C::IAS_ERROR_UNKNOWN_ERROR, std::string("CatappultPay buy failed...") + e.what() + ".",
                     std::string());
        return;
    }
    // The answer means only that the payment page was handed over.
    Log("CatappultPay buy success...");
    if (callBack) callBack(C::IAS_SUCCESS, "success!", std::string());
}

}  // namespace Zel
