/*
 * Connects the pay facade to the GlobalSDK library for Google purchases. Init, both price queries
 * and Buy work alike: each wraps the facade's callback in a lambda, passes it to GlobalSDK, and
 * the lambda turns the library's answer into an SDKPayV3ErrorCode and posts it to the main thread.
 * The class keeps no state between calls, because everything an answer needs is captured by value.
 * The four Before hooks edit a request's parameters in place and replace its provider, two of them
 * under a condition.
 */
#include "sdk/pay/Stores/GoogleChannelPay.hpp"

#include <atomic>

#include "sdk/channel/GlobalSDK.hpp"
#include "sdk/channel/PayReports.hpp"
#include "sdk/channel/ZelProductList.hpp"
#include "sdk/core/Results/Codes.hpp"
#include "sdk/core/Threading/ThreadManager.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/pay/SDKPayV3.hpp"

namespace Zel {

using C = SDKPayV3ErrorCode;
using PayReports::Fmt;
using PayReports::Log;

namespace {

// An absent map gives an empty vector, so the result can't tell "no map" from "empty map". Callers
// that need the difference test the optional first, as the ZelProductList query does.
std::vector<std::string> KeysOf(const std::optional<ObjectMap>& map) {
    std::vector<std::string> keys;
    if (map)
        for (const auto& [key, value] : *map) keys.push_back(key);
    return keys;
}

// Used in log lines only. A missing text and a blank one both read "True", while the text logged
// beside it would be empty for a missing value.
std::string Blankness(const std::optional<std::string>& text) {
    return !text || IsBlank(*text) ? "True" : "False";
}

// An absent detail becomes an empty string rather than a JSON null, so the buy callback receives
// text on the failure path too.
std::string DetailText(const std::optional<ProductDetail>& detail) {
    return detail ? Qvn::TMiniJSON::Serialize(Object(ObjectMap(*detail))) : std::string();
}

}  // namespace

GoogleChannelPay::GoogleChannelPay(std::string mode) : SDKPayV3Proxy(std::move(mode)) {}

// A second call returns before Register, so the channel is registered once for as long as _inst is
// set.
void GoogleChannelPay::BootstrapInit() {
    if (_inst) return;
    _inst = std::make_shared<GoogleChannelPay>(Provider::GOOGLE_CHANNEL_PAY);
    Register(_inst);
}

void GoogleChannelPay::Init(InitCallBack callBack, const std::any&) {
    Log("ZEL=>GoogleChannelPay init start.");
    // The success flag is ignored and the error code alone decides the outcome. The facade's
    // message is the formatted line with code and error, not the library's bare text.
    const auto finish = [callBack](bool, int32_t errorCode, const std::string& errMsg,
                                   const std::string& data) {
        const C code = errorCode == Codes::CODE_SUCCEED ? C::IAS_SUCCESS : C::IAS_ERROR_UNKNOWN_ERROR;
        const std::string message =
            Fmt("GoogleChannel pay init invoked.errorCode={0} error={1}", errorCode, errMsg);
        // Everything is captured by value because the task may run after Init and the library's
        // callback have both returned.
        ThreadManager::RunInMainThread([callBack, code, message, data] {
            if (callBack) callBack(code, message, data);
        });
    };
    GlobalSDK::Instance().Initial(finish, std::nullopt, false);
    Log("ZEL<=GoogleChannelPay init finish.");
}

// Queries by plain ids. They go in as the first list, which the other overload fills with one-time
// products, and the subscription list is null. The answer is handed on as JSON text.
void GoogleChannelPay::ProductList(const ProductIds& products, GetProductListCallBack callBack,
                                   const std::any&) {
    Log("ZEL=>GoogleChannelPay ProductList start");
    const auto answer = [callBack](C code, const std::string& message,
                                   const std::optional<ObjectList>& list) {
        // The data stays an empty std::any when the library gives no list. A list without items
        // still yields a string, so a receiver can tell the two apart.
        std::any data;
        if (list) data = Qvn::TMiniJSON::Serialize(Object(*list));
        ThreadManager::RunInMainThread([callBack, code, message, data] {
            if (callBack) callBack(code, message, data);
        });
    };
    GlobalSDK::Instance().QueryProductDetailsAsync(products ? &*products : nullptr, nullptr, answer);
    Log("ZEL<=GoogleChannelPay ProductList finish");
}

// Splits the catalogue into two id lists and answers with maps instead of JSON text.
void GoogleChannelPay::ProductList(const ZelProductList* zelProductList, OnSkuDetailsQueryResponse callBack,
                                   const std::any&) {
    Log("ZEL=>GoogleChannelPay get product list start.");
    // Each list stays unset when the catalogue lacks that group, and is then passed below as a
    // null pointer. A group that is present but empty is passed as an empty list.
    std::optional<std::vector<std::string>> inApp, subs;
    if (zelProductList && zelProductList->InAppProductList())
        inApp = KeysOf(zelProductList->InAppProductList());
    if (zelProductList && zelProductList->SubscriptionProductList())
        subs = KeysOf(zelProductList->SubscriptionProductList());
    const auto answer = [callBack](C code, const std::string& message,
                                   const std::optional<ObjectList>& list) {
        ThreadManager::RunInMainThread([callBack, code, message, list] {
            // The try covers both the conversion and the facade's callback, so an exception thrown
            // by the receiver is also caught and logged here instead of escaping into the
            // main-thread queue.
            try {
                std::optional<std::vector<ObjectMap>> entries;
                if (list) {
                    entries.emplace();
                    // An item that is not an object is kept in its place as an empty entry.
                    for (const Object& item : *list)
                        entries->push_back(item.GetMap() ? *item.GetMap() : ObjectMap());
                }
                if (callBack) callBack(code, message, entries);
            } catch (const std::exception& e) {
                Log(
                    Fmt("Exception convert google channel pay product list.e={0} code={1} message={2} "
                        "data={3}",
                        std::string(e.what()), static_cast<int>(code), message,
                        list ? Qvn::TMiniJSON::Serialize(Object(*list)) : std::string()));
            }
        });
    };
    // The pointers lead into locals of this method and are valid only until it returns.
    GlobalSDK::Instance().QueryProductDetailsAsync(inApp ? &*inApp : nullptr, subs ? &*subs : nullptr,
                                                   answer);
    Log("ZEL=>GoogleChannelPay get productList finish.");
}

// Checks for Play services first, then starts the purchase. The final callback comes later, on the
// main thread. Only the failure path cancels the order here.
void GoogleChannelPay::Buy(const BuyItemInfo& info, const std::string& orderID, BuyItemCallBack callBack,
                           const std::any&) {
    Log("ZEL=>GoogleChannelPay Buy Info start:" + PayReports::MaskedInfo(info));
    Engine::JavaObject activity = Utils::CommonUtil::GetAndroidCurrentActivity();
    if (!Utils::CommonUtil::Instance().isGooglePlayServicesAvailable(activity)) {
        ThreadManager::RunInMainThread([callBack] {
            if (callBack)
                callBack(C::IAS_ERROR_GOOGLE_SDK_ERROR,
                         std::string(Utils::GlobalUtil::sGoogleServiceNotAvailable), std::string());
        });
        return;
    }
    // Three parts joined by bars, where a missing part is left empty but keeps its bar, so
    // positions stay fixed. Account "42" with no character on server "7" gives "42||7".
    const std::string account =
        info.AccountID.value_or("") + "|" + info.CharacterID.value_or("") + "|" + info.ServerID.value_or("");
    GlobalSDK::Instance().LaunchBillingFlow(
        info.CPProduct, account, orderID,
        [callBack, orderID](bool success, int32_t errorCode, const std::string& errMsg,
                            const std::optional<ProductDetail>& data) {
            // The text is built once and shared: the log gets the masked form, while the facade's
            // callback gets it in full.
            const std::string text = DetailText(data);
            Log(
                Fmt("Handle native google channel pay buy item callback.success={0} errorCode={1} errMsg={2} "
                    "data={3}",
                    success, errorCode, errMsg, PayReports::Masked(text)));
            ThreadManager::RunInMainThread([callBack, orderID, success, errorCode, errMsg, text] {
                // Both signs of success are required. CODE_SUCCEED with success false falls
                // through to the failure path, is reported as IAS_ERROR_UNKNOWN_ERROR and has its
                // order cancelled.
                if (errorCode == Codes::CODE_SUCCEED && success) {
                    // The library goes on to verify the purchase through the invoker.
                    if (callBack) callBack(C::IAS_SUCCESS, errMsg, text);
                    return;
                }
                const C code = errorCode == Codes::CODE_CANCELED ? C::IAS_ERROR_PAYMENT_IS_CANCEL
                                                                 : C::IAS_ERROR_UNKNOWN_ERROR;
                if (callBack) callBack(code, errMsg, text);
                Log(Fmt(
                    "To cancel google channel pay order after native buy item callback failed.success={0} "
                    "errorCode={1} errMsg={2}",
                    success, errorCode, errMsg));
                // The facade has been told by now, and the order is cancelled whether or not it
                // gave a callback. The reason ends in the library's code, so code 7 gives "Native
                // buy item callback failed.7".
                SDKPayV3::HandleCancelOrder(
                    orderID, "Native buy item callback failed." + std::to_string(errorCode), nullptr);
            });
        },
        &activity);
    Log("ZEL<=GoogleChannelPay Buy Info end.");
}

// The product and order ids are not used. The purchase to consume is identified solely by the text
// in the extensions, and the null callback means no answer is awaited.
void GoogleChannelPay::ConsumeProduct(const std::string&, const std::string&, const std::any& extensions) {
    Log("ZEL=>GoogleChannelPay ConsumeProduct start.");
    GlobalSDK::Instance().ConsumePurchaseProduct(AnyText(extensions), nullptr);
    Log("ZEL<=GoogleChannelPay ConsumeProduct finish.");
}

// The payload comes from the JSON alone; the item info plays no part.
std::string GoogleChannelPay::CreatePayload(const BuyItemInfo&, const std::string& jsonParam) {
    return PayReports::GooglePlayPayload(jsonParam);
}

// The provider is replaced only when the request names no goods group. With "goods_group_name" set
// to "vip", the request keeps the provider it came with; with the key missing or blank, it goes
// out as GOOGLE_PAY.
void GoogleChannelPay::BeforeGetBuyList(ObjectMap& paramsDict) {
    auto it = paramsDict.find("goods_group_name");
    const std::optional<std::string> name = it == paramsDict.end() ? std::nullopt : TextForm(it->second);
    Log("Google channel pay before get buy list.groupName=" + name.value_or("") + " " + Blankness(name));
    if (!name || IsBlank(*name)) paramsDict.InsertOrAssign("provider", Object(Provider::GOOGLE_PAY));
}

// The replacement is unconditional: the key is added if absent and overwritten if present,
// whatever the route.
void GoogleChannelPay::BeforeVerifyOrder(const std::string&, ObjectMap& paramsDict) {
    paramsDict.InsertOrAssign("provider", Object(Provider::GOOGLE_PAY));
}

void GoogleChannelPay::BeforeCreateOrder(ObjectMap& paramsDict) {
    paramsDict.InsertOrAssign("provider", Object(Provider::GOOGLE_PAY));
}

// Only a query carrying this channel's own provider is rewritten. A different provider is left
// alone, and a request without one gets none added, since an empty optional never equals a value.
void GoogleChannelPay::BeforeQueryNotVerifyOrder(ObjectMap& paramsDict) {
    auto it = paramsDict.find("provider");
    const std::optional<std::string> provider = it == paramsDict.end() ? std::nullopt : TextForm(it->second);
    Log("Google channel pay before query not verify order.provider=" + provider.value_or("") + " " +
        Blankness(provider));
    if (provider == Provider::GOOGLE_CHANNEL_PAY)
        paramsDict.InsertOrAssign("provider", Object(Provider::GOOGLE_PAY));
}

}  // namespace Zel
