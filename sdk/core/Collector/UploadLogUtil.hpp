#pragma once
// The reporter of SDK events to the collector: single records (common parameters as a JSON
// text) and, not built yet, the batch log with its store.

#include <atomic>
#include <cstdint>
#include <string>

namespace Zel {

class UploadLogUtil {
public:
    static UploadLogUtil& Instance();
    static UploadLogUtil& instance() { return Instance(); }

    std::atomic<bool> IsEnableLog{false};
    std::atomic<bool> IsEnableBatchLog{false};

    // Sends the saved batch log (one upload at a time).
    void UploadBatchLog();
    // How often an upload was started (for tests and diagnostics).
    int UploadBatchLogCount() const { return m_batchUploads.load(); }
    // A milestone that is sent even before the switches answered.
    void UploadCallbackByGameIdWithDefaultSwitchOn(const std::string& action, const std::string& message);
    // A milestone record with these fields. Any thread (the Java invoker calls it).
    void UploadCallback(const std::string& action, int32_t code, const std::string& msg,
                        const std::string& platform, const std::string& extensionParam);
    // Single records to the collector ("UploadCallback" while IsEnableLog is on, the
    // forced one whatever it is). Texts pass the log scrubber before they are sent.
    void UploadCallback(const std::string& action, const std::string& code, const std::string& msg,
                        const std::string& platform, const std::string& extensionParam);
    void UploadApiInvoke(const std::string& action, const std::string& msg, const std::string& code,
                         const std::string& platform, const std::string& extensionParam);
    void UploadCallbackIgnoreEnableLogSwitch(const std::string& action, const std::string& code,
                                             const std::string& msg, const std::string& platform,
                                             const std::string& extensionParam);

private:
    UploadLogUtil() = default;
    void SendSingle(const std::string& action, const std::string& code, const std::string& msg,
                    const std::string& platform, const std::string& extensionParam,
                    const std::string& logType);
    std::atomic<int> m_batchUploads{0};
};

}  // namespace Zel
