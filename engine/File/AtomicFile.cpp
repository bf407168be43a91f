/*
 * A write passes through Create, Write and Commit, and the destructor's Abort clears away whatever
 * was not committed. m_fd and m_temp show what a writer still owns, and m_error carries the first
 * failure forward to Commit. WriteFileAtomic runs these steps in one call, while ReplaceFileAtomic
 * does only the sync and rename for a file that already exists. Failures are also counted in one
 * record for the whole process, behind its own mutex. The name tests and the leftover sweep depend
 * on the name pattern that Create builds, so they must change together.
 */
#include "engine/File/AtomicFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/File/WriteFailures.hpp"

namespace fs = std::filesystem;

namespace Engine {
namespace {

constexpr std::string_view kTempInfix = ".tmp.";

std::string Describe(const fs::path& path, std::string_view what, int err) {
    return std::string(what) + " \"" + path.string() + "\": " + std::strerror(err);
}

struct FailureRecord {
    std::mutex mutex;
    WriteFailures failures;
};
FailureRecord& Failures() {
    static FailureRecord record;
    return record;
}

// Flushes the directory entry that a rename changed. An empty folder is the parent of a bare file
// name, so it stands for the current directory.
void SyncFolder(const fs::path& folder) {
    int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace

WriteFailures WriteFailuresSoFar() {
    FailureRecord& record = Failures();
    std::lock_guard lock(record.mutex);
    return record.failures;
}

std::string WriteFailureText(const WriteFailures& failures) {
    // A used-up quota (EDQUOT) is reported as a full disk too.
    if (failures.lastErrorNumber == ENOSPC || failures.lastErrorNumber == EDQUOT)
        return "disk full: " + failures.last;
    return failures.last;
}

void NoteWriteFailure(const std::string& text, int errorNumber) {
    FailureRecord& record = Failures();
    std::lock_guard lock(record.mutex);
    ++record.failures.count;
    record.failures.last = text;
    record.failures.lastErrorNumber = errorNumber;
}

std::unique_ptr<AtomicFileWriter> AtomicFileWriter::Create(const fs::path& target, std::string* error,
                                                           const AtomicWriteOptions& options,
                                                           int* errorNumber) {
    // Every failure of Create leaves through here, so it is recorded once and both optional
    // outputs are set. The text is noted before it is moved away.
    auto fail = [&](std::string text, int err) -> std::unique_ptr<AtomicFileWriter> {
        NoteWriteFailure(text, err);
        if (error) *error = std::move(text);
        if (errorNumber) *errorNumber = err;
        return nullptr;
    };
    // A path such as "dir/" has no file name and is refused here.
    if (target.empty() || !target.has_filename())
        return fail("no file name in \"" + target.string() + "\"", EINVAL);
    fs::path folder = target.parent_path();
    if (options.createFolders && !folder.empty()) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) return fail("cannot create folder \"" + folder.string() + "\": " + ec.message(), ec.value());
    }
    // mkostemp opens with O_CREAT|O_EXCL, so an existing name (or a link planted there) is never
    // opened; O_NOFOLLOW is implied by O_EXCL for the last component.
    std::string pattern = (folder / ("." + target.filename().string())).string();
    pattern += kTempInfix;
    pattern += "XXXXXX";
    // mkostemp overwrites the six X characters in place, so it needs a writable, terminated
    // buffer; the final name is read back from it below.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (fd < 0) {
        // Saved first, because building the message may change errno.
        const int err = errno;
        return fail(Describe(target, "cannot create a temporary file for", err), err);
    }
    // mkostemp creates the file with mode 0600. fchmod sets the requested bits exactly, without
    // the umask that applies to open.
    if (::fchmod(fd, static_cast<mode_t>(options.mode)) != 0) {
        int err = errno;
        ::close(fd);
        ::unlink(buffer.data());
        return fail(Describe(target, "cannot set the mode of", err), err);
    }
    // The constructor is private, so std::make_unique cannot be used. Once m_temp and m_fd are
    // set, the writer owns both the descriptor and the file.
    std::unique_ptr<AtomicFileWriter> writer(new AtomicFileWriter());
    writer->m_target = target;
    writer->m_temp = fs::path(buffer.data());
    writer->m_options = options;
    writer->m_fd = fd;
    return writer;
}

AtomicFileWriter::~AtomicFileWriter() { Abort(); }

