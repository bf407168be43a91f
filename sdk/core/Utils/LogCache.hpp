#pragma once
// The collected SDK log: entries buffered in memory (1 MiB) and appended to the file of
// the UTC date the cache was made on, "<persistent data>/zel/log/log_yyyyMMdd.log".
//
// Rules:
// - WriteLog never waits for the disk. An entry that does not fit the buffer waits, in
//   order, for the running or the next flush and is appended after the flushed bytes are
//   gone; an entry larger than the whole buffer is dropped. Waiting entries are capped at
//   kMaxPendingBytes (beyond it they are dropped).
// - One flush at a time, on the cache's own writer thread; the buffer is never touched
//   by the write except to read the bytes being written.
// - A flush that would grow the file past 50 MiB writes nothing and switches collected
//   logging off. An I/O error keeps the entries and writes one line to standard output
//   (never to the log, so a failing disk does not log again).
// - Making the cache sweeps the log folder of files older than maxDay days.
// Any thread.

#include <chrono>
#include <cstdint>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Text/DateTime.hpp"

namespace Zel::Utils {

class LogCache {
public:
    static constexpr size_t MAX_CACHE_SIZE = 1048576;
    static constexpr int64_t MAX_FILE_CACHE_SIZE = 52428800;
    static constexpr std::string_view CACHE_UPLOAD_TAG_KEY = "ZEL_LOGCACHE_UPLOAD_TAG_KEY";
    static constexpr size_t kMaxPendingBytes = 8 * MAX_CACHE_SIZE;

    // Made on first use (sweeping the folder then).
    static LogCache& Instance();
    // Lets the next Instance() make a new cache (after this one went idle), for a new
    // data folder or clock; the old cache stays valid for callers that still hold it.
    static void ResetInstanceForTests();

    LogCache();
    // Waits (bounded) for a running flush, which reads this cache's buffer.
    ~LogCache();
    LogCache(const LogCache&) = delete;
    LogCache& operator=(const LogCache&) = delete;

    void WriteLog(std::string_view text);
    // Starts a flush (or joins the running one) and answers when it has ended; ready at
    // once when collected logging is off or nothing is buffered.
    std::shared_future<void> Flush();
    // Starts a flush when collected logging is on and one is due (maxAutoFlushSeconds
    // since the last one, or a full buffer, or entries waiting for room).
    void FlushIfNeeded();
    // Waits until no flush runs, at most `timeout`; whether it is idle.
    bool WaitIdle(std::chrono::milliseconds timeout);
    // The last flush at quit: started and waited for, at most `timeout`.
    bool FlushAndWait(std::chrono::milliseconds timeout);

    // "yyyyMMdd" to 00:00 UTC of that day, or nothing.
    static std::optional<Engine::DateTime> ParseDay(std::string_view text);
    static std::string GetCachePath(const Engine::DateTime& date);
    static std::string GetCacheZipPath(const Engine::DateTime& date);
    static std::string LogFolder();
    // Every byte of that date's file, empty when it cannot be read.
    static std::vector<uint8_t> GetCacheLogData(const Engine::DateTime& date);

    // ---- the upload of a day's log (LogCacheUpload.cpp) ----
    // The gzip copy beside the log ("<name>.zip", one RFC 1952 stream); "" when the log
    // file does not exist. Throws on an I/O error.
    static std::string CompressLog(const std::string& path);
    // Gzip-compresses inputFile into outputFile (replaced through a temporary file);
    // answers outputFile. Throws on an I/O error.
    static std::string CompressFile(const std::string& inputFile, const std::string& outputFile);
    // Deletes that day's gzip copy; false when it existed and could not be deleted.
    static bool DeleteCacheLog(const Engine::DateTime& date);
    // Adds the task id to the preference list (",id1,id2"), saved at once.
    static void TagUploadTask(const std::string& id);
    static bool GetIsUploaded(const std::string& id);

    const std::string& CachePath() const { return cachePath; }
    size_t CacheSize() const;
    size_t PendingBytes() const;
    bool IsFlushing() const;
    Engine::DateTime LastFlushTime() const;

    int maxDay = 5;
    int maxAutoFlushSeconds = 60;

private:
    void CheckExpiredLog();
    void RunFlush(size_t bytes);
    void TakePendingLocked();

    std::string cachePath;
    mutable std::mutex m_mutex;
    std::vector<char> cacheBuffer;
    size_t cacheSize = 0;
    bool isFlushing = false;
    Engine::DateTime lastFlushTime;
    std::deque<std::string> m_pending;
    size_t m_pendingBytes = 0;
    std::shared_future<void> m_running;
};

}  // namespace Zel::Utils
