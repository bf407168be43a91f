#pragma once
// The reporter of SDK events to the collector: single records (common parameters as a JSON
// text) and the batch log with its store. Records pass the log scrubber before they are
// sent or stored.

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Zel {

class UploadLogUtil {
public:
    static UploadLogUtil& Instance();
    static UploadLogUtil& instance() { return Instance(); }

    std::atomic<bool> IsEnableLog{false};
    std::atomic<bool> IsEnableBatchLog{false};

    using BatchRecord = std::vector<std::pair<std::string, std::string>>;
    static constexpr size_t kBatchSize = 5;
    // This process's id in batch records (32 lower-case hex digits).
    static const std::string& TraceId();
    // Adds a batch record (while IsEnableBatchLog); the store is written on a worker
    // through a temporary file and a rename. Each record carries an internal id (never
    // sent), so two records of one millisecond are both kept and deleting removes exactly
    // the uploaded ones. Past the "batch_log_max_records" setting the oldest are dropped
    // (one log line).
    void SaveBatchLog(const std::string& action, const std::string& msg, const std::string& platform);
    // Sends the saved batch log in batches of 5 (one upload at a time; records of a batch
    // not answered yet are not sent again). Accepted batches leave the store.
    void UploadBatchLog();
    // The stored records (tests and diagnostics); waits for pending store work.
    std::vector<BatchRecord> StoredBatchLogs();
    bool BatchUploadRunning() const { return m_uploading.load(); }
    // A new process (tests): the store is read again from its file.
    void ResetBatchLogForTests();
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
    struct Entry {
        uint64_t id = 0;
        BatchRecord record;
        bool inFlight = false;
    };
    void LoadLocked();
    void WriteLocked();
    void Finished(const std::vector<uint64_t>& ids, bool success);
    std::mutex m_storeMutex;  // the list and its file
    bool m_loaded = false;
    uint64_t m_nextId = 1;
    std::deque<Entry> m_entries;
    std::atomic<bool> m_uploading{false};
    std::atomic<int> m_openBatches{0};
    void SendSingle(const std::string& action, const std::string& code, const std::string& msg,
                    const std::string& platform, const std::string& extensionParam,
                    const std::string& logType);
    std::atomic<int> m_batchUploads{0};
};

}  // namespace Zel
