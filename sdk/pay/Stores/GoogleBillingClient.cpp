#include "sdk/pay/Stores/GoogleBillingClient.hpp"

#include "sdk/channel/PayReports.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"

namespace Zel {

using PayReports::Fmt;
using PayReports::Log;
using C = SDKPayV3ErrorCode;
using Engine::JavaObject;
using Engine::JavaValue;

namespace {

JavaValue Proxy(const std::shared_ptr<Engine::JavaProxy>& p) { return JavaValue(p); }

JavaObject ActivityOr(const JavaObject* activity) {
    if (activity && !activity->IsNull()) return JavaObject(activity->Ref());
    return Utils::CommonUtil::GetAndroidCurrentActivity();
}

std::optional<std::string> OptText(const JavaValue& v) {
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    return std::nullopt;
}

Object TextOrNull(const std::optional<std::string>& s) { return s ? Object(*s) : Object(); }

// The boolean a Java method returned; anything else (a void method) reads as false.
bool JavaBool(const JavaValue& v) {
    const auto* b = std::get_if<bool>(&v);
    return b && *b;
}

// Google's answer for one product type turned into the facade's product entries.
class SkuDetailsListener : public Engine::JavaProxy {
public:
    SkuDetailsListener(std::string skuType, ObjectMap productListDict, OnSkuDetailsQueryResponse callback,
                       std::shared_ptr<AndroidArrayList> resultCollector)
        : JavaProxy("com.android.billingclient.api.ProductDetailsResponseListener"),
          _callback(std::move(callback)),
          _resultCollector(std::move(resultCollector)),
          _productListDict(std::move(productListDict)),
          _skuType(std::move(skuType)) {
        On("onProductDetailsResponse", [this](const std::vector<JavaValue>& args) {
            OnResponse(args);
            return JavaValue();
        });
    }

private:
    void Answer(C code, const std::string& message, std::optional<std::vector<ObjectMap>> list) {
        if (_callback) _callback(code, message, list);
    }

    void OnResponse(const std::vector<JavaValue>& args) {
        std::optional<std::vector<ObjectMap>> result;
        try {
            const BillingResultView r = ReadBillingResult(args, 0);
            Log(Fmt("Google play {0} details response. responseCode:{1}, debugMessage:{2}", _skuType, r.code,
                    r.debugMessage));
            if (r.code == 1) {
                const std::string m =
                    Fmt("Get Google product list cancel.sku={0}, Google responseCode:{1}, "
                        "debugMessage:{2}",
                        _skuType, r.code, r.debugMessage);
                Log(m);
                Answer(C::IAS_ERROR_PAYMENT_IS_CANCEL, m, std::nullopt);
                return;
            }
            if (r.code != 0) {
                const std::string m =
                    Fmt("Get Google product list error.sku={0}, Google responseCode:{1}, "
                        "debugMessage:{2}",
                        _skuType, r.code, r.debugMessage);
                Log(m);
                Answer(C::IAS_ERROR_GOOGLE_SDK_ERROR, m, std::nullopt);
                return;
            }
            result.emplace();
            JavaObject list = JavaObjectOf(args.size() > 1 ? args[1] : JavaValue());
            const int32_t size = list.IsNull() ? -1 : list.Call<int32_t>("size");
            Log(Fmt("Google play  {0} details response succeed. size={1}", _skuType, size));
            for (int32_t i = 0; i < size; ++i) result->push_back(Entry(list.CallWithArgs("get", {i})));
            if (_resultCollector && !list.IsNull()) _resultCollector->AddAll(list.Ref());
            Answer(C::IAS_SUCCESS, "Succeed get Google product list.", result);
        } catch (const std::exception& e) {
            const std::string m =
                Fmt("Exception google play sku details response. sku={0}, exception={1}", _skuType, e.what());
            Log(m);
            Answer(C::IAS_ERROR_UNKNOWN_ERROR, m, result);
        }
    }

