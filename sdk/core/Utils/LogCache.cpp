/*
 * Buffers log text in memory and appends it to a day file through one writer thread. WriteLog
 * copies into the buffer or queues behind it; Flush takes a byte count under m_mutex and hands
 * RunFlush to the writer, which writes without the lock and then retakes it to drop the written
 * bytes and refill from the queue. The flag isFlushing admits one flush at a time, and m_running
 * lets later callers wait for that same flush. Construction fixes the file path and sweeps old
 * files, which also creates the folder the later writes need.
 */
#include "sdk/core/Utils/LogCache.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/Application.hpp"
#include "engine/ThreadPool.hpp"
#include "sdk/core/Utils/LogUtil.hpp"
#include "sdk/core/Utils/SdkClock.hpp"

namespace Zel::Utils {
namespace {

namespace fs = std::filesystem;

// One writer thread for every cache, never destroyed: log lines may come during exit.
Engine::ThreadPool& Writer() {
    static Engine::ThreadPool* pool = new Engine::ThreadPool(1, "ZelLogWriter");
    return *pool;
}

std::mutex g_instanceMutex;
std::atomic<LogCache*> g_instance{nullptr};

// Text and newline go out in one fwrite, so lines from several threads don't split each other.
void WriteStdout(const std::string& line) {
    std::string text = line + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

std::shared_future<void> Ready() {
    std::promise<void> done;
    done.set_value();
    return done.get_future().share();
}

}  // namespace

LogCache& LogCache::Instance() {
    // The acquire load pairs with the release store below, so a thread that skips the mutex still
    // sees a fully built cache. The second load, under the mutex, stops two first callers from
    // each making one.
    if (LogCache* cache = g_instance.load(std::memory_order_acquire)) return *cache;
    std::lock_guard lock(g_instanceMutex);
    if (LogCache* cache = g_instance.load(std::memory_order_relaxed)) return *cache;
    auto* cache = new LogCache();  // lives for the process: threads may log during exit
    g_instance.store(cache, std::memory_order_release);
    return *cache;
}

void LogCache::ResetInstanceForTests() {
    std::lock_guard lock(g_instanceMutex);
    if (LogCache* cache = g_instance.load(std::memory_order_relaxed)) {
        cache->WaitIdle(std::chrono::seconds(10));
        // Another thread may still hold the old instance: it is kept (and stays reachable)
        // rather than freed.
        static auto* retired = new std::vector<LogCache*>();
        retired->push_back(cache);
    }
    g_instance.store(nullptr, std::memory_order_release);
}

LogCache::LogCache()
    : cachePath(GetCachePath(SdkClock::UtcNow())),
      cacheBuffer(MAX_CACHE_SIZE),
      lastFlushTime(SdkClock::UtcNow()) {
    CheckExpiredLog();
}

LogCache::~LogCache() { WaitIdle(std::chrono::seconds(30)); }

std::optional<Engine::DateTime> LogCache::ParseDay(std::string_view text) {
    if (text.size() != 8) return std::nullopt;
    // Digits are checked first so std::stoi cannot throw. "20240230" passes this loop but is
    // refused below, because February 2024 has 29 days.
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    const int year = std::stoi(std::string(text.substr(0, 4)));
    const int month = std::stoi(std::string(text.substr(4, 2)));
    const int day = std::stoi(std::string(text.substr(6, 2)));
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > Engine::DateTime::DaysInMonth(year, month)) {
        return std::nullopt;
    }
    return Engine::DateTime(year, month, day, Engine::DateTimeKind::Utc);
}

std::string LogCache::LogFolder() { return Engine::Application::PersistentDataPath() + "/zel/log"; }

std::string LogCache::GetCachePath(const Engine::DateTime& date) {
    return Engine::Application::PersistentDataPath() + "/zel/log/log_" + date.ToString("yyyyMMdd") + ".log";
}

std::string LogCache::GetCacheZipPath(const Engine::DateTime& date) {
    return Engine::Application::PersistentDataPath() + "/zel/log/log_" + date.ToString("yyyyMMdd") + ".zip";
}

// Reads the file only; entries still in the buffer or the queue are not included.
std::vector<uint8_t> LogCache::GetCacheLogData(const Engine::DateTime& date) {
    std::ifstream in(GetCachePath(date), std::ios::binary);
    if (!in) return {};
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return {};
    return data;
}

void LogCache::CheckExpiredLog() {
    const fs::path folder = LogFolder();
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        fs::create_directories(folder, ec);
        return;
    }
    const Engine::DateTime now = SdkClock::UtcNow();
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string path = it->path().string();
        const std::string name = it->path().filename().string();
        // Twelve characters are needed for the date at index 4 with length 8: "log_20240131.log"
        // gives "20240131". Only those positions are looked at, so the .zip copies expire by the
        // same rule.
        if (name.size() < 12) {
            WriteStdout("CheckExpiredLog remove cache failed,path is " + path +
                        ": the name holds no date at index 4");
            continue;
        }
        auto day = LogCache::ParseDay(std::string_view(name).substr(4, 8));
        if (!day) {
            WriteStdout("CheckExpiredLog remove cache failed,path is " + path + ": String '" +
                        name.substr(4, 8) + "' was not recognized as a valid DateTime.");
            continue;
        }
        // Age counts from 00:00 UTC of the file's day. With maxDay 5, a file of 1 March is kept at
        // exactly 00:00 on 6 March and removed by a sweep any later.
        if ((now - *day).TotalDays() > maxDay) {
            std::error_code removeError;
            if (!fs::remove(it->path(), removeError) || removeError) {
                WriteStdout("CheckExpiredLog remove cache failed,path is " + path + ": " +
                            removeError.message());
            }
        }
    }
}

