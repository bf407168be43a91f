// Order verification: the Pay service decides whether a completed store purchase is
// honoured; only its answer makes the channel finish (consume) the purchase.

#include <stdexcept>

#include "sdk/channel/PayReports.hpp"
#include "sdk/channel/ZelSdk.hpp"
#include "sdk/core/Http/SDKCore.hpp"
#include "sdk/core/Results/Codes.hpp"
#include "sdk/pay/SDKPayV3.hpp"

namespace Zel {

using PayReports::Fmt;
using PayReports::Log;

namespace PayDetail {
SDKPayV3::VerifyHandler Verifier();
}  // namespace PayDetail

namespace {

std::string Bool(bool value) { return value ? "True" : "False"; }

bool NeedRemoveOrder(const Object& answer) {
    const std::string value = PayReports::Member(answer, "need_remove_order");
    return value == "True" || value == "true" || value == "1";
}

std::string Masked(const std::string& text) { return PayReports::Masked(std::optional<std::string>(text)); }

}  // namespace

void SDKPayV3::HandleVerifyOrder(const std::string& data, const std::string& provider,
                                 OnZelFinish<std::string> callback,
                                 const std::map<std::string, std::string>& headers) {
    if (auto verifier = PayDetail::Verifier()) {
        verifier(data, provider, std::move(callback), headers);
        return;
    }
    Headers extra;
    if (!headers.empty()) {
        extra.emplace();
        for (const auto& [name, value] : headers) extra->InsertOrAssign(name, Object(value));
    }
    HandleVerifyOrder(data, provider, false, std::move(callback), extra);
}

void SDKPayV3::HandleVerifyOrder(const std::string& data, const std::string& provider, bool isRetry,
                                 OnZelFinish<std::string> callback, const Headers& headers) {
    const std::string shownData = Masked(data);
    int32_t retryCount = s_mVerifyOrderRetryCount.load();
    try {
        Log(Fmt("Handle verify order. isRetry={0} provider={1} data={2}", Bool(isRetry), provider,
                shownData));
        PayReports::SaveBatch("sdk_pay_verify_order", Fmt("isRetry:{0} data: {1}", Bool(isRetry), shownData),
                              provider);
        PayReports::Upload("prepare_verify_order", "0",
                           Fmt("prepare start verify order.isRetry={0} ", Bool(isRetry)) +
                               Fmt("provider={0} retryCount={1}.data: {2}", provider, retryCount, shownData),
                           provider, shownData);
        // One step: a first attempt on another thread may reset the counter meanwhile.
        retryCount =
            isRetry ? s_mVerifyOrderRetryCount.fetch_add(1) + 1 : (s_mVerifyOrderRetryCount.store(0), 0);
        if (retryCount >= VERIFY_ORDER_RETRY_MAX) {
            Log(
                Fmt("Fail handle verify order while retry count maxed. isRetry={0} verifyOrderRetryCount={1} "
                    "data={2}",
                    Bool(isRetry), retryCount, shownData));
            if (callback)
                callback(false, Codes::CODE_TIMEOUT,
                         Fmt("Retry count maxed. isRetry={0} ", Bool(isRetry)) +
                             Fmt("verifyOrderRetryCount={0} data={1}", retryCount, data),
                         std::string());
            return;
        }
        Object purchase = PayReports::ParseJson(data);
        const std::string orderId = PayReports::Member(purchase, "order_id");
        const std::string productId = PayReports::Member(purchase, "product_id");
        std::optional<ObjectMap> entry = GetOrderInfoFromList(orderId);
        BuyItemInfo request = BuyItemInfo::DictToBuyItemInfo(entry.value_or(ObjectMap()));

        const auto retry = [data, provider, callback] {
            HandleVerifyOrder(data, provider, true, callback, std::nullopt);
        };

        const bool google = provider == SDKPayV3Proxy::Provider::GOOGLE_PAY ||
                            provider == SDKPayV3Proxy::Provider::GOOGLE_CHANNEL_PAY;
        if (request.PayToken.value_or("").empty() && google) {
            Log("To honour ext with order id.orderID=" + orderId + " cp_product=" + productId +
                " provider=" + provider + " " +
                Fmt(" tokenLength={0}",
                    request.PayToken ? static_cast<int64_t>(request.PayToken->size()) : int64_t{-1}));
            HonourExtWithOrderId(
                provider, orderId, CreateIapInfo(data),
                [provider, orderId, request, data, callback, retry](
                    bool success, const std::string& message, const std::optional<std::string>& answerText) {
                    const std::string answer = answerText.value_or("");
                    Log("Finish honour ext with order id." + Bool(success) + " " + message + " " + orderId);
                    PayReports::SaveBatch("sdk_pay_verify_order_callback",
                                          Fmt("v_success: {0}, v_mesage: {1}, v_data: {2}", Bool(success),
                                              message, Masked(answer)),
                                          provider);
                    if (!success) {
                        Log(Fmt(
                            "Fail honour ext with order id. success={0}  message={1} orderID={2} data={3}",
                            Bool(success), message, orderId, Masked(answer)));
                        retry();
                        return;
                    }
                    Log(Fmt("Succeed honour ext with order id. success={0} message={1} orderID={2} data={3}",
                            Bool(success), message, orderId, Masked(answer)));
                    const std::string text = "Honour ext with order id.errorMsg=" + message;
                    if (NeedRemoveOrder(PayReports::ParseJson(answerText))) {
                        if (auto channel = SDKPayV3Proxy::P(provider))
                            channel->ConsumeProduct(request.CPProduct.value_or(""), orderId, std::any(data));
                        if (callback) callback(true, Codes::CODE_SUCCEED, text, answer);
                    } else if (callback) {
                        callback(true, Codes::CODE_FAIL, text, answer);
                    }
                },
                headers);
            return;
        }

        std::optional<std::string> payload;
        if (auto channel = SDKPayV3Proxy::P(request.Provider))
            payload = channel->CreatePayload(request, data);
        if (!request.ClientID || request.ClientID->size() <= 5) request.ClientID = SDKCore::ClientId();
        if (request.CPProduct.value_or("").empty()) request.CPProduct = productId;
        if (request.ProductID.empty()) request.ProductID = productId;
        if (request.Quantity.value_or("").empty()) request.Quantity = "1";

        PayReports::Upload("verify_order", "0",
                           Fmt("start verify order.isRetry={0} ", Bool(isRetry)) +
                               Fmt("provider={0} retryCount={1}.data: {2}", provider, retryCount, shownData),
                           provider, shownData);
        const std::string sentProvider =
            provider == SDKPayV3Proxy::Provider::ANDROID ? ZelSdk::GetProviderFromCcn() : provider;
        Log("Verify order.ProductID=" + request.ProductID + " Quantity=" + request.Quantity.value_or("") +
            " realProvider=" + sentProvider + " provider=" + provider +
            " ClientID=" + request.ClientID.value_or("") + " CPProduct=" + request.CPProduct.value_or("") +
            " payToken=" + (request.PayToken.value_or("").empty() ? "" : "***") +
            " payload=" + (payload.value_or("").empty() ? "" : "***"));
        VerifyOrder(
            request.ClientID, sentProvider, request.PayToken, request.ProductID, request.Quantity, payload,
            request.CPProduct,
            [provider, orderId, request, data, shownData, isRetry, callback, retry](
                bool success, const std::string& message, const std::optional<std::string>& answerText) {
                const std::string answer = answerText.value_or("");
                const int32_t count = s_mVerifyOrderRetryCount.load();
                Log(Fmt("Finish verify order. success={0}  {1} {2} ", Bool(success), message,
                        Masked(answer)) +
                    request.ProductID);
                PayReports::SaveBatch(
                    "sdk_pay_verify_order_callback",
                    Fmt("v_success: {0}, v_mesage: {1}, v_data: {2}", Bool(success), message, Masked(answer)),
                    provider);
                if (!success) {
                    Log(
                        Fmt("Failed verify order in PAYV3.success={0} message={1} isRetry={2} provider={3} "
                            "retryCount={4} orderId={5} data={6}",
                            Bool(success), message, Bool(isRetry), provider, count, orderId, shownData));
                    PayReports::Upload("verify_order_failed", "-1",
                                       message.empty() ? Masked(answer) : message, provider, shownData);
                    Log("Error verify order." + Bool(success) + " " + message + " " + Masked(answer));
                    retry();
                    return;
                }
                PayReports::Upload("finish_verify_order", "0",
                                   Fmt("Finish verify order.isRetry={0} ", Bool(isRetry)) +
                                       Fmt("provider={0} retryCount={1} v_mesage: {2}, v_data: {3} data: {4}",
                                           provider, count, message, Masked(answer), shownData),
                                   provider, shownData);
                const Object parsed = PayReports::ParseJson(answerText);
                const std::string errorCode = PayReports::Member(parsed, "error_code");
                const bool remove = NeedRemoveOrder(parsed);
                Log(Fmt(
                    "Finish verify order in PAYV3.success={0} errorCode={1} message={2} isRetry={3} "
                    "provider={4} "
                    "retryCount={5} orderId={6} data={7}",
                    Bool(success), errorCode, message, Bool(isRetry), provider, count, orderId, shownData));
                auto channel = SDKPayV3Proxy::P(provider);
                const std::string product = request.CPProduct.value_or("");
                if (errorCode == "5004") {
                    retry();
                } else if (errorCode == "0" || remove) {
                    if (channel) {
                        channel->VerifySuccess(product, orderId, std::any(data));
                        channel->ConsumeProduct(product, orderId, std::any(data));
                    }
                    if (callback) callback(true, Codes::CODE_SUCCEED, message, data);
                } else if (errorCode == "5017") {
                    ExceptionUpload(provider, data, nullptr);
                    if (channel) channel->VerifySuccess(product, orderId, std::any(data));
                    if (callback) callback(true, Codes::CODE_SUCCEED, message, data);
                } else if (callback) {
                    callback(true, Codes::CODE_FAIL, message, data);
                }
            },
            request.ExtensionInfo, headers);
    } catch (const std::exception& e) {
        const std::string text =
            Fmt("Exception verify order.e={0} isRetry={1} provider={2} retryCount={3} data={4}",
                std::string(e.what()), Bool(isRetry), provider, retryCount, shownData);
        Log(text);
        PayReports::Upload("verify_order_failed", "-2", e.what(), provider, shownData);
        if (callback) callback(true, Codes::CODE_EXCEPTION, text, std::string());
    }
}

void SDKPayV3::VerifyOrder(const std::optional<std::string>& ClientID,
                           const std::optional<std::string>& Provider,
                           const std::optional<std::string>& PayToken,
                           const std::optional<std::string>& ProductID,
                           const std::optional<std::string>& Quantity,
                           const std::optional<std::string>& Payload,
                           const std::optional<std::string>& CPProduct, SDKPayV3CallBack CallBack,
                           const std::optional<std::string>& ExtensionInfo, const Headers& headers) {
    ObjectMap fields;
    fields.InsertOrAssign("client_id", Object(ClientID.value_or("")));
    fields.InsertOrAssign("provider", Object(Provider.value_or("")));
    fields.InsertOrAssign("pay_token", Object(PayToken.value_or("")));
    fields.InsertOrAssign("product_id", Object(ProductID.value_or("")));
    fields.InsertOrAssign("quantity", Object(Quantity.value_or("")));
    fields.InsertOrAssign("cp_product", Object(CPProduct.value_or("")));
    fields.InsertOrAssign("ext_info", Object(ExtensionInfo.value_or("")));
    fields.InsertOrAssign("payload", Object(Payload.value_or("")));
    if (auto hook = std::dynamic_pointer_cast<IBeforeVerifyOrder>(SDKPayV3Proxy::P(Provider)))
        hook->BeforeVerifyOrder("/order/honour/ext", fields);
    const std::string shown = PayReports::Masked(Qvn::TMiniJSON::Serialize(Object(fields)));
    Post("/order/honour/ext", std::move(fields), std::move(CallBack), headers);
    Log("Posted verify order." + shown);
}

void SDKPayV3::HonourExtWithOrderId(const std::string& provider, const std::string& orderId,
                                    const std::string& iapInfo, SDKPayV3CallBack callBack,
                                    const Headers& headers) {
    ObjectMap fields;
    fields.InsertOrAssign("provider", Object(provider));
    fields.InsertOrAssign("order_id", Object(orderId));
    fields.InsertOrAssign("iap_info", Object(iapInfo));
    if (auto hook = std::dynamic_pointer_cast<IBeforeVerifyOrder>(SDKPayV3Proxy::P(provider)))
        hook->BeforeVerifyOrder("/order/honour/ext/without/paytoken", fields);
    const std::string shown = PayReports::Masked(Qvn::TMiniJSON::Serialize(Object(fields)));
    Post("/order/honour/ext/without/paytoken", std::move(fields), std::move(callBack), headers);
    Log("Posted honour ext with orderId." + shown);
}

std::string SDKPayV3::CreateIapInfo(const std::optional<std::string>& JsonParam) {
    if (!JsonParam || JsonParam->empty()) return {};
    Object parsed = PayReports::ParseJson(JsonParam);
    return "iap_data=" + PayReports::Member(parsed, "iap_data") +
           "&signature=" + PayReports::Member(parsed, "signature");
}

void SDKPayV3::ExceptionUpload(const std::string& Provider, const std::string& ExceptionPayload,
                               SDKPayV3CallBack CallBack) {
    ObjectMap fields;
    fields.InsertOrAssign("provider", Object(Provider));
    fields.InsertOrAssign("exception_payload", Object(ExceptionPayload));
    Post("/order/exception/upload", std::move(fields), std::move(CallBack), std::nullopt);
}

}  // namespace Zel
