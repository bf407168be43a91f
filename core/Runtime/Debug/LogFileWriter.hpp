#pragma once
// One log file per second of process start, written by a background thread.
//
// The file is "<persistent data>/log/log-yyyyMMddHHmmss.txt" (local time at which the
// writer was made), UTF-8 without a byte-order mark, opened for appending: a run that
// starts within the same second as the previous one (a crash-restart loop) adds to its file
// instead of destroying the crash's log. Write only queues the text, so a logging thread
// never waits for the disk; the writer thread writes what is queued in batches straight to
// the file descriptor, so every written entry survives a crash of the process. An entry
// queued with flushNow (the dispatcher's error lines) is written, with everything queued
// before it, before Write returns, so it survives a kill -9 that follows at once; the
// dispatcher calls WritePending at every frame boundary, so a kill -9 never loses the lines
// of a frame that has ended. A fatal
// signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) writes what is still queued when the
// queue's lock can be taken without waiting, then the previous handler runs. Stop wakes the
// writer, which writes what is already queued and ends; Release joins it and closes the
// file, so shutdown never hangs. A failed write is reported once through the engine's log
// (the report itself may then fail to reach the file; it is not reported again, so a broken
// disk cannot feed the log in a loop).
//
// Expiry: Start also deletes, on a second thread, files "log-*.txt" of the folder older
// than the expiration delay in days (LogFileSettings, default 7), never the current file.
// A file's age is counted from the earlier of its birth time (statx, where the file
// system records one) and its last modification time: for a log file that is its
// creation, and a file whose modification time was set back (restored backups, tests)
// counts as that old. "Now" comes from the injectable clock.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "engine/Text/DateTime.hpp"

namespace Qvn {

class LogFileWriter {
public:
    // Local wall-clock time.
    using Clock = std::function<Engine::DateTime()>;
    struct Options {
        Clock now;                           // empty: Engine::DateTime::Now
        std::optional<int> expirationDelay;  // empty: LogFileSettings' value
    };

    LogFileWriter();
    explicit LogFileWriter(Options options);
    ~LogFileWriter();
    LogFileWriter(const LogFileWriter&) = delete;
    LogFileWriter& operator=(const LogFileWriter&) = delete;

    // The folder of the log files: persistent data folder + "/log/".
    static std::string LogFileDirectory();

    bool IsRunning() const { return m_IsRunning.load(); }
    bool IsInitialized() const { return m_Initialized.load(); }
    // Full path with "/" separators; "" when the file could not be made.
    const std::string& FilePath() const { return m_FilePath; }

    void Start();
    // Queues msg as one entry; ignored when not initialised or already stopped. With
    // flushNow the queue, msg included, is in the file when Write returns.
    void Write(std::string msg, bool flushNow = false);
    void Stop();
    void Release();
    // Writes what is queued on the calling thread (after a batch the writer thread is
    // writing): when it returns, every entry queued before the call is in the file.
    void WritePending() { WriteQueued(); }

    // Waits until everything queued so far is written (bounded; false on time-out).
    bool Flush(std::chrono::milliseconds timeout) const;
    // Waits until the expiry pass of Start has finished (bounded; false on time-out).
    bool WaitForExpiry(std::chrono::milliseconds timeout) const;

private:
    void Init();
    void Perform();
    void ClearExpiredLogFiles(int expirationDelay);
    // Writes every queued entry in one batch; false when nothing was queued.
    bool WriteQueued();
    // Returns the failure to report once (after m_fileMutex is released), or "".
    std::string WriteText(std::string_view text);
    static void OnFatalSignal(int signal);
    Engine::DateTime Now() const;

    Options m_options;
    std::atomic<bool> m_IsRunning{false};
    std::atomic<bool> m_Initialized{false};
    std::string m_FilePath;
    int m_fd = -1;

    std::mutex m_fileMutex;  // held by whoever writes a batch, so batches keep their order
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::deque<std::string> m_WritingLogs;  // guarded by m_mutex
    bool m_closed = false;                  // guarded by m_mutex: no more entries taken
    bool m_writing = false;                 // guarded by m_mutex: a batch is being written
    bool m_expiring = false;                // guarded by m_mutex
    bool m_failureReported = false;         // guarded by m_fileMutex

    std::thread m_writer;
    std::thread m_expiry;
};

}  // namespace Qvn
