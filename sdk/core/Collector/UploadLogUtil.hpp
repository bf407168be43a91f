#pragma once
// The reporter of SDK events to the collector. Only what the start-up and the switches
// touch is here yet: the two upload switches and the batch-log upload's entry point.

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

private:
    UploadLogUtil() = default;
    std::atomic<int> m_batchUploads{0};
};

}  // namespace Zel
