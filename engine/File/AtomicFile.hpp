#pragma once
// The one way this project writes a file that must survive a crash or a planted link.
//
// Rules:
// - The bytes go to a unique temporary file created exclusively (O_EXCL, O_NOFOLLOW) in the
//   target's own folder, so a link planted at a fixed temporary name cannot redirect the write.
// - The temporary file is synced, then renamed over the target (rename replaces a link at the
//   target instead of following it), then the folder is synced: a crash leaves either the old
//   file or the new one, never a mix.
// - On any failure the temporary file is removed and the target is untouched; the error text
//   names the file and the cause.
// - Temporary names start with "." and contain ".tmp." so that folder sweeps can recognise them
//   (IsAtomicTempName).

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace Engine {

struct AtomicWriteOptions {
    bool sync = true;            // fsync file and folder; off only for throw-away output
    unsigned mode = 0644;        // permission bits of the new file
    bool createFolders = false;  // create the target's missing parent folders first
};

// Streams a file into place. Not thread-safe; one writer per target at a time is the caller's
// business (two writers each produce a whole file, the last rename wins).
class AtomicFileWriter {
public:
    // Creates the temporary file. Returns nullptr and sets *error (and *errorNumber, the
    // errno of the cause) on failure.
    static std::unique_ptr<AtomicFileWriter> Create(const std::filesystem::path& target, std::string* error,
                                                    const AtomicWriteOptions& options = {},
                                                    int* errorNumber = nullptr);
    ~AtomicFileWriter();  // an uncommitted writer removes its temporary file

    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Appends bytes; false once any write failed (the error is kept for Commit).
    bool Write(const void* data, size_t size);
    bool Write(std::string_view data) { return Write(data.data(), data.size()); }
    // Syncs, renames into place and syncs the folder. Returns "" or the failure; the writer is
    // spent either way.
    std::string Commit();
    // Drops the temporary file; the target is untouched.
    void Abort();

    int Fd() const { return m_fd; }
    const std::filesystem::path& TempPath() const { return m_temp; }
    const std::filesystem::path& Target() const { return m_target; }
    uint64_t BytesWritten() const { return m_written; }
    // The errno of the first failure (a write or Commit); 0 while none.
    int ErrorNumber() const { return m_error; }

private:
    AtomicFileWriter() = default;

    std::filesystem::path m_target;
    std::filesystem::path m_temp;
    AtomicWriteOptions m_options;
    int m_fd = -1;
    int m_error = 0;
    uint64_t m_written = 0;
};

// Writes the whole of `data` to `target` atomically. Returns "" or the failure (its errno in
// *errorNumber when given, for callers that map it, a full disk above all).
std::string WriteFileAtomic(const std::filesystem::path& target, std::string_view data,
                            const AtomicWriteOptions& options = {}, int* errorNumber = nullptr);

// Moves an already complete file (for example a finished download in the same folder) over
// `target` with the same guarantees: the source is synced, renamed, the folder synced. Unlike
// remove-then-rename there is no moment at which neither file exists.
std::string ReplaceFileAtomic(const std::filesystem::path& source, const std::filesystem::path& target,
                              bool sync = true, int* errorNumber = nullptr);

// True for a name that AtomicFileWriter made for its temporary files.
bool IsAtomicTempName(std::string_view fileName);
// True for a temporary name that AtomicFileWriter made for `target` itself ("." + its name +
// ".tmp." + six characters), not for another file of the folder.
bool IsAtomicTempNameOf(std::string_view fileName, const std::filesystem::path& target);
// Removes the temporary copies a crash left beside `target` (whole old contents, secrets
// included); those of other files in the folder stay.
void RemoveAtomicLeftovers(const std::filesystem::path& target);

}  // namespace Engine