    ObjectMap Entry(JavaValue item) {
        JavaObject pd = JavaObjectOf(std::move(item));
        std::optional<std::string> id, price, currency, discount;
        ObjectList phasesText;
        if (!pd.IsNull()) {
            id = OptText(pd.CallWithArgs("getProductId", {}));
            if (OptText(pd.CallWithArgs("getProductType", {})) == std::optional<std::string>("subs")) {
                Subscription(pd, price, currency, discount, phasesText);
            } else {
                JavaObject offer = JavaObjectOf(pd.CallWithArgs("getOneTimePurchaseOfferDetails", {}));
                if (!offer.IsNull()) {
                    price = OptText(offer.CallWithArgs("getFormattedPrice", {}));
                    currency = OptText(offer.CallWithArgs("getPriceCurrencyCode", {}));
                    discount = OptText(offer.CallWithArgs("getFormattedPrice", {}));
                }
            }
        }
        Log("Google play response  " + _skuType + " product item. product_id:" + id.value_or("") +
            ",formatted_price:" + price.value_or("") + " ,introductoryPrice:" + discount.value_or(""));
        ObjectMap entry;
        if (id)
            if (auto it = _productListDict.find(*id); it != _productListDict.end())
                if (const ObjectMap* server = it->second.GetMap()) entry = *server;
        Log(Fmt("Google play response  queryItem.Count = {0}", static_cast<int64_t>(entry.size())));
        entry.InsertOrAssign("product_id", TextOrNull(id));
        entry.InsertOrAssign("formatted_price", TextOrNull(price));
        entry.InsertOrAssign("price_country", TextOrNull(currency));
        entry.InsertOrAssign("discount_price", TextOrNull(discount));
        entry.InsertOrAssign("original_data", Object(std::move(phasesText)));
        return entry;
    }

    struct Phase {
        JavaValue micros;
        std::optional<std::string> currency, formatted;
    };

    void Subscription(JavaObject& pd, std::optional<std::string>& price, std::optional<std::string>& currency,
                      std::optional<std::string>& discount, ObjectList& phasesText) {
        // A product without an offer list fails here, which ends the whole response.
        JavaObject offers = JavaObjectOf(pd.CallWithArgs("getSubscriptionOfferDetails", {}));
        Log(Fmt("lengthSubsOfferList size: {0}", offers.Call<int32_t>("size")));
        JavaObject offer = JavaObjectOf(offers.CallWithArgs("get", {int32_t{0}}));
        JavaObject pricing =
            offer.IsNull() ? JavaObject() : JavaObjectOf(offer.CallWithArgs("getPricingPhases", {}));
        JavaObject phaseList =
            pricing.IsNull() ? JavaObject() : JavaObjectOf(pricing.CallWithArgs("getPricingPhaseList", {}));
        if (phaseList.IsNull()) {
            price = currency = discount = std::string();
            return;
        }
        const int32_t n = phaseList.Call<int32_t>("size");
        Log(Fmt("pricingPhasesList size: {0}", n));
        std::vector<Phase> phases;
        for (int32_t j = 0; j < n; ++j) {
            JavaObject ph = JavaObjectOf(phaseList.CallWithArgs("get", {j}));
            Phase p;
            ObjectMap record;
            const auto number = [](const JavaValue& v) -> Object {
                if (auto* l = std::get_if<int64_t>(&v)) return Object(*l);
                if (auto* i = std::get_if<int32_t>(&v)) return Object(*i);
                return Object();
            };
            if (!ph.IsNull()) {
                p.micros = ph.CallWithArgs("getPriceAmountMicros", {});
                p.currency = OptText(ph.CallWithArgs("getPriceCurrencyCode", {}));
                p.formatted = OptText(ph.CallWithArgs("getFormattedPrice", {}));
                record.InsertOrAssign("priceAmountMicros", number(p.micros));
                record.InsertOrAssign("priceCurrencyCode", TextOrNull(p.currency));
                record.InsertOrAssign("formattedPrice", TextOrNull(p.formatted));
                record.InsertOrAssign("billingPeriod",
                                      TextOrNull(OptText(ph.CallWithArgs("getBillingPeriod", {}))));
                record.InsertOrAssign("recurrenceMode", number(ph.CallWithArgs("getRecurrenceMode", {})));
                record.InsertOrAssign("billingCycleCount",
                                      number(ph.CallWithArgs("getBillingCycleCount", {})));
            } else {
                for (const char* key : {"priceAmountMicros", "priceCurrencyCode", "formattedPrice",
                                        "billingPeriod", "recurrenceMode", "billingCycleCount"})
                    record.InsertOrAssign(key, Object());
            }
            const std::string text = Qvn::TMiniJSON::Serialize(Object(std::move(record)));
            Log("pricingPhase: " + text);
            phasesText.push_back(Object(text));
            phases.push_back(std::move(p));
        }
        const auto micros = [](const JavaValue& v) {
            if (auto* l = std::get_if<int64_t>(&v)) return *l;
            if (auto* i = std::get_if<int32_t>(&v)) return static_cast<int64_t>(*i);
            throw std::runtime_error("pricing phase without an amount");
        };
        if (n == 2) {
            const int64_t a0 = micros(phases[0].micros), a1 = micros(phases[1].micros);
            currency = phases[1].currency;
            if (a0 < a1) {
                discount = phases[0].formatted;
                price = phases[1].formatted;
            } else if (a1 < a0) {
                discount = phases[1].formatted;
                price = phases[0].formatted;
            } else {
                discount = price = phases[0].formatted;
            }
        } else if (n == 1) {
            price = discount = phases[0].formatted;
            currency = phases[0].currency;
        } else {
            price = currency = discount = std::string();
        }
    }