void LogCache::WriteLog(std::string_view text) {
    if (text.size() > MAX_CACHE_SIZE) return;
    bool kick = false;
    {
        std::lock_guard lock(m_mutex);
        // The direct path requires an empty queue; otherwise a short new entry could overtake a
        // longer one still waiting. With 1048300 bytes buffered, 300 more would make 1048600, over
        // 1048576, so that entry queues.
        if (m_pending.empty() && cacheSize + text.size() <= MAX_CACHE_SIZE) {
            std::memcpy(cacheBuffer.data() + cacheSize, text.data(), text.size());
            cacheSize += text.size();
            return;
        }
        // Behind the entries already waiting, so order is kept.
        if (m_pendingBytes + text.size() > kMaxPendingBytes) return;
        m_pending.emplace_back(text);
        m_pendingBytes += text.size();
        kick = !isFlushing;
    }
    // Called after the lock is released, because Flush takes the same non-recursive mutex.
    if (kick) Flush();
}

// Needs m_mutex held. It stops at the first entry that does not fit, even if a later one would,
// which keeps the order.
void LogCache::TakePendingLocked() {
    while (!m_pending.empty() && cacheSize + m_pending.front().size() <= MAX_CACHE_SIZE) {
        const std::string& entry = m_pending.front();
        std::memcpy(cacheBuffer.data() + cacheSize, entry.data(), entry.size());
        cacheSize += entry.size();
        m_pendingBytes -= entry.size();
        m_pending.pop_front();
    }
}

std::shared_future<void> LogCache::Flush() {
    std::promise<void> done;
    size_t bytes = 0;
    {
        std::lock_guard lock(m_mutex);
        if (isFlushing) return m_running;
        if (!LogUtil::GetCollectLogEnable()) return Ready();
        if (cacheSize == 0) {
            TakePendingLocked();
            if (cacheSize == 0) {
                lastFlushTime = SdkClock::UtcNow();
                return Ready();
            }
        }
        isFlushing = true;
        // Fixes how much this flush writes. Entries added while it runs land behind this count and
        // wait for the next flush.
        bytes = cacheSize;
        m_running = done.get_future().share();
    }
    // Read without the lock: isFlushing is already set and the job is not queued yet, so no other
    // thread can replace m_running here.
    auto running = m_running;
    // A promise can only be moved, so the shared pointer keeps the job copyable. It is fulfilled
    // after RunFlush has cleared isFlushing, so a woken waiter can start the next flush at once
    // instead of joining the finished one.
    auto job = [this, bytes, promise = std::make_shared<std::promise<void>>(std::move(done))]() {
        RunFlush(bytes);
        promise->set_value();
    };
    // When the job is not accepted, RunFlush will not clear the flag, so it is cleared here;
    // otherwise every later Flush would join a flush that never runs.
    if (!Writer().Enqueue(job)) {
        std::lock_guard lock(m_mutex);
        isFlushing = false;
    }
    return running;
}

