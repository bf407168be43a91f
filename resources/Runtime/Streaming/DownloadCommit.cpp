#include "resources/Runtime/Streaming/DownloadCommit.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Application.hpp"
#include "engine/File/AtomicFile.hpp"

namespace Qvn::ResourceManagement {
namespace {

using Clock = std::chrono::steady_clock;

struct Record {
    std::string dataPath, recordPath, bytes;
};

struct PassOutcome {
    std::vector<Record> again;         // their file was replaced after it was synced
    std::vector<std::string> settled;  // data paths of the records written or dropped
    std::vector<std::string> failures;
    DownloadCommit::Stats stats;
};

struct State {
    std::mutex mutex;
    std::condition_variable wake, passed;
    std::vector<std::string> files;  // renamed into place since the last pass (may repeat)
    std::vector<Record> records;
    std::unordered_map<std::string, int> pendingRecords;  // data path -> records waiting
    Clock::time_point firstAt{};
    uint64_t requested = 0, completed = 0;
    std::deque<std::pair<uint64_t, std::string>> failures;  // (pass number, text), the latest few
    int maxFiles = DownloadCommit::kDefaultMaxFiles;
    int delayMs = DownloadCommit::kDefaultDelayMs;
    bool stop = false, quitHooked = false;
    bool passing = false;  // a pass holds files taken from the lists above
    DownloadCommit::Stats stats;
    std::thread thread;
    // Held while a file is renamed into place and while a record checks its file and is
    // written, so that no rename slips in between the check and the write.
    std::mutex placeMutex;

    ~State() {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        wake.notify_all();
        // The thread ends with a last pass over what is still waiting.
        if (thread.joinable()) thread.join();
    }
};

State& S() {
    static State s;
    return s;
}

std::string Failure(std::string_view what, const std::string& path, int err) {
    return std::string(what) + " " + path + ": " + std::strerror(err);
}

// Syncs the files and their folders, then writes the records whose file is the one synced.
PassOutcome Pass(std::vector<std::string> files, std::vector<Record> records) {
    PassOutcome out;
    for (const auto& r : records) files.push_back(r.dataPath);
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());

