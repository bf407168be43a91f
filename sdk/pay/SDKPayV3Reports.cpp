// Payment state reports: how a payment ended, sent to the Pay service fire-and-forget, and
// the "pay_success" milestone of a successful one.

#include "sdk/channel/PayReports.hpp"
#include "sdk/core/Http/SDKCore.hpp"
#include "sdk/pay/SDKPayV3.hpp"

namespace Zel {

using C = SDKPayV3ErrorCode;

namespace {
using PurchaseRecords = std::vector<Qvn::InsertionOrderedMap<std::string, std::string>>;

SDKPayV3::SDKPayLogStatus StatusOf(C error) {
    if (error == C::IAS_SUCCESS) return SDKPayV3::SDKPayLogStatus::PaySuccess;
    if (error == C::IAS_ERROR_PAYMENT_IS_CANCEL) return SDKPayV3::SDKPayLogStatus::PayCancel;
    return SDKPayV3::SDKPayLogStatus::PayFailed;
}

// A JSON object text, strictly: absent or non-object data ends the report.
ObjectMap ObjectOf(const std::optional<std::string>& text) {
    if (!text) throw std::invalid_argument("no channel data");
    Object parsed = Qvn::TMiniJSON::Deserialize(*text);
    if (const ObjectMap* map = parsed.GetMap()) return *map;
    throw std::invalid_argument("the channel data is not a JSON object");
}

ObjectMap Report(SDKPayV3::SDKPayLogStatus status, const std::string& orderId,
                 const std::string& storeOrderId) {
    ObjectMap fields;
    fields.InsertOrAssign("pay_status", Object(std::to_string(static_cast<int>(status))));
    fields.InsertOrAssign("client_order_id", Object(orderId));
    fields.InsertOrAssign("channel_order_id", Object(storeOrderId));
    return fields;
}
}  // namespace

void SDKPayV3::SendPayLog(SDKPayV3ErrorCode error, const std::optional<std::string>& platformIn,
                          const std::optional<std::string>& orderIdIn, const std::any& thirdData) {
    const std::string platform = platformIn.value_or("");
    const SDKPayLogStatus status = StatusOf(error);
    std::string orderId = orderIdIn.value_or("");
    try {
        if (platform == SDKPayV3Proxy::Provider::IOS) {
            const ObjectMap data = ObjectOf(AnyText(thirdData));
            const std::string transaction = PayReports::Member(&data, "transaction_id");
            const std::string callbackTime = PayReports::Member(&data, "callback_time");
            ObjectMap fields = Report(status, orderId, transaction);
            fields.InsertOrAssign("local_time", Object(callbackTime));
            RequestLog(fields);
            UploadPaySuccessLog(error, platform, orderId, transaction, callbackTime);
        } else if (platform == SDKPayV3Proxy::Provider::GOOGLE_PAY) {
            const auto* records = std::any_cast<PurchaseRecords>(&thirdData);
            if (records && !records->empty()) {
                for (const auto& record : *records) {
                    const ObjectMap iap = ObjectOf(record.at("iap_data"));
                    const std::string storeOrderId = PayReports::Member(&iap, "orderId");
                    if (const std::string& own = record.at("order_id"); !own.empty()) orderId = own;
                    if (orderId.empty()) continue;
                    RequestLog(Report(status, orderId, storeOrderId));
                    UploadPaySuccessLog(error, platform, orderId, storeOrderId, "");
                }
                return;
            }
            if (orderId.empty()) return;
            ObjectMap fields = Report(status, orderId, "");
            fields.InsertOrAssign("none_pay_result", Object(true));
            RequestLog(fields);
            UploadPaySuccessLog(error, platform, orderId, "", "");
        } else if (platform == SDKPayV3Proxy::Provider::HMS) {
            const ObjectMap data = ObjectOf(AnyText(thirdData));
            std::string storeOrderId;
            if (auto inner = data.find("in_app_purchase_data"); inner != data.end()) {
                const ObjectMap purchase = ObjectOf(TextForm(inner->second));
                storeOrderId = PayReports::Member(&purchase, "orderId");
            }
            RequestLog(Report(status, orderId, storeOrderId));
            UploadPaySuccessLog(error, platform, orderId, storeOrderId, "");
        }
    } catch (const std::exception&) {
        // Reports are best effort; what was sent stays sent.
    }
}

void SDKPayV3::RequestLog(const ObjectMap& param) {
    SDKCore::ZELCharacterRequest(Zel::ServerName::Pay, "/order/payment/state/upload", SDKCore::Method::Post,
                                 param, [](bool, const std::string&, const std::string&) {});
}

void SDKPayV3::UploadPaySuccessLog(SDKPayV3ErrorCode error, const std::optional<std::string>& platform,
                                   const std::optional<std::string>& platformOrderID,
                                   const std::optional<std::string>& thirdOrderID,
                                   const std::optional<std::string>& callbackTime) {
    if (error != C::IAS_SUCCESS) return;
    try {
        ObjectMap message;
        message.InsertOrAssign("platform", Object(platform.value_or("")));
        message.InsertOrAssign("platformOrderID", Object(platformOrderID.value_or("")));
        message.InsertOrAssign("thirdOrderID", Object(thirdOrderID.value_or("")));
        if (callbackTime && !IsBlank(*callbackTime))
            message.InsertOrAssign("callbackTime", Object(*callbackTime));
        PayReports::Upload("pay_success", CodeName(error),
                           Qvn::TMiniJSON::Serialize(Object(std::move(message))), platform.value_or(""), "");
    } catch (const std::exception&) {
    }
}

}  // namespace Zel
