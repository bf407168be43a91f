#pragma once
// A scripted fake of the pay side of the maker's domestic channel library
// ("com.kvozel.ZelSdk"). Install after JavaFakes::InstallPlayer() and
// JavaFakes::InstallArrayList(); it installs the channel library itself
// (ChannelFakes::InstallZelSdk with the script's channel name) and adds the pay actions:
//
//   PayInit(activity, listener)             -> onSuccess() | onFailed(msg)
//   setPayListener(listener)                   keeps the standing buy listener
//   PayProductList(activity, ids, listener) -> onProductListFinish(ok, msg, List | null)
//   PayBuyItem(activity, order, listener)   -> onSuccess(info) | onFailed(msg, info | null)
//                                              | onCancel(info)
//   PayConsume(activity, iapData)              consumes the open purchase with that data
//   QueryPurchase(activity, "")                reports every open purchase through the
//                                              standing listener's onSuccess
//   SetPayExtraInfo(activity, "")              forgets the chosen pay type
//
// On the "internal" channel a purchase without a chosen pay type is the pay-type screen:
// the script's type is chosen (getPayExtraInfo then names it) and onSuccess answers.
// A paid Huawei purchase carries purchase data that names the SDK order as
// "developerPayload", signed with the script's key (LocalStore::Sign), as the local Pay
// service checks it; a Flexion purchase carries such a receipt and its signature.
// Every answer arrives on the fake Java thread.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Java/JavaBridge.hpp"

namespace TestPhone::DomesticPayFakes {

inline constexpr const char* OrderInfoClass = "com.kvozel.bean.OrderInfo";
inline constexpr const char* PurchaseInfoClass = "com.kvozel.bean.PurchaseInfo";
inline constexpr const char* ProductInfoClass = "com.kvozel.bean.ProductInfo";

enum class BuyReply { Paid, Failed, FailedWithoutInfo, Cancelled, Never };

struct PayScript {
    std::optional<std::string> ccn = "huawei";  // getCcn(); nothing = null
    bool initSucceeds = true;
    std::string initMessage = "pay init refused";
    bool listSucceeds = true;
    std::string listMessage = "list ok";
    bool listNull = false;  // the product list answer carries no list
    // A price of nothing is Java null.
    std::vector<std::pair<std::string, std::optional<std::string>>> products = {{"gem.a", "CNY 6.00"}};
    BuyReply buy = BuyReply::Paid;
    std::string buyMessage = "channel refused";
    std::string chosenPayType = "weixin";  // what the internal channel's pay-type screen picks
    std::string payType;                   // a pay type already chosen ("" = none)
    std::string payEnv = "live";           // getEnv() of a Huawei purchase
    std::string paymentChannel = "card";   // getPaymentChannel() of a Flexion purchase
    std::string signingKey = "domestic-test-signing-key";
};
void Install(const PayScript& script = {});

// The fields set on the last order bean handed to PayBuyItem (setter name -> value).
std::optional<std::map<std::string, Engine::JavaValue>> LastOrder();
// The iap data texts consumed so far, in order.
std::vector<std::string> Consumed();
// The listener installed with setPayListener, or nothing.
std::shared_ptr<Engine::JavaProxy> StandingListener();

}  // namespace TestPhone::DomesticPayFakes
