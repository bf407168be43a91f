#pragma once
// Request statistics: both transports measure every back-end request (service, host,
// path, status, time to answer); records gather in memory and go, 20 at a time, at
// background and at quit, into this process's file of JSON lines under
// GlobalUtil::sHttpStatsPath(). Later processes upload older files to the collector.
// The switch "enable_sdkstats" (default on) turns it all off.
//
// Put, OnFinish and the counters may be called from any thread; file passes run on the
// engine's thread pool, one at a time.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Zel::Utils::NetStats {

struct RequestData {
    std::optional<std::string> ServiceName, Host, Method, Path, SdkVersion, Result;
    int HttpCode = 0;
    int64_t ReqMilli = 0, RspMilli = 0;
    std::string UserAgent;

    // Nothing for a blank URL or service name, or a URL that cannot be parsed.
    static std::optional<RequestData> Create(const std::string& url, const std::string& method,
                                             const std::string& serviceName, int64_t reqMillis, int httpCode,
                                             const std::optional<std::string>& result);
    // One JSON object, members in their fixed order.
    std::string ToJson() const;
    // The same line appended to `out` (a file pass writes thousands into one chunk).
    void AppendJson(std::string& out) const;
    std::string Description() const;
};

class CacheHelper {
public:
    static constexpr int AllowMaxCollectCount = 10000;
    static constexpr size_t MaxMemoryCacheCount = 20;
    static const std::vector<std::string>& BlackApiList();
    static CacheHelper& Instance();

    // UTC milliseconds when statistics were first used in this process: the file's name.
    const std::string& CurProcessStatsFileName() const { return m_fileName; }
    std::string CurProcessStatsFilePath() const;

    void Put(const std::string& url, const std::string& method, const std::string& serviceName,
             int64_t reqMillis, int httpCode, const std::optional<std::string>& resultMsg);
    // Writes the records in memory on the pool; the future completes once every record
    // present at the call is in the file (or its write failed), waiting for a pass that is
    // running and then writing what that pass left.
    std::shared_future<void> WriteToFileIfNeed();
    static bool CheckBlackList(const std::string& apiPath);

    size_t CachedCount() const;
    int CollectCount() const { return m_collectCount.load(); }
    // A new process (tests): empties memory, resets the count and renames the file.
    void ResetForTests();

private:
    CacheHelper();
    void WritePass();
    // The pass that 20 records start: skipped while one runs (that one or the next takes them).
    void WriteIfIdle();

    std::string m_fileName;
    std::atomic<int> m_collectCount{0};
    mutable std::mutex m_mutex;
    std::deque<std::pair<uint64_t, RequestData>> m_cacheDatas;  // id keeps a pass to what it wrote
    uint64_t m_nextId = 1;
    std::atomic<bool> m_isWriting{false};
    std::atomic<bool> m_passQueued{false};  // a 20-record pass waits for the pool
    std::mutex m_passMutex;                 // one pass at a time; a waiting flush queues behind it
};

// Uploads the statistics files of earlier processes, 180 s after the call (SDK clock), one
// file at a time from a worker: a file named over 7 days before this process's is deleted
// unsent; older than this process but younger than that is sent and deleted when the
// collector accepts it ({"success": true}); a name that is no number is deleted; this
// process's own file and later ones are left alone. Uploads get the SDK's time-outs.
class UploadHelper {
public:
    static constexpr int64_t _sDelaySeconds = 180;
    static constexpr int64_t _sSevenDaysMillis = 604800000;
    static void UploadFileIfNeed();
    // One file to the collector (blocking, on a worker); whether it was accepted.
    static bool UploadFile(const std::string& filePath, const std::string& collectorBaseUrl);
    // The pass that runs after the delay (for tests: without waiting).
    static void UploadOldFiles(const std::string& collectorBaseUrl);
};

class HttpStatsManager {
public:
    static constexpr const char* TAG = "HttpStats";

    // One request in flight.
    class HttpStatsRequest {
    public:
        HttpStatsRequest(std::string url, std::string method, std::string serverName)
            : _url(std::move(url)), _method(std::move(method)), _serverName(std::move(serverName)) {}
        void OnStart();
        void OnFinish(int httpCode, const std::optional<std::string>& message);

    private:
        std::string _url, _method, _serverName;
        std::atomic<int64_t> _reqMillis{0};
    };

    static bool Enable();
    // Nothing while disabled.
    static std::shared_ptr<HttpStatsRequest> CreateStatsRequest(const std::string& url,
                                                                const std::string& method,
                                                                const std::string& serverName);
    static void UploadFileIfNeed();
};

}  // namespace Zel::Utils::NetStats

namespace Zel {
using Utils::NetStats::HttpStatsManager;
}  // namespace Zel
