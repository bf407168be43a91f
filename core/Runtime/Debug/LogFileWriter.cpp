#include "core/Runtime/Debug/LogFileWriter.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "common/Runtime/Debug/D.hpp"
#include "core/Runtime/Debug/LogFileSettings.hpp"
#include "engine/Application.hpp"
#include "engine/Log.hpp"
#include "engine/Text/Format.hpp"

namespace Qvn {
namespace fs = std::filesystem;

namespace {

// Local time of the earlier of the file's birth and its last modification.
std::optional<Engine::DateTime> FileAge(const std::string& path) {
    struct statx info {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &info) != 0) return std::nullopt;
    auto ticksOf = [](const struct statx_timestamp& t) {
        return Engine::DateTime::UnixEpochTicks +
               static_cast<int64_t>(t.tv_sec) * Engine::TimeSpan::TicksPerSecond +
               static_cast<int64_t>(t.tv_nsec) / 100;
    };
    int64_t ticks = ticksOf(info.stx_mtime);
    if ((info.stx_mask & STATX_BTIME) && info.stx_btime.tv_sec > 0)
        ticks = std::min(ticks, ticksOf(info.stx_btime));
    try {
        return Engine::DateTime(ticks, Engine::DateTimeKind::Utc).ToLocalTime();
    } catch (const std::exception&) {
        return std::nullopt;  // a time outside the calendar
    }
}

// The writer that a fatal signal flushes, and the handlers that were there before ours.
std::atomic<LogFileWriter*> g_FatalTarget{nullptr};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
struct sigaction g_Previous[std::size(kFatalSignals)];
std::once_flag g_HandlersInstalled;

bool IsLogFileName(const std::string& name) {
    return name.size() >= 8 && name.compare(0, 4, "log-") == 0 &&
           name.compare(name.size() - 4, 4, ".txt") == 0;
}

}  // namespace

LogFileWriter::LogFileWriter() : LogFileWriter(Options{}) {}

LogFileWriter::LogFileWriter(Options options) : m_options(std::move(options)) { Init(); }

LogFileWriter::~LogFileWriter() {
    Release();
    if (m_expiry.joinable()) m_expiry.join();
}

std::string LogFileWriter::LogFileDirectory() { return Engine::Application::PersistentDataPath() + "/log/"; }

Engine::DateTime LogFileWriter::Now() const {
    return m_options.now ? m_options.now() : Engine::DateTime::Now();
}

void LogFileWriter::Init() {
    try {
        std::string folder = LogFileDirectory();
        fs::create_directories(folder);
        std::string path = folder + Engine::Format("log-{0:yyyyMMddHHmmss}.txt", Now());
        std::replace(path.begin(), path.end(), '\\', '/');
        // Appended to: a restart within the same second must not wipe the previous run's log.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot open \"" + path + "\"");
        m_FilePath = path;
        m_fd = fd;
        m_Initialized = true;
        // The newest writer is the one a crash flushes.
        g_FatalTarget = this;
        std::call_once(g_HandlersInstalled, [] {
            for (size_t i = 0; i < std::size(kFatalSignals); ++i) {
                struct sigaction action {};
                action.sa_handler = &LogFileWriter::OnFatalSignal;
                sigemptyset(&action.sa_mask);
                action.sa_flags = SA_ONSTACK;
                ::sigaction(kFatalSignals[i], &action, &g_Previous[i]);
            }
        });
    } catch (const std::exception& e) {
        Engine::Log::Error(e.what());
    }
}

void LogFileWriter::Start() {
    if (!m_Initialized) {
        Engine::Log::Error("Log file writer has not been initialized yet");
        return;
    }
    // Settings are read here, on the caller's (main) thread; the expiry thread gets the value.
    int expirationDelay = LogFileSettings::kDefaultExpirationDelay;
    if (m_options.expirationDelay) {
        expirationDelay = *m_options.expirationDelay;
    } else if (auto settings = Settings::ProjectSettings::Get<LogFileSettings>()) {
        expirationDelay = settings->expirationDelay;
    }
    {
        std::lock_guard lock(m_mutex);
        if (m_closed) return;  // stopped writers are not restarted
        m_IsRunning = true;
        if (!m_writer.joinable()) m_writer = std::thread([this] { Perform(); });
        if (!m_expiring) {
            if (m_expiry.joinable()) m_expiry.join();
            m_expiring = true;
            m_expiry = std::thread([this, expirationDelay] { ClearExpiredLogFiles(expirationDelay); });
        }
    }
    Engine::Log::Info("Log file writer start: " + m_FilePath);
}

