/*
 * Builds ZIP archives in memory through libzip and reads them back with caps on entry count and
 * inflated size. Writing collects the entries in a memory source that outlives the archive handle,
 * then reads the finished bytes out of it; the file form hands those bytes to an atomic write.
 * Each way of opening ends in a Reader whose Impl owns the libzip handle, after the entry count
 * has been checked. Reading takes the stated size first, fills a buffer of that size, and verifies
 * length and CRC before the last progress report.
 */
#include "engine/Bundle/Zip.hpp"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "engine/File/AtomicFile.hpp"

namespace Engine::Zip {
namespace {

// 2020-01-01 00:00:00 UTC: any fixed time keeps archives reproducible.
constexpr time_t kFixedTime = 1577836800;

// The text belongs to the error object, so it is copied here; callers do this before
// zip_error_fini.
std::string ErrorText(zip_error_t* error) {
    std::string s = zip_error_strerror(error);
    return s;
}

// Reads the archive's last error while the handle is still open, so callers throw first and
// discard afterwards. With a null archive, `what` is the whole message.
[[noreturn]] void Fail(const std::string& what, zip_t* archive) {
    std::string msg = what;
    if (archive) msg += ": " + std::string(zip_strerror(archive));
    throw ZipError(msg);
}

}  // namespace

// Once the archive is open, `out` has two references: the archive's own, which ends with zip_close
// or zip_discard, and the one from zip_source_keep, which lets the finished bytes be read
// afterwards. Entries of the same name do not pile up: ZIP_FL_OVERWRITE makes a later one replace
// the earlier.
std::vector<uint8_t> Write(std::span<const Entry> entries) {
    // libzip writes nothing for an archive without entries: the end record alone is one.
    if (entries.empty()) {
        // The end record is 22 bytes: the four signature bytes, then counts, sizes, offset and
        // comment length, all zero for an empty archive.
        std::vector<uint8_t> eocd(22, 0);
        eocd[0] = 'P', eocd[1] = 'K', eocd[2] = 5, eocd[3] = 6;
        return eocd;
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!out) {
        std::string msg = ErrorText(&error);
        zip_error_fini(&error);
        throw ZipError("Cannot create archive buffer: " + msg);
    }
    zip_t* archive = zip_open_from_source(out, ZIP_TRUNCATE | ZIP_CREATE, &error);
    if (!archive) {
        std::string msg = ErrorText(&error);
        zip_error_fini(&error);
        // A failed open does not take the source over, so it is still freed here.
        zip_source_free(out);
        throw ZipError("Cannot open archive for writing: " + msg);
    }
    zip_error_fini(&error);
    zip_source_keep(out);
    try {
        for (const Entry& e : entries) {
            // The last argument, 0, leaves the bytes with the caller: libzip neither copies nor
            // frees them.
            zip_source_t* src = zip_source_buffer(archive, e.data.data(), e.data.size(), 0);
            if (!src) Fail("Cannot add entry " + e.name, archive);
            zip_int64_t idx = zip_file_add(archive, e.name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            if (idx < 0) {
                // Until zip_file_add succeeds the source must be freed here; after that the
                // archive owns it, so the later failures leave it alone.
                zip_source_free(src);
                Fail("Cannot add entry " + e.name, archive);
            }
            // Level 0 asks for the method's default level, not for no compression.
            if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(idx),
                                         e.compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0) != 0)
                Fail("Cannot set compression of " + e.name, archive);
            if (zip_file_set_mtime(archive, static_cast<zip_uint64_t>(idx), kFixedTime, 0) != 0)
                Fail("Cannot set time of " + e.name, archive);
        }
        // The entries' buffers must stay alive until close, which is here.
        if (zip_close(archive) != 0) Fail("Cannot write archive", archive);
    } catch (...) {
        // A failed zip_close leaves the handle open, so it needs discarding just as after the
        // earlier failures. The second call drops the kept reference.
        zip_discard(archive);
        zip_source_free(out);
        throw;
    }
    std::vector<uint8_t> bytes;
    zip_stat_t st;
    zip_stat_init(&st);
    // The source holds the finished archive only after zip_close, and must be opened before it can
    // be read.
    if (zip_source_stat(out, &st) != 0 || zip_source_open(out) != 0) {
        zip_source_free(out);
        throw ZipError("Cannot read the written archive");
    }
    bytes.resize(st.size);
    zip_int64_t n = bytes.empty() ? 0 : zip_source_read(out, bytes.data(), bytes.size());
    zip_source_close(out);
    zip_source_free(out);
    if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) throw ZipError("Cannot read the written archive");
    return bytes;
}