bool AtomicFileWriter::Write(const void* data, size_t size) {
    if (m_fd < 0) {
        // Keeps an earlier error, so ErrorNumber still gives the original cause.
        if (!m_error) m_error = EBADF;
        return false;
    }
    if (m_error) return false;
    const char* p = static_cast<const char*>(data);
    // write may accept only part of the data: if it takes 4 of 10 bytes, the next round sends the
    // remaining 6.
    while (size > 0) {
        ssize_t n = ::write(m_fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            m_error = errno;
            NoteWriteFailure(Describe(m_target, "cannot write", m_error), m_error);
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
        m_written += static_cast<uint64_t>(n);
    }
    return true;
}

std::string AtomicFileWriter::Commit() {
    if (m_fd < 0) {
        if (!m_error) m_error = EBADF;
        return Describe(m_target, "cannot write", m_error);
    }
    // Write has already recorded its own failure, so Commit must not count it a second time.
    const bool noted = m_error != 0;
    int err = m_error;
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    if (!err && m_options.sync && ::fsync(m_fd) != 0) err = errno;
    // Closed even after an error, so the descriptor does not leak; the close error counts only
    // when nothing failed before it.
    if (::close(m_fd) != 0 && !err) err = errno;
    m_fd = -1;
    if (!err && ::rename(m_temp.c_str(), m_target.c_str()) != 0) err = errno;
    if (err) {
        m_error = err;
        ::unlink(m_temp.c_str());
        m_temp.clear();
        std::string text = Describe(m_target, "cannot write", err);
        if (!noted) NoteWriteFailure(text, err);
        return text;
    }
    // The temporary name no longer exists after the rename. Clearing it keeps Abort from unlinking
    // that path later.
    m_temp.clear();
    if (m_options.sync) SyncFolder(m_target.parent_path());
    return {};
}

void AtomicFileWriter::Abort() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.empty()) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
    }
}

std::string WriteFileAtomic(const fs::path& target, std::string_view data, const AtomicWriteOptions& options,
                            int* errorNumber) {
    std::string error;
    int err = 0;
    auto writer = AtomicFileWriter::Create(target, &error, options, &err);
    if (writer) {
        // The result can be ignored, because Commit returns a failed write's error and removes the
        // temporary file.
        writer->Write(data);
        error = writer->Commit();
        err = writer->ErrorNumber();
    }
    if (errorNumber) *errorNumber = err;
    return error;
}

std::string ReplaceFileAtomic(const fs::path& source, const fs::path& target, bool sync, int* errorNumber) {
    auto fail = [&](const fs::path& path, std::string_view what, int err) {
        if (errorNumber) *errorNumber = err;
        std::string text = Describe(path, what, err);
        NoteWriteFailure(text, err);
        return text;
    };
    if (errorNumber) *errorNumber = 0;
    if (sync) {
        // O_NOFOLLOW makes the open fail when the source itself is a symbolic link.
        int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) return fail(source, "cannot open", errno);
        // errno is read before close can change it.
        int err = ::fsync(fd) != 0 ? errno : 0;
        ::close(fd);
        if (err) return fail(source, "cannot sync", err);
    }
    // rename works only within one file system; across two it fails and the source stays where it
    // is.
    if (::rename(source.c_str(), target.c_str()) != 0) return fail(target, "cannot replace", errno);
    if (sync) SyncFolder(target.parent_path());
    return {};
}

bool IsAtomicTempName(std::string_view fileName) {
    // The shortest match has 12 characters: the dot, the five of the infix and six random ones. In
    // ".a.tmp.Xy12Zq" (13 characters) the infix is looked for at 13 - 6 - 5 = 2.
    if (fileName.size() < 1 + kTempInfix.size() + 6 || fileName.front() != '.') return false;
    return fileName.substr(fileName.size() - 6 - kTempInfix.size(), kTempInfix.size()) == kTempInfix;
}

bool IsAtomicTempNameOf(std::string_view fileName, const fs::path& target) {
    const std::string own = "." + target.filename().string();
    // The exact length keeps out neighbours that share the prefix: for target "a", the name
    // ".a.b.tmp.Xy12Zq" is too long.
    return fileName.size() == own.size() + kTempInfix.size() + 6 && fileName.starts_with(own) &&
           IsAtomicTempName(fileName);
}

// The temporary file of a writer still at work on this target matches too, so call this only when
// no such write is under way.
void RemoveAtomicLeftovers(const fs::path& target) {
    std::error_code ec;
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // Kept apart from ec, which ends the loop: one file that cannot be removed does not stop
        // the sweep.
        std::error_code removeError;
        if (IsAtomicTempNameOf(it->path().filename().string(), target)) fs::remove(it->path(), removeError);
    }
}

}  // namespace Engine
