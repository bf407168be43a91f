#include "sdk/core/Collector/UploadLogUtil.hpp"

#include <nlohmann/json.hpp>

#include "engine/Text/Format.hpp"
#include "sdk/core/Device/ZqOpenUDID.hpp"
#include "sdk/core/Manager/LoginRecords.hpp"
#include "sdk/core/Manager/SDKGateway.hpp"
#include "sdk/core/Names/ZelSwitch.hpp"
#include "sdk/core/SDKAppInfo.hpp"
#include "sdk/core/Utils/CommonUtil.hpp"
#include "sdk/core/Utils/GlobalUtil.hpp"
#include "sdk/core/Utils/LogScrubber.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/V3SDKManager.hpp"

namespace Zel {

UploadLogUtil& UploadLogUtil::Instance() {
    static UploadLogUtil* instance = new UploadLogUtil();
    return *instance;
}

void UploadLogUtil::UploadBatchLog() {
    ++m_batchUploads;
    if (auto* log = Utils::LogUtil::I()) log->Log("UploadBatchLog: no collector client in this build yet");
}

void UploadLogUtil::UploadCallbackByGameIdWithDefaultSwitchOn(const std::string& action,
                                                              const std::string& message) {
    std::string game = V3SDKManager::Instance().appInfo().GameId;
    for (auto& c : game) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (game != Utils::GlobalUtil::GAME_ID_R8V5 || ZelSwitch::GetSwitch("disable_upload_fail_log", false))
        return;
    UploadCallbackIgnoreEnableLogSwitch(action, "", message, "", "");
}

void UploadLogUtil::UploadCallback(const std::string& action, int32_t code, const std::string& msg,
                                   const std::string& platform, const std::string& extensionParam) {
    UploadCallback(action, std::to_string(code), msg, platform, extensionParam);
}

void UploadLogUtil::UploadCallback(const std::string& action, const std::string& code, const std::string& msg,
                                   const std::string& platform, const std::string& extensionParam) {
    if (!IsEnableLog) return;
    SendSingle(action, code, msg, platform, extensionParam, "UploadCallback");
}

void UploadLogUtil::UploadApiInvoke(const std::string& action, const std::string& msg,
                                    const std::string& code, const std::string& platform,
                                    const std::string& extensionParam) {
    if (!IsEnableLog) return;
    SendSingle(action, code, msg, platform, extensionParam, "UploadApiInvoke");
}

void UploadLogUtil::UploadCallbackIgnoreEnableLogSwitch(const std::string& action, const std::string& code,
                                                        const std::string& msg, const std::string& platform,
                                                        const std::string& extensionParam) {
    if (auto* log = Utils::LogUtil::I()) log->Log("UploadCallbackIgnoreEnableLogSwitch");
    SendSingle(action, code, msg, platform, extensionParam, "UploadCallback");
}

void UploadLogUtil::SendSingle(const std::string& action, const std::string& code, const std::string& msg,
                               const std::string& platform, const std::string& extensionParam,
                               const std::string& logType) {
    // Callers pass answer texts: secrets are masked before anything leaves the device.
    const std::string cleanMsg = Utils::LogScrubber::Scrub(msg);
    const std::string cleanExtension = Utils::LogScrubber::Scrub(extensionParam);
    try {
        if (auto* log = Utils::LogUtil::I())
            log->Log("Upload log to server. action:" + action + " code:" + code + " msg:" + cleanMsg +
                     " logType:" + logType + " platform:" + platform);
        auto& manager = V3SDKManager::Instance();
        nlohmann::ordered_json common;
        common["client_id"] = manager.appInfo().ClientId();
        common["device_id"] = ZqOpenUDID::GetDeviceUniqueIdentifier();
        common["log_type"] = logType;
        common["account_id"] = manager.AccountId();
        common["character_id"] = manager.CharacterInfo()->CharacterId;
        common["bundle_id"] = Utils::CommonUtil::GetBundleId();
        common["sdk_version"] = manager.GetSDKVersion();
        common["device_info"] = Utils::GlobalUtil::sDeviceInfo.Get();
        if (!extensionParam.empty()) common["extension_param"] = cleanExtension;
        SDKGateway::UploadLogInfo(
            action, code, cleanMsg, platform,
            common.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
            [](bool success, const std::string& message, const std::string& content) {
                if (auto* log = Utils::LogUtil::I())
                    log->Log(
                        Engine::Format("Finish upload log to server success:{0}, message:{1}, content:{2}",
                                       success, message, content));
            });
    } catch (const std::exception& e) {
        if (auto* log = Utils::LogUtil::I())
            log->Log(Engine::Format(
                "Exception upload log to server. e={0}, action:{1}, code:{2}, msg:{3} logType={4}, "
                "platform:{5}",
                e.what(), action, code, cleanMsg, logType, platform));
    }
}

}  // namespace Zel