void WriteFile(const std::filesystem::path& path, std::span<const Entry> entries) {
    std::vector<uint8_t> bytes = Write(entries);
    std::string failure =
        WriteFileAtomic(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // An empty string means the write succeeded; otherwise it is the reason.
    if (!failure.empty()) throw ZipError(failure);
}

// Only Open fills `owned`. The destructor body runs before the members are destroyed, so the
// archive is discarded while the bytes it reads from still exist.
struct Reader::Impl {
    std::vector<uint8_t> owned;
    zip_t* archive = nullptr;
    ~Impl() {
        if (archive) zip_discard(archive);
    }
};

// Needs an open archive in `impl`. CheckCount has already refused a negative count, so the cast
// keeps its value.
Reader::Reader(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {
    m_count = static_cast<size_t>(zip_get_num_entries(m_impl->archive, 0));
}
Reader::~Reader() = default;

namespace {

// Takes `src` over in either case: the archive owns it on success, and it is freed here on
// failure.
zip_t* OpenSource(zip_source_t* src) {
    zip_error_t error;
    zip_error_init(&error);
    zip_t* archive = zip_open_from_source(src, ZIP_RDONLY, &error);
    if (!archive) {
        std::string msg = ErrorText(&error);
        zip_error_fini(&error);
        zip_source_free(src);
        throw ZipError("Not a readable ZIP archive: " + msg);
    }
    zip_error_fini(&error);
    return archive;
}

// Discards the archive before throwing, so no other owner may hold the handle during the call.
void CheckCount(zip_t* archive, size_t maxEntries) {
    zip_int64_t n = zip_get_num_entries(archive, 0);
    if (n < 0 || static_cast<uint64_t>(n) > maxEntries) {
        zip_discard(archive);
        throw ZipError("Archive has too many entries: " + std::to_string(n));
    }
}

}  // namespace

std::unique_ptr<Reader> Reader::OpenView(std::span<const uint8_t> bytes, size_t maxEntries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_error_fini(&error);
    if (!src) throw ZipError("Cannot open archive buffer");
    zip_t* archive = OpenSource(src);
    CheckCount(archive, maxEntries);
    auto impl = std::make_unique<Impl>();
    impl->archive = archive;
    return std::unique_ptr<Reader>(new Reader(std::move(impl)));
}

std::unique_ptr<Reader> Reader::Open(std::vector<uint8_t> bytes, size_t maxEntries) {
    auto impl = std::make_unique<Impl>();
    // Moved in before the source is created, since the source keeps a pointer to these bytes
    // without copying them.
    impl->owned = std::move(bytes);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_buffer_create(impl->owned.data(), impl->owned.size(), 0, &error);
    zip_error_fini(&error);
    if (!src) throw ZipError("Cannot open archive buffer");
    impl->archive = OpenSource(src);
    zip_t* archive = impl->archive;
    // The handle leaves `impl` during the check: CheckCount discards it on failure, and Impl's
    // destructor would otherwise discard it a second time.
    impl->archive = nullptr;
    CheckCount(archive, maxEntries);
    impl->archive = archive;
    return std::unique_ptr<Reader>(new Reader(std::move(impl)));
}

std::unique_ptr<Reader> Reader::OpenFile(const std::filesystem::path& path, size_t maxEntries) {
    int err = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &err);
    if (!archive) {
        zip_error_t error;
        // zip_open reports only a number; an error object made from it supplies the text.
        zip_error_init_with_code(&error, err);
        std::string msg = ErrorText(&error);
        zip_error_fini(&error);
        throw ZipError("Cannot open archive " + path.string() + ": " + msg);
    }
    CheckCount(archive, maxEntries);
    auto impl = std::make_unique<Impl>();
    impl->archive = archive;
    return std::unique_ptr<Reader>(new Reader(std::move(impl)));
}

std::string Reader::EntryName(size_t index) const {
    // libzip gives null for an index out of range; that becomes an empty name, so error messages
    // can use the result unchecked.
    const char* name = zip_get_name(m_impl->archive, index, ZIP_FL_ENC_GUESS);
    return name ? std::string(name) : std::string();
}

std::optional<size_t> Reader::Find(const std::string& name) const {
    zip_int64_t idx = zip_name_locate(m_impl->archive, name.c_str(), 0);
    if (idx < 0) return std::nullopt;
    return static_cast<size_t>(idx);
}

uint64_t Reader::EntrySize(size_t index) const {
    zip_stat_t st;
    zip_stat_init(&st);
    // libzip marks in `valid` the fields it could fill in; a size without its bit means nothing.
    if (zip_stat_index(m_impl->archive, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        throw ZipError("Cannot read entry " + std::to_string(index));
    return st.size;
}

// Meant to run before the buffer is allocated, so that a huge stated size costs no memory. A size
// of exactly maxBytes passes.
size_t Reader::CheckedSize(size_t index, size_t maxBytes) const {
    if (index >= m_count) throw ZipError("No entry " + std::to_string(index));
    uint64_t size = EntrySize(index);
    if (size > maxBytes)
        throw ZipError("Entry " + EntryName(index) + " inflates to " + std::to_string(size) +
                       " bytes, over the limit of " + std::to_string(maxBytes));
    return static_cast<size_t>(size);
}

// `out` must be exactly the entry's size. A smaller one leaves bytes for the extra read below, a
// larger one runs out of data; both end as a damaged entry.
void Reader::ReadInto(size_t index, std::span<uint8_t> out,
                      const std::function<void(size_t)>& progress) const {
    // Pieces small enough to stay in cache for a reader that follows close behind.
    constexpr size_t kPiece = 256u << 10;
    zip_file_t* f = zip_fopen_index(m_impl->archive, index, 0);
    if (!f) Fail("Cannot open entry " + EntryName(index), m_impl->archive);
    size_t got = 0;
    bool ok = true;
    while (got < out.size()) {
        zip_int64_t n = zip_fread(f, out.data() + got, std::min(kPiece, out.size() - got));
        if (n <= 0) {
            ok = false;
            break;
        }
        got += static_cast<size_t>(n);
        // The last piece is reported only after the CRC check: 600 KiB read in full pieces reports
        // 256 and 512 KiB here, and 600 KiB once the entry has proved intact.
        if (progress && got < out.size()) progress(got);
    }
    // One more read reaches the end of the entry, where libzip checks the CRC.
    uint8_t extra;
    if (ok && zip_fread(f, &extra, 1) != 0) ok = false;
    // Copied before zip_fclose, which frees the owner of the text.
    std::string why = ok ? "" : zip_file_strerror(f);
    zip_fclose(f);
    if (!ok) throw ZipError("Damaged entry " + EntryName(index) + (why.empty() ? "" : ": " + why));
    if (progress) progress(got);
}

void Reader::InflateInto(size_t index, std::span<uint8_t> out,
                         const std::function<void(size_t)>& progress) const {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(m_impl->archive, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_CRC) ||
        !(st.valid & ZIP_STAT_COMP_METHOD) || !(st.valid & ZIP_STAT_ENCRYPTION_METHOD))
        throw ZipError("Cannot read entry " + std::to_string(index));
    // What libzip decodes beyond raw deflate (stored, encrypted, other methods) takes its own path.
    if (st.comp_method != ZIP_CM_DEFLATE || st.encryption_method != ZIP_EM_NONE) {
        ReadInto(index, out, progress);
        return;
    }
    constexpr size_t kPiece = 256u << 10;
    constexpr size_t kInput = 64u << 10;
    // ZIP_FL_COMPRESSED hands out the deflate stream as stored, so the inflated length and CRC
    // have to be checked below.
    zip_file_t* f = zip_fopen_index(m_impl->archive, index, ZIP_FL_COMPRESSED);
    if (!f) Fail("Cannot open entry " + EntryName(index), m_impl->archive);
    z_stream z{};
    // Negative window bits select raw deflate: ZIP entries carry no zlib header or trailer.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
        zip_fclose(f);
        throw ZipError("Cannot inflate entry " + EntryName(index));
    }
    const auto input = std::make_unique_for_overwrite<uint8_t[]>(kInput);
    std::string why;
    size_t got = 0;
    size_t reported = 0;
    size_t checked = 0;  // bytes in the CRC, taken as each piece comes out (still in cache)
    uint32_t crc = 0;
    bool ended = false;
    while (!ended) {
        if (z.avail_in == 0) {
            const zip_int64_t n = zip_fread(f, input.get(), kInput);
            if (n < 0) {
                why = zip_file_strerror(f);
                break;
            }
            if (n == 0) {
                why = "Premature end of data";
                break;
            }
            z.next_in = input.get();
            z.avail_in = static_cast<uInt>(n);
        }
        // One more output byte than stated: a longer entry is damaged.
        uint8_t extra;
        const bool full = got == out.size();
        z.next_out = full ? &extra : out.data() + got;
        z.avail_out = full ? 1 : static_cast<uInt>(std::min(kPiece, out.size() - got));
        const int rc = inflate(&z, Z_NO_FLUSH);
        // With all stated bytes in place, the stream may still hold its end marker. The spare byte
        // gives inflate room to reach it; if that byte gets used, there was more data.
        if (full && z.avail_out == 0) {
            why = "Entry is longer than stated";
            break;
        }
        // In the full case next_out points at the spare byte, so no offset into `out` can be taken
        // from it, and that byte stays out of the CRC.
        if (!full) {
            got = static_cast<size_t>(z.next_out - out.data());
            crc = Crc32(crc, out.subspan(checked, got - checked));
            checked = got;
        }
        if (rc == Z_STREAM_END) {
            ended = true;
        } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
            why = z.msg ? z.msg : "Compression error";
            break;
        }
        // inflate also stops when its input runs out, so `got` can grow in small steps; a report
        // waits until 256 KiB have come since the last one. The final count is held back until the
        // checks have passed.
        if (progress && got - reported >= kPiece && got < out.size()) {
            progress(got);
            reported = got;
        }
    }
    inflateEnd(&z);
    zip_fclose(f);
    // The first fault found is kept, so a stream that ends early is reported by its length and the
    // CRC is not compared.
    if (why.empty() && got != out.size()) why = "Entry is shorter than stated";
    // libzip's words for the same faults.
    if (why.empty() && crc != static_cast<uint32_t>(st.crc)) why = "CRC error";
    if (!why.empty()) throw ZipError("Damaged entry " + EntryName(index) + ": " + why);
    if (progress) progress(got);
}

std::vector<uint8_t> Reader::Read(size_t index, size_t maxBytes) const {
    std::vector<uint8_t> out(CheckedSize(index, maxBytes));
    ReadInto(index, out, nullptr);
    return out;
}

size_t FirstEntrySize(const Reader& reader, size_t maxBytes) {
    if (reader.EntryCount() == 0) throw ZipError("Archive has no entries");
    return reader.CheckedSize(0, maxBytes);
}

std::vector<uint8_t> ReadFirstEntry(std::span<const uint8_t> archive, size_t maxBytes) {
    auto reader = Reader::OpenView(archive, Reader::kDefaultMaxEntries);
    // Called for its checks alone: an archive without entries gets its own message here instead of
    // Read's "No entry 0".
    FirstEntrySize(*reader, maxBytes);
    return reader->Read(0, maxBytes);
}

std::vector<uint8_t> ReadFirstEntryFromFile(const std::filesystem::path& path, size_t maxBytes) {
    auto reader = Reader::OpenFile(path, Reader::kDefaultMaxEntries);
    FirstEntrySize(*reader, maxBytes);
    return reader->Read(0, maxBytes);
}

}  // namespace Engine::Zip
