#pragma once
// Scripted fakes of the maker's store libraries for the pay channels that have no library
// of their own in the other fakes: the Google purchase side of the global-channel library,
// the Flexion and Catappult store classes and the PayPal checkout class. Install after
// JavaFakes::InstallPlayer() and JavaFakes::InstallArrayList(). Every listener answer
// arrives on the fake Java thread.
//
// Purchases name the SDK order as "developerPayload" (Flexion) or "obfuscatedProfileId"
// (Google) and are signed with the script's key (LocalStore::Sign), as the local Pay
// service checks them. Purchase tokens, store signatures and PayPal credentials are secret
// arguments in the bridge journal.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Java/JavaBridge.hpp"

namespace TestPhone::StorePayFakes {

struct Product {
    std::string id, price, currency;
};

// ---- global channel, Google purchase side ("com.kvozel.channel.global.GlobalSDK") ----
// init(activity, args, force, finish, invoker) -> finish.onSdkFinish(initCode, ...);
// getPayProvider -> payProvider; zelQueryProductDetailsAsync(inApp[], subs[], listener) ->
// onSdkFinish(detailsCode, msg, JSON array of the known products asked for);
// zelLaunchBillingFlow(product, account, profile, listener, activity) ->
// onSdkFinish(billingCode, msg, purchase JSON or ""), then on 2000 the invoker's
// verifyPurchaseOrder(order JSON, callback object); consumePurchaseProduct(json, listener).
inline constexpr const char* GlobalSdkClass = "com.kvozel.channel.global.GlobalSDK";
inline constexpr const char* VerifyCallbackClass = "com.kvozel.channel.global.VerifyCallback";
struct GlobalPayScript {
    int32_t initCode = 2000;
    std::string payProvider = "googleChannelPay";
    int32_t detailsCode = 2000;
    std::vector<Product> products = {{"gem.a", "$0.99", "USD"}, {"vip", "$4.99", "USD"}};
    int32_t billingCode = 2000;
    std::string billingMessage = "purchased";
    bool blankPurchaseData = false;  // the purchase answer carries no data
    bool verify = true;              // a paid purchase is handed to the invoker
    std::string signingKey = "global-test-signing-key";
};
void InstallGlobalPay(const GlobalPayScript& script = {});
// What the invoker's verification answered (code, message), in order.
std::vector<std::pair<int32_t, std::string>> VerifyAnswers();
// The texts passed to consumePurchaseProduct, in order.
std::vector<std::string> GlobalConsumed();

// ---- Flexion ("com.kvo.sdkpay.flexion.FlexionSDK", static methods) ----
// initialize(activity, listener) -> onInitCallBack(initCode, msg, data);
// getProductList(ArrayList of ids) -> onGetProductListCallBack(listCode, msg, ArrayList of
// items with getId, getPrice, getPriceCurrencyCode); buyItem(productId, orderId) ->
// onBuyItemCallBack(buyCode, msg, purchase with getItemId, getDeveloperPayload, getToken,
// getSignature, toJson; null unless 0); consumePurchase(token); getPaymentChannel(activity).
inline constexpr const char* FlexionClass = "com.kvo.sdkpay.flexion.FlexionSDK";
inline constexpr const char* FlexionItemClass = "com.kvo.sdkpay.flexion.FlexionItem";
inline constexpr const char* FlexionPurchaseClass = "com.kvo.sdkpay.flexion.FlexionPurchase";
struct FlexionScript {
    int32_t initCode = 0;
    std::string initMessage = "init ok";
    int32_t listCode = 0;
    std::vector<Product> products = {{"gem.a", "0.99", "EUR"}};
    int32_t buyCode = 0;
    std::string buyMessage = "paid";
    bool nullToken = false;
    std::string paymentChannel = "flexion-web";
    std::string signingKey = "flexion-test-signing-key";
};
void InstallFlexion(const FlexionScript& script = {});
std::vector<std::string> FlexionConsumed();

// ---- Catappult ("com.kvo.sdkpay.catappult.CatappultPay", static buyItem(activity, url)) ----
inline constexpr const char* CatappultClass = "com.kvo.sdkpay.catappult.CatappultPay";
void InstallCatappult(bool buyThrows = false);

// ---- PayPal ("com.kvo.sdkpay.paypal.Paypal", instances) ----
// init(application, configuration JSON) -> initResult (or throws); buyItem(request JSON,
// listener) -> OnFinish(succeed, errorInfo, request, response).
inline constexpr const char* PaypalClass = "com.kvo.sdkpay.paypal.Paypal";
struct PaypalScript {
    bool initResult = true;
    bool initThrows = false;
    bool succeed = true;
    std::string errorInfo = "COMPLETED";
    std::string response = R"({"status":"COMPLETED"})";
    bool echoRequest = true;  // OnFinish hands back the request as sent (else "not json")
};
void InstallPaypal(const PaypalScript& script = {});

}  // namespace TestPhone::StorePayFakes
