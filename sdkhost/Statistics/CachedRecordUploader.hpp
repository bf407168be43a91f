#pragma once
// The retry machinery the BI record uploaders share: a memory queue for records that find no
// free request slot, three retry tiers of cache files re-sent once a second, a limit of 500
// counted records, and a record id persisted in a preference that names the files. Each
// uploader owns one instance with its own names and its own request; the instance never
// sends anything itself. Main thread only.
//
// Cache file "<prefix><record id>;<name>;<parameter name>;<record class>.bin" holds exactly
// the record's encoding. A record's history: fresh -> request -> done, or failure -> tier 0
// file -> re-sent -> tier 1 -> tier 2 -> after its fourth failure in one process its file
// waits for the next start, when every valid file is listed in tier 0 again.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sdkhost/Statistics/BIRecords.hpp"

namespace Qvn {

class CachedRecordUploader {
public:
    using Record = std::shared_ptr<IBIRecord>;

    struct Names {
        std::string service;      // "Kinesis": the start of the uploader's log lines
        std::string owner;        // "[KinesisAnalytics]": the tag of its file errors
        std::string recordIdKey;  // the preference of the record id
        std::string filePrefix;   // "KinesisRecord_"
        std::string bufferKey;    // the pool key of the encoding buffers
        std::string updateName;   // the once-a-second update
        int maxRunningRequests = 1;
        bool failureLineIsError = false;  // the debug line of a refused request
        std::function<std::string()> cacheDir;
    };
    // How one request ended: an exception text, else success or a refusal with its text.
    struct Outcome {
        bool success = false;
        std::string failure;
        std::optional<std::string> exception;
    };
    using Done = std::function<void(const Outcome&)>;
    // Sends the record and calls done once on the main thread; may throw instead.
    using Send = std::function<void(const Record& msg, Done done)>;
    // The owner's put: how a re-sent record goes out.
    using Put = std::function<void(const std::string& name, const std::string& parameterName, Record msg,
                                   int cachedTimes, int64_t recordID)>;

    static constexpr int m_CachedGeneration = 3;
    static constexpr int m_MaxCachedDataNum = 500;

    CachedRecordUploader(Names names, Put put);

    // Takes the request slot and sends; a failed or throwing request caches the record in
    // tier `cachedTimes` (or gives it up after three) and frees the slot.
    void PutRecord(const std::string& name, const std::string& parameterName, const Record& msg,
                   int cachedTimes, int64_t recordID, const Send& send);
    bool HasFreeSlot() const;
    // The next record id, stored (and saved) before it is used; read first when not yet.
    int64_t NextRecordId();

    void InitCachedRecord();
    // The encoding-buffer pool (5 keys, 10 idle buffers a key) and the once-a-second update.
    void CreatePools();
    void RegisterUpdate();

    void AddToCachedDataInMemory(const std::string& name, const std::string& parameterName, Record msg,
                                 int64_t recordId);
    void AddToCachedData(const std::string& name, const std::string& parameterName, const Record& msg,
                         int cachedTimes, int64_t Id);
    // The file name (written unless it exists already); "" when it could not be written.
    std::string SaveCachedRecord(const std::string& name, const std::string& parameterName, const Record& msg,
                                 int64_t id);
    Record LoadCachedRecord(const std::string& fileName, const std::string& msgTyp);
    void DeleteCachedRecord(const std::string& fileName);
    void RemoveCachedDataInfoFromList(const std::string& fileName);
    void RemoveOldestCachedRecord();
    void PutCachedRecord(const std::string& fileName, int cachedTimes);
    void PutCachedRecord(const std::string& key, const Record& msg);
    void DeployCachedRecord(float delta);
    void UpdateEndCachedRecord(bool success, const std::string& fileName);

    // The parts of a file name or memory key between the separators.
    static std::vector<std::string> Split(const std::string& text, char separator);

    std::string CachedFileName(const std::string& name, const std::string& parameterName, const Record& msg,
                               int64_t id) const;
    // Encodes the record into a pooled buffer and hands `use` its bytes, which are valid
    // only during the call; the buffer goes back to the pool even when `use` throws.
    void Encode(const Record& msg, const std::function<void(std::string_view bytes)>& use);

    bool Debug() const { return m_State.debug; }
    void SetDebug(bool debug) { m_State.debug = debug; }
    // An info line in debug mode only.
    void DebugLog(const std::string& line) const;
    int64_t RecordId() const { return m_State.recordId; }
    int CurCachedDataNum() const { return m_State.cachedNum; }
    int CurRunningRequestNum() const { return m_State.running; }
    const std::vector<std::string>& CachedTier(int tier) const;
    std::vector<std::string> MemoryQueueKeys() const;

    // Forgets queues, counters and the update (a new process); answers of requests sent
    // before find another generation and are ignored.
    void ResetForTests();

private:
    struct Pool;
    struct State {
        bool debug = false;
        int64_t recordId = 0;
        bool recordIdLoaded = false;
        std::deque<std::pair<std::string, Record>> memory;
        std::vector<std::vector<std::string>> tiers;
        int cachedNum = 0;
        int running = 0;
        std::shared_ptr<Pool> buffers;
        uint64_t generation = 1;
    };

    std::string Path(const std::string& fileName) const;
    std::vector<std::string> ListFolder() const;
    bool IsCacheName(const std::string& name) const;
    void LoadRecordId();

    Names m_Names;
    Put m_Put;
    State m_State;
};

}  // namespace Qvn
