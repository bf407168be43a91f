#pragma once
// A scripted fake of the maker's Huawei class (in-app purchase side). Install after
// JavaFakes::InstallPlayer() and JavaFakes::InstallArrayList().
//
// Static methods: initialize(activity, module, listener) -> onInitCallBack(code, msg);
// getProductList(ArrayList of ids) -> onGetProductListCallBack(code, msg, ArrayList of
// product infos with getProductId() and getPrice()); buyItem(productId, orderId) ->
// onBuyItemCallBack(code, msg, result JSON); consumePurchase(purchaseData);
// queryPurchaseData() answers every purchase not yet consumed through onBuyItemCallBack.
// A purchase's data names the SDK order as "developerPayload" and is signed with the
// script's key (LocalStore::Sign), as the local Pay service checks it.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Java/JavaBridge.hpp"

namespace TestPhone::HuaweiPayFakes {

inline constexpr const char* HmsSdkClass = "com.kvo.sdkpay.hms.HmsSDK";
inline constexpr const char* ProductInfoClass = "com.kvo.sdkpay.hms.HmsProductInfo";

struct PayScript {
    int32_t initCode = 0;
    std::string initMessage = "init ok";
    int32_t listCode = 0;
    std::string listMessage = "list ok";
    // A price of nothing is Java null.
    std::vector<std::pair<std::string, std::optional<std::string>>> products = {{"gem.a", "CNY 6.00"}};
    int32_t buyCode = 0;
    std::string buyMessage = "paid";
    std::string signingKey = "hms-test-signing-key";
};
// A second install re-scripts the class already registered (the channel keeps its handle)
// and forgets its calls.
void InstallPay(const PayScript& script = {});

// The purchase data texts consumed so far, in order.
std::vector<std::string> Consumed();
// The last purchase answer's JSON text handed to the listener ("" before any).
std::string LastBuyAnswer();

}  // namespace TestPhone::HuaweiPayFakes
