#pragma once
// Delivers BI records to the log service as web-tracking requests: one HTTP GET per record
// whose query items are the record's fields, at most three in flight, the rest queued in
// memory; failed records go through the shared retry tiers of cache files
// ("SLSRecord_<id>;<log store>;<second argument>;<record class>.bin" under
// <persistent data>/SLSCachedData, record id in the preference "SLSRecordId"). Idle until
// Init finds enabled settings. Offered to the downloaded gameplay; main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "sdkhost/Analytics/SLSConfig.hpp"
#include "sdkhost/Statistics/BIRecords.hpp"
#include "sdkhost/Statistics/CachedRecordUploader.hpp"

namespace Qvn {

class SLSAnalytics {
public:
    using Record = std::shared_ptr<IBIRecord>;

    static constexpr const char* m_CachedRecordNameStart = "SLSRecord_";
    static constexpr int m_MaxRunningRequestNum = 3;

    static void Init(bool debug);
    // logstore: the record kind's log store; parameterName: the second part of the cache
    // name. Both must be one file-name part without ';' (they name the retry file), else
    // the record is refused with an error line. Does nothing unless the settings exist
    // and are enabled.
    static void TraceEvent(const std::string& logstore, const std::string& parameterName, Record msg);
    static void PutRecord(const std::string& logstore, const std::string& parameterName, Record msg,
                          int cachedTimes, int64_t recordID);
    // Registered as the once-a-second update "SLSRecordUpdate".
    static void DeployCachedRecord(float delta);

    // "http://<project>.<service>/logstores/<log store>/track?APIVersion=0.6.0" followed by
    // the record's query text, percent-encoded byte for byte where a URL cannot carry it
    // (the service decodes the same text back).
    static std::string RequestUrl(const std::string& logstore, const Record& msg);

    static bool Debug();
    static const std::string& ProjectName();
    static const std::string& ServiceAddr();
    static std::shared_ptr<SLSConfig> Config();
    // The memory queue, the retry tiers and their file operations.
    static CachedRecordUploader& Cache();

    // Forgets settings, queues and counters (a new process).
    static void ResetForTests();
};

}  // namespace Qvn
