#pragma once
// Small ZIP archive reader and writer over libzip, for the bundle container and the
// manifest files. Every read is capped: an entry whose inflated size is over the caller's
// limit, or an archive with more entries than the reader allows, is an error.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace Engine::Zip {

class ZipError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Entry {
    std::string name;
    std::vector<uint8_t> data;
    bool compress = true;  // deflate at the library's default level; false stores the bytes
};

// The archive's bytes, entries in the given order. Timestamps are fixed so that equal
// input gives equal bytes (bundle hashes depend on it). Throws ZipError.
std::vector<uint8_t> Write(std::span<const Entry> entries);

// Writes the archive atomically over `path` (engine/File/AtomicFile). Throws ZipError.
void WriteFile(const std::filesystem::path& path, std::span<const Entry> entries);

class Reader {
public:
    static constexpr size_t kDefaultMaxEntries = 1u << 20;

    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Over bytes the reader owns.
    static std::unique_ptr<Reader> Open(std::vector<uint8_t> bytes, size_t maxEntries = kDefaultMaxEntries);
    // Over bytes the caller keeps alive for the reader's life (no copy).
    static std::unique_ptr<Reader> OpenView(std::span<const uint8_t> bytes,
                                            size_t maxEntries = kDefaultMaxEntries);
    // Over a file, kept open while the reader lives.
    static std::unique_ptr<Reader> OpenFile(const std::filesystem::path& path,
                                            size_t maxEntries = kDefaultMaxEntries);

    size_t EntryCount() const { return m_count; }
    std::string EntryName(size_t index) const;
    std::optional<size_t> Find(const std::string& name) const;
    // Inflated size as the archive states it.
    uint64_t EntrySize(size_t index) const;
    // The inflated bytes; ZipError when the stated size is over maxBytes, the data is
    // damaged or its CRC does not match.
    std::vector<uint8_t> Read(size_t index, size_t maxBytes) const;
    // The stated inflated size, with Read's errors for a missing entry or one over maxBytes.
    size_t CheckedSize(size_t index, size_t maxBytes) const;
    // Read in pieces into `out` (CheckedSize bytes), calling `progress(bytes in place)` after
    // each piece, so that a reader can follow the inflate. Read's errors once the entry is
    // read, its CRC included; `out` may hold part of the bytes then.
    void ReadInto(size_t index, std::span<uint8_t> out, const std::function<void(size_t)>& progress) const;
    // ReadInto's result, inflating deflated entries itself with the CRC-32 below (ReadInto
    // leaves both to libzip): the manifest's large body is read this way. The same ZipErrors,
    // a damaged stream told in zlib's words and a wrong CRC as libzip says it.
    void InflateInto(size_t index, std::span<uint8_t> out, const std::function<void(size_t)>& progress) const;

private:
    struct Impl;
    explicit Reader(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
    size_t m_count = 0;
};

// CRC-32 (the ZIP polynomial) of `bytes` continued from `crc` (0 to start).
uint32_t Crc32(uint32_t crc, std::span<const uint8_t> bytes);

// The first entry's CheckedSize (ZipError as well when there is none).
size_t FirstEntrySize(const Reader& reader, size_t maxBytes);
// The first entry of an archive, whatever its name (ZipError when there is none).
std::vector<uint8_t> ReadFirstEntry(std::span<const uint8_t> archive, size_t maxBytes);
std::vector<uint8_t> ReadFirstEntryFromFile(const std::filesystem::path& path, size_t maxBytes);

}  // namespace Engine::Zip