    OnSkuDetailsQueryResponse _callback;
    std::shared_ptr<AndroidArrayList> _resultCollector;
    ObjectMap _productListDict;
    std::string _skuType;
};

}  // namespace

JavaObject JavaObjectOf(const JavaValue& value) {
    if (auto* ref = std::get_if<Engine::JavaRef>(&value)) return JavaObject(*ref);
    return JavaObject();
}

BillingResultView ReadBillingResult(const std::vector<JavaValue>& args, size_t index) {
    BillingResultView view;
    if (index >= args.size()) return view;
    JavaObject result = JavaObjectOf(args[index]);
    if (result.IsNull()) return view;
    view.present = true;
    view.code = result.Call<int32_t>("getResponseCode");
    view.debugMessage = result.Call<std::optional<std::string>>("getDebugMessage").value_or("");
    return view;
}

GooglePay::GooglePay() : m_object(JavaObject::NewWithArgs(JavaClassName, {})) {}

bool GooglePay::Initial(const std::shared_ptr<Engine::JavaProxy>& updatedListener,
                        const JavaObject* activity) {
    try {
        JavaObject a = ActivityOr(activity);
        return m_object.Call<bool>("initial", a, Proxy(updatedListener));
    } catch (const std::exception& e) {
        Log(std::string("ZEL=>GPay Exception initial google play.e=") + e.what());
        return false;
    }
}

bool GooglePay::StartConnection(const std::shared_ptr<Engine::JavaProxy>& listener) {
    return JavaBool(m_object.CallWithArgs("startConnection", {Proxy(listener)}));
}

bool GooglePay::EndConnection() {
    try {
        return JavaBool(m_object.CallWithArgs("endConnection", {}));
    } catch (const std::exception& e) {
        Log(std::string("ZEL=>GPay Exception EndConnection.e=") + e.what());
        return false;
    }
}

bool GooglePay::IsProductListFeatureSupported() {
    try {
        return m_object.Call<bool>("isProductListFeatureSupported");
    } catch (const std::exception& e) {
        Log(std::string("ZEL=>GPay Exception check google pay isProductListFeatureSupported.e=") + e.what());
        return false;
    }
}

bool GooglePay::QueryProductDetailsAsync(const std::vector<std::string>& productIds,
                                         const std::string& productType,
                                         const std::shared_ptr<Engine::JavaProxy>& listener) {
    if (productIds.empty()) {
        Log("Fail query google pay product details async while productIdsJavaObject invalid.");
        return false;
    }
    return JavaBool(
        m_object.CallWithArgs("queryProductDetailsAsync", {productIds, productType, Proxy(listener)}));
}

bool GooglePay::LaunchBillingFlow(const Engine::JavaRef& productDetails,
                                  const std::optional<std::string>& accountId,
                                  const std::optional<std::string>& profileId, const JavaObject* activity) {
    try {
        JavaObject a = ActivityOr(activity);
        return JavaBool(m_object.CallWithArgs(
            "launchBillingFlow", {productDetails, accountId.value_or(""), profileId.value_or(""), a.Ref()}));
    } catch (const std::exception& e) {
        Log(std::string("ZEL<=GPay Exception LaunchBillingFlow ex:") + e.what());
        return false;
    }
}

bool GooglePay::QueryPurchasesAsync(const std::optional<std::string>& skuType,
                                    const std::shared_ptr<Engine::JavaProxy>& listener) {
    return JavaBool(m_object.CallWithArgs("queryPurchasesAsync", {skuType.value_or(""), Proxy(listener)}));
}

bool GooglePay::ConsumeAsync(const std::optional<std::string>& purchaseToken,
                             const std::shared_ptr<Engine::JavaProxy>& listener) {
    try {
        return JavaBool(m_object.CallWithArgs("consumeAsync", {purchaseToken.value_or(""), Proxy(listener)}));
    } catch (const std::exception& e) {
        Log(std::string("ZEL<=GPay Exception Consume google pay purchase ex:") + e.what());
        return false;
    }
}

bool GooglePay::AcknowledgePurchase(const std::optional<std::string>& purchaseToken,
                                    const std::shared_ptr<Engine::JavaProxy>& listener) {
    try {
        return JavaBool(
            m_object.CallWithArgs("acknowledgePurchase", {purchaseToken.value_or(""), Proxy(listener)}));
    } catch (const std::exception& e) {
        Log(std::string("ZEL<=GPay Exception AcknowledgePurchase google pay purchase ex:") + e.what());
        return false;
    }
}

AndroidArrayList::AndroidArrayList(int size) {
    // A list that cannot be made leaves the collector without one (Size -1, AddAll false).
    try {
        _nativeArray = JavaObject::NewWithArgs("java.util.ArrayList", {size < 0 ? 0 : size});
    } catch (const std::exception&) {
    }
}

int AndroidArrayList::Size() { return _nativeArray.IsNull() ? -1 : _nativeArray.Call<int32_t>("size"); }

bool AndroidArrayList::AddAll(const JavaValue& list) {
    if (_nativeArray.IsNull() || std::holds_alternative<std::monostate>(list)) return false;
    return JavaBool(_nativeArray.CallWithArgs("addAll", {list}));
}

void AndroidArrayList::Clear() {
    if (!_nativeArray.IsNull()) _nativeArray.CallWithArgs("clear", {});
}

bool GoogleBillingClient::QuerySkuDetailsAsync(const ZelProductList* list, OnSkuDetailsQueryResponse callback,
                                               std::shared_ptr<GooglePay> billing,
                                               std::shared_ptr<AndroidArrayList> collector) {
    if (!list) {
        Log("Fail query google play all sku details async while zel product list null.");
        if (callback) callback(C::IAS_ERROR_MISSING_PARAMETER, "Zel product list null.", std::nullopt);
        return false;
    }
    auto combined = std::make_shared<std::vector<ObjectMap>>();
    const std::optional<ObjectMap> subs = list->SubscriptionProductList();
    const std::optional<ObjectMap> inApp = list->InAppProductList();
    Log("To query google play subscription sku details async at first.count=" +
        (subs ? std::to_string(subs->size()) : std::string()));
    auto* self = this;
    auto stage2 = [combined, callback](C code1, const std::string& message1,
                                       const std::optional<std::vector<ObjectMap>>& results) {
        Log(Fmt("Finish query google play in app sku details async.count={0} code1={1} message={2}",
                results ? static_cast<int64_t>(results->size()) : int64_t{-1}, static_cast<int>(code1),
                message1));
        if (results) combined->insert(combined->end(), results->begin(), results->end());
        if (callback) callback(code1, message1, *combined);
    };
    auto stage1 = [self, combined, callback, inApp, billing, collector, stage2](
                      C code, const std::string& message,
                      const std::optional<std::vector<ObjectMap>>& results) {
        if (code != C::IAS_SUCCESS) {
            Log(Fmt("Fail query google play subscription sku details async.code={0} message={1}",
                    static_cast<int>(code), message));
            if (callback) callback(code, message, results);
            return;
        }
        Log("Succeed query google play subscription sku details async.count=" +
            std::to_string(results ? static_cast<int64_t>(results->size()) : int64_t{-1}));
        if (results) combined->insert(combined->end(), results->begin(), results->end());
        Log(Fmt("Continue to query google play in app sku details async.count={0}",
                inApp ? static_cast<int64_t>(inApp->size()) : int64_t{0}));
        if (inApp && !inApp->empty()) {
            self->QuerySkuDetailsAsync(*inApp, stage2, std::string(GooglePay::ProductTypeInApp), billing,
                                       collector);
            return;
        }
        if (callback) callback(C::IAS_SUCCESS, "Succeed.", *combined);
    };
    if (subs && !subs->empty())
        return QuerySkuDetailsAsync(*subs, stage1, std::string(GooglePay::ProductTypeInSubs), billing,
                                    collector);
    stage1(C::IAS_SUCCESS, "Continue to query inApp product list.", std::nullopt);
    return true;
}

bool GoogleBillingClient::QuerySkuDetailsAsync(const ObjectMap& productListDict,
                                               OnSkuDetailsQueryResponse callback,
                                               const std::optional<std::string>& productType,
                                               std::shared_ptr<GooglePay> billing,
                                               std::shared_ptr<AndroidArrayList> collector) {
    try {
        if (!billing) {
            Log("Fail query google play sku details async while client null.");
            if (callback) callback(C::IAS_ERROR_MISSING_PARAMETER, "Client null.", std::nullopt);
            return false;
        }
        const std::string type = productType.value_or(GooglePay::ProductTypeInApp);
        if (Utils::CommonUtil::Instance().IsApiInvokedTooQuick("GP_QuerySkuDetailsProductList_" + type,
                                                               200)) {
            if (callback) callback(C::IAS_ERROR_UNKNOWN_ERROR, "Query too quick." + type, std::nullopt);
            return false;
        }
        std::vector<std::string> ids;
        for (const auto& [id, entry] : productListDict) ids.push_back(id);
        Log("Prepare query google play sku details async.skuType=" + type +
            " length=" + std::to_string(ids.size()));
        auto listener =
            std::make_shared<SkuDetailsListener>(type, productListDict, callback, std::move(collector));
        billing->QueryProductDetailsAsync(ids, type, listener);
        return true;
    } catch (const std::exception& e) {
        Log(std::string("Exception query google play sku details async.exception=") + e.what());
        if (callback)
            callback(C::IAS_ERROR_UNKNOWN_ERROR,
                     std::string("Exception query google play sku details async.exception=") + e.what(),
                     std::nullopt);
        return false;
    }
}

}  // namespace Zel
