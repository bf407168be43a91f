#pragma once
// Delivers BI records to the cloud data stream: one put-record request per record, at most
// one in flight, the rest queued in memory; a record whose upload failed is kept in a file
// of the cache folder and re-sent from three retry tiers, once a second, up to three times
// per process (its file stays for the next start after that). At most 500 records are
// counted against the cache; the oldest material gives way. Main thread only.
//
// Cache file "KinesisRecord_<record id>;<partition key>;<stream>;<record class>.bin" holds
// exactly the record's encoding. The record id ("KinesisRecordId" preference) keeps the
// names unique across restarts.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sdkhost/Statistics/BIRecords.hpp"

namespace Engine::DataStream {
class StreamClient;
class IdentityPoolCredentials;
}  // namespace Engine::DataStream

namespace Qvn {

class KinesisAnalytics {
public:
    using Record = std::shared_ptr<IBIRecord>;

    static void Init(bool debugMode);
    // name: the kind's event name; parameterName: the stream. Never fails towards the caller.
    static void TraceEvent(const std::string& name, const std::string& parameterName, Record msg);

    // name: the partition key from here on.
    static void PutRecord(const std::string& name, const std::string& parameterName, Record msg,
                          int cachedTimes, int64_t recordID);
    static void AddToCachedDataInMemory(const std::string& name, const std::string& parameterName, Record msg,
                                        int64_t recordId);
    static void AddToCachedData(const std::string& name, const std::string& parameterName, const Record& msg,
                                int cachedTimes, int64_t Id);
    // The file name (written unless it exists already).
    static std::string SaveCachedRecord(const std::string& name, const std::string& parameterName,
                                        const Record& msg, int64_t id);
    static Record LoadCachedRecord(const std::string& fileName, const std::string& msgTyp);
    static void DeleteCachedRecord(const std::string& fileName);
    static void RemoveCachedDataInfoFromList(const std::string& fileName);
    static void RemoveOldestCachedRecord();
    static void PutCachedRecord(const std::string& fileName, int cachedTimes);
    static void PutCachedRecord(const std::string& key, const Record& msg);
    // Registered as the once-a-second update "KinesisCachedRecordUpdate".
    static void DeployCachedRecord(float delta);
    static void UpdateEndCachedRecord(bool success, const std::string& fileName);
    static void InitCachedRecord();

    static std::string CachedFileName(const std::string& name, const std::string& parameterName,
                                      const Record& msg, int64_t id);

    static constexpr const char* m_CachedRecordNameStart = "KinesisRecord_";
    static constexpr int m_CachedGeneration = 3;
    static constexpr int m_MaxCachedDataNum = 500;
    static constexpr int m_MaxRunningRequestNum = 1;

    // State, for the host and the tests.
    static bool sDebugModeKinesis();
    static bool HasClient();
    static const std::string& KinesisPoolId();
    static const std::string& KinesisRegion();
    static const std::string& KinesisCognitoIdentityRegion();
    static int64_t KinesisRecordId();
    static int CurCachedDataNum();
    static int CurRunningRequestNum();
    static const std::vector<std::string>& CachedTier(int tier);
    static std::vector<std::string> MemoryQueueKeys();

    // Forgets the client, the queues and the counters (a new process).
    static void ResetForTests();
};

}  // namespace Qvn
