#pragma once
// What the payment facade's files share: its log line, its milestone reports and the member
// reads of answers. Internal to the payment layer.

#include <optional>
#include <string>

#include "common/Runtime/Utils/TMiniJSON.hpp"
#include "engine/Text/Format.hpp"
#include "sdk/channel/SDKPayV3Proxy.hpp"
#include "sdk/core/Collector/UploadLogUtil.hpp"
#include "sdk/core/Results/TextForm.hpp"
#include "sdk/core/Utils/LogUtil.hpp"

namespace Zel::PayReports {

inline void Log(const std::string& message) {
    if (auto* log = Utils::LogUtil::I()) log->Log(message);
}

// The format filled; the format itself when an argument does not fit it (data never
// decides the format).
template <class... A>
std::string Fmt(std::string_view format, const A&... args) {
    try {
        return Engine::Format(format, args...);
    } catch (const std::exception&) {
        return std::string(format);
    }
}

inline void SaveBatch(const std::string& action, const std::string& message, const std::string& platform) {
    UploadLogUtil::Instance().SaveBatchLog(action, message, platform);
}
inline void Upload(const std::string& action, const std::string& code, const std::string& message,
                   const std::string& platform, const std::string& extension) {
    UploadLogUtil::Instance().UploadCallback(action, code, message, platform, extension);
}
// The milestone record sent whatever the upload switch says, for the game whose failures
// are collected ("r8v5", any letter case) while "disable_upload_fail_log" is off.
void UploadByGameId(const std::string& action, const std::string& code, const std::string& message,
                    const std::string& platform, const std::string& extension);

// The answer text parsed; null for blank text or text the reader refuses.
Object ParseJson(const std::optional<std::string>& text);
// A member's text form; empty text when the map or the member is absent.
std::string Member(const ObjectMap* map, const std::string& key);
inline std::string Member(const Object& value, const std::string& key) { return Member(value.GetMap(), key); }

// True for a member name that carries a purchase secret (its name, ignoring case and "_",
// contains token, signature, receipt, payload, iapdata, purchasedata or iapinfo).
bool IsSecretMember(const std::string& name);

// Purchase data and answers as logs and milestones may show them: the values of purchase
// tokens, receipts, signatures and payloads (at any depth, also inside JSON texts held by a
// member) become "***"; a text that is not a JSON object or array shows only its length.
std::string Masked(const std::optional<std::string>& text);
// A request's text form (BuyItemInfo::ToString) with its pay token masked.
std::string MaskedInfo(const BuyItemInfo& info);

// The verification payload of a Google purchase's order record ("order_id", "product_id",
// "iap_data", "signature", "account_id", "server_id"): the Base64 of
// "client_order_id=..&for_user=..&server_id=..&product_id=..&env=&iap_data=..&signature=..",
// values as they are; empty text for blank text.
std::string GooglePlayPayload(const std::string& jsonParam);

// Whole seconds since 1970 UTC on the SDK clock, rounded to the nearest.
int64_t UnixSecondsNow();

}  // namespace Zel::PayReports