    // Write-back of every file starts before the first wait, and every file's data is on the
    // device before the first fdatasync: that one commits the file system's journal for all
    // of them, and the others then find little left to do.
    std::vector<std::pair<const std::string*, int>> open;
    open.reserve(files.size());
    for (const auto& f : files) {
        const int fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            if (errno != ENOENT) out.failures.push_back(Failure("Failed to open", f, errno));
            continue;  // a file removed since is nothing to sync
        }
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        open.emplace_back(&f, fd);
    }
    for (const auto& [f, fd] : open)
        ::sync_file_range(fd, 0, 0,
                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    struct Identity {
        dev_t dev;
        ino_t ino;
    };
    std::unordered_map<std::string, Identity> synced;
    std::unordered_set<std::string> failed;
    for (const auto& [f, fd] : open) {
        struct stat st {};
        if (::fdatasync(fd) == 0 && ::fstat(fd, &st) == 0) {
            synced.emplace(*f, Identity{st.st_dev, st.st_ino});
        } else {
            out.failures.push_back(Failure("Failed to sync", *f, errno));
            failed.insert(*f);
        }
        ::close(fd);
    }

    // The file's name is on disk once its folder is synced.
    std::vector<std::string> folders;
    for (const auto& [f, id] : synced) folders.push_back(std::filesystem::path(f).parent_path().string());
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    for (const auto& d : folders) {
        const int fd = ::open(d.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int err = fd < 0 ? errno : (::fsync(fd) == 0 ? 0 : errno);
        if (fd >= 0) ::close(fd);
        if (err == 0 || err == ENOENT) continue;
        out.failures.push_back(Failure("Failed to sync folder", d, err));
        for (auto it = synced.begin(); it != synced.end();) {
            if (std::filesystem::path(it->first).parent_path() == d) {
                failed.insert(it->first);
                it = synced.erase(it);
            } else {
                ++it;
            }
        }
    }
    out.stats.files = synced.size();
    out.stats.folders = folders.size();

    auto& s = S();
    for (auto& r : records) {
        std::lock_guard lock(s.placeMutex);
        struct stat st {};
        if (::stat(r.dataPath.c_str(), &st) != 0 || failed.count(r.dataPath)) {
            out.settled.push_back(r.dataPath);  // gone, or not known to be on disk
            continue;
        }
        auto it = synced.find(r.dataPath);
        if (it == synced.end() || it->second.dev != st.st_dev || it->second.ino != st.st_ino) {
            out.again.push_back(std::move(r));  // replaced since: its successor's pass decides
            continue;
        }
        out.settled.push_back(r.dataPath);
        // Unsynced: a record lost in a crash only costs a check of its file later.
        Engine::AtomicWriteOptions options;
        options.sync = false;
        int err = 0;
        std::string failure = Engine::WriteFileAtomic(r.recordPath, r.bytes, options, &err);
        if (failure.empty())
            ++out.stats.records;
        else
            out.failures.push_back(std::move(failure));
    }
    return out;
}

void Run() {
    auto& s = S();
    std::unique_lock lock(s.mutex);
    for (;;) {
        const bool idle = s.files.empty() && s.records.empty();
        if (idle && s.requested == s.completed) {
            if (s.stop) return;
            s.wake.wait(lock);
            continue;
        }
        if (!s.stop && s.requested == s.completed && static_cast<int>(s.files.size()) < s.maxFiles) {
            const auto due = s.firstAt + std::chrono::milliseconds(s.delayMs);
            if (Clock::now() < due) {
                s.wake.wait_until(lock, due);
                continue;
            }
        }
        auto files = std::move(s.files);
        auto records = std::move(s.records);
        s.files.clear();
        s.records.clear();
        const uint64_t target = s.requested;
        s.passing = true;
        lock.unlock();
        PassOutcome out = Pass(std::move(files), std::move(records));
        lock.lock();
        const uint64_t pass = ++s.stats.passes;
        s.stats.files += out.stats.files;
        s.stats.folders += out.stats.folders;
        s.stats.records += out.stats.records;
        s.stats.failures += out.failures.size();
        for (auto& f : out.failures) {
            if (!s.stop) D::Error("[DownloadCommit] " + f);
            s.failures.emplace_back(pass, std::move(f));
            if (s.failures.size() > 16) s.failures.pop_front();
        }
        for (auto& r : out.again) {
            if (s.files.empty()) s.firstAt = Clock::now();
            s.files.push_back(r.dataPath);
            s.records.push_back(std::move(r));
        }
        for (const auto& path : out.settled) {
            auto it = s.pendingRecords.find(path);
            if (it != s.pendingRecords.end() && --it->second <= 0) s.pendingRecords.erase(it);
        }
        s.passing = false;
        if (out.again.empty()) s.completed = std::max(s.completed, target);
        s.passed.notify_all();
    }
}

// The committer's thread, and a last pass when the application quits. Caller holds the lock.
void Start(State& s) {
    if (!s.thread.joinable()) s.thread = std::thread(Run);
    if (!s.quitHooked) {
        s.quitHooked = true;
        Engine::Application::Quitting().Add([] { DownloadCommit::Flush(); });
    }
}

void Added(State& s, size_t before) {
    if (before == 0) s.firstAt = Clock::now();
    Start(s);
}

}  // namespace

void DownloadCommit::MoveIntoPlace(const std::string& part, const std::string& target) {
    auto& s = S();
    {
        std::lock_guard place(s.placeMutex);
        int err = 0;
        std::string failure = Engine::ReplaceFileAtomic(part, target, false, &err);
        if (!failure.empty()) throw std::system_error(err ? err : EIO, std::generic_category(), failure);
    }
    bool wake = false;
    {
        std::lock_guard lock(s.mutex);
        const size_t before = s.files.size();
        s.files.push_back(target);
        Added(s, before);
        // The thread sleeps until the delay ends: wake it for the first file and a full group.
        wake = before == 0 || static_cast<int>(s.files.size()) >= s.maxFiles;
    }
    if (wake) s.wake.notify_all();
}

void DownloadCommit::RecordAfterSync(const std::string& dataPath, const std::string& recordPath,
                                     std::string bytes) {
    auto& s = S();
    bool wake = false;
    {
        std::lock_guard lock(s.mutex);
        const size_t before = s.files.size();
        s.files.push_back(dataPath);
        s.records.push_back({dataPath, recordPath, std::move(bytes)});
        ++s.pendingRecords[dataPath];
        Added(s, before);
        wake = before == 0 || static_cast<int>(s.files.size()) >= s.maxFiles;
    }
    if (wake) s.wake.notify_all();
}

bool DownloadCommit::IsRecordPending(std::string_view dataPath) {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    return s.pendingRecords.count(std::string(dataPath)) > 0;
}

std::string DownloadCommit::Flush() {
    auto& s = S();
    std::unique_lock lock(s.mutex);
    if (s.files.empty() && s.records.empty() && !s.passing && s.requested == s.completed) return {};
    Start(s);
    const uint64_t ticket = ++s.requested;
    const uint64_t firstPass = s.stats.passes + 1;
    s.wake.notify_all();
    s.passed.wait(lock, [&] { return s.completed >= ticket; });
    for (const auto& [pass, text] : s.failures)
        if (pass >= firstPass) return text;
    return {};
}

bool DownloadCommit::SetLimits(int maxFiles, int delayMs) {
    if (maxFiles < 1 || delayMs < 0) return false;
    auto& s = S();
    {
        std::lock_guard lock(s.mutex);
        s.maxFiles = maxFiles;
        s.delayMs = delayMs;
    }
    s.wake.notify_all();
    return true;
}

DownloadCommit::Stats DownloadCommit::GetStats() {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    return s.stats;
}

}  // namespace Qvn::ResourceManagement