void LogCache::RunFlush(size_t bytes) {
    size_t written = 0;
    std::string failure;
    bool tooLarge = false;
    // Runs on the writer thread without m_mutex, so WriteLog can keep appending during slow disk
    // calls.
    const int fd = ::open(cachePath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        failure = std::strerror(errno);
    } else {
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            // The check is all or nothing: a file of 52000000 bytes plus a flush of 1000000
            // exceeds 52428800, so no part is written and the buffer stays as it was.
            failure = std::strerror(errno);
        } else if (static_cast<int64_t>(st.st_size) + static_cast<int64_t>(bytes) > MAX_FILE_CACHE_SIZE) {
            tooLarge = true;
        } else {
            // Bytes [0, bytes) are not moved or overwritten until this flush removes them.
            while (written < bytes) {
                // One write may take fewer bytes than asked, so the loop continues from what was
                // accepted; an interrupted call is simply repeated.
                const ssize_t n = ::write(fd, cacheBuffer.data() + written, bytes - written);
                if (n < 0) {
                    if (errno == EINTR) continue;
                    failure = std::strerror(errno);
                    break;
                }
                written += static_cast<size_t>(n);
            }
        }
        if (::close(fd) != 0 && failure.empty() && !tooLarge) failure = std::strerror(errno);
    }
    // m_mutex is not held here, so a log line that leads back into WriteLog can take it.
    if (tooLarge) {
        LogUtil::SetCollectLogEnable(false);
        if (auto* log = LogUtil::I()) log->Log("Log cache file size is too large, not write now.");
    }
    {
        std::lock_guard lock(m_mutex);
        // If 600 bytes were written and the buffer has meanwhile grown to 1000, the 400 newer
        // bytes move to the front. The ranges may overlap, hence memmove.
        if (written > 0) {
            // What reached the file leaves the buffer, even after a failure part-way.
            std::memmove(cacheBuffer.data(), cacheBuffer.data() + written, cacheSize - written);
            cacheSize -= written;
            TakePendingLocked();
        }
        lastFlushTime = SdkClock::UtcNow();
        isFlushing = false;
    }
    if (!failure.empty()) WriteStdout("Write cache file failed: " + failure);
}

void LogCache::FlushIfNeeded() {
    if (!LogUtil::GetCollectLogEnable()) return;
    bool due = false;
    {
        std::lock_guard lock(m_mutex);
        if (isFlushing) return;
        due = cacheSize >= MAX_CACHE_SIZE || !m_pending.empty() ||
              (SdkClock::UtcNow() - lastFlushTime).TotalSeconds() > maxAutoFlushSeconds;
    }
    // Another thread may start a flush after the lock is released; Flush then just joins it.
    if (due) Flush();
}

bool LogCache::WaitIdle(std::chrono::milliseconds timeout) {
    std::shared_future<void> running;
    {
        std::lock_guard lock(m_mutex);
        if (!isFlushing) return true;
        running = m_running;
    }
    // Waits outside the lock, since RunFlush needs m_mutex to finish.
    return !running.valid() || running.wait_for(timeout) == std::future_status::ready;
}

bool LogCache::FlushAndWait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // A flush already running holds only part of the buffer: wait for it, then flush the rest.
    for (int round = 0; round < 3; ++round) {
        auto done = Flush();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || done.wait_for(left) != std::future_status::ready) return false;
        std::lock_guard lock(m_mutex);
        if (cacheSize == 0 && m_pending.empty()) return true;
        if (!LogUtil::GetCollectLogEnable()) return true;
    }
    return true;
}

size_t LogCache::CacheSize() const {
    std::lock_guard lock(m_mutex);
    return cacheSize;
}

size_t LogCache::PendingBytes() const {
    std::lock_guard lock(m_mutex);
    return m_pendingBytes;
}

bool LogCache::IsFlushing() const {
    std::lock_guard lock(m_mutex);
    return isFlushing;
}

Engine::DateTime LogCache::LastFlushTime() const {
    std::lock_guard lock(m_mutex);
    return lastFlushTime;
}

}  // namespace Zel::Utils
