#include "sdk/core/Collector/UploadLogUtil.hpp"

#include "sdk/core/Utils/LogUtil.hpp"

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
    if (auto* log = Utils::LogUtil::I()) log->Log("milestone " + action + ": " + message);
}

void UploadLogUtil::UploadCallback(const std::string& action, int32_t code, const std::string& msg,
                                   const std::string& platform, const std::string& extensionParam) {
    if (auto* log = Utils::LogUtil::I()) {
        log->Log("milestone " + action + " code=" + std::to_string(code) + " platform=" + platform + ": " +
                 msg);
    }
}

}  // namespace Zel