void LogFileWriter::Write(std::string msg, bool flushNow) {
    if (!m_Initialized) return;
    {
        std::lock_guard lock(m_mutex);
        if (m_closed) return;
        m_WritingLogs.push_back(std::move(msg));
    }
    if (flushNow)
        WriteQueued();
    else
        m_changed.notify_all();
}

void LogFileWriter::Perform() {
    while (true) {
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return m_closed || !m_WritingLogs.empty(); });
            if (m_closed && m_WritingLogs.empty()) break;  // closed and everything written
        }
        WriteQueued();
    }
}

bool LogFileWriter::WriteQueued() {
    std::string failure;
    {
        std::lock_guard file(m_fileMutex);
        std::deque<std::string> batch;
        {
            std::lock_guard lock(m_mutex);
            if (m_WritingLogs.empty()) return false;
            batch.swap(m_WritingLogs);
            m_writing = true;
        }
        std::string text;
        for (const auto& entry : batch) {
            text += entry;
            text += '\n';
        }
        failure = WriteText(text);
        {
            std::lock_guard lock(m_mutex);
            m_writing = false;
        }
    }
    m_changed.notify_all();
    // Outside the file lock: the report is itself an error line that comes back here.
    if (!failure.empty()) Engine::Log::Error(failure);
    return true;
}

std::string LogFileWriter::WriteText(std::string_view rest) {
    while (!rest.empty()) {
        ssize_t n = ::write(m_fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int err = n < 0 ? errno : EIO;
            if (m_failureReported) return {};
            m_failureReported = true;
            return "Log file writer cannot write \"" + m_FilePath + "\": " + std::strerror(err);
        }
        rest.remove_prefix(static_cast<size_t>(n));
    }
    return {};
}

void LogFileWriter::OnFatalSignal(int signal) {
    // Only what is safe in a signal handler: a lock taken without waiting (a thread that
    // crashed while holding it gives up the flush), reads of the queue and write(2).
    if (LogFileWriter* writer = g_FatalTarget.load()) {
        if (writer->m_fd >= 0 && ::pthread_mutex_trylock(writer->m_mutex.native_handle()) == 0) {
            for (const std::string& entry : writer->m_WritingLogs) {
                (void)!::write(writer->m_fd, entry.data(), entry.size());
                (void)!::write(writer->m_fd, "\n", 1);
            }
            ::pthread_mutex_unlock(writer->m_mutex.native_handle());
        }
    }
    for (size_t i = 0; i < std::size(kFatalSignals); ++i) {
        if (kFatalSignals[i] != signal) continue;
        ::sigaction(signal, &g_Previous[i], nullptr);
        ::raise(signal);  // delivered to the previous handler once this one returns
    }
}

void LogFileWriter::ClearExpiredLogFiles(int expirationDelay) {
    const std::string folder = LogFileDirectory();
    const std::string own = fs::path(m_FilePath).filename().string();
    const Engine::DateTime now = Now();
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (!IsLogFileName(name) || name == own || !it->is_regular_file(ec)) continue;
        std::string path = folder + name;
        auto created = FileAge(path);
        if (!created || (now - *created).TotalDays() <= expirationDelay) continue;
        std::error_code removeError;
        if (fs::remove(path, removeError)) {
            if (auto* d = D::I()) d->Log("Delete expired log file: " + path, "ClearExpiredLogFiles");
        } else if (removeError) {
            Engine::Log::Warning("Cannot delete expired log file " + path + ": " + removeError.message());
        }
    }
    {
        std::lock_guard lock(m_mutex);
        m_expiring = false;
    }
    m_changed.notify_all();
}

void LogFileWriter::Stop() {
    m_IsRunning = false;
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_changed.notify_all();
}

void LogFileWriter::Release() {
    if (!m_Initialized) return;
    LogFileWriter* self = this;
    g_FatalTarget.compare_exchange_strong(self, nullptr);
    Stop();
    if (m_writer.joinable() && m_writer.get_id() != std::this_thread::get_id()) m_writer.join();
    if (m_expiry.joinable() && m_expiry.get_id() != std::this_thread::get_id()) m_expiry.join();
    WriteQueued();  // what a writer that never started still holds
    m_Initialized = false;
    // After any error line that another thread is writing right now.
    std::lock_guard file(m_fileMutex);
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

bool LogFileWriter::Flush(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_WritingLogs.empty() && !m_writing; });
}

bool LogFileWriter::WaitForExpiry(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return !m_expiring; });
}

}  // namespace Qvn
