/*
 * Turns source entries into the manifest archive and back. Writing encodes the entries in
 * WriteBody and then zips the body to memory or to a file; reading unzips the first entry under a
 * size limit and decodes it in ReadBody. Both directions run the same name and version check on
 * each entry. WriteBody and ReadBody must keep the same field order, since the body carries no
 * field tags.
 */
#include "resources/Runtime/Bundle/SourceManifestFile.hpp"

#include "engine/Bundle/ByteStream.hpp"
#include "engine/Bundle/Zip.hpp"
#include "engine/File/PathSafety.hpp"
#include "resources/Runtime/Bundle/BundleDatas.hpp"

namespace Qvn::ResourceManagement::SourceManifestFile {

namespace {
// 16 MiB (16,777,216 bytes), handed to both archive readers as the limit for the unpacked body.
constexpr size_t kMaxBody = 16u << 20;
constexpr size_t kMinRecord = 4;  // two empty texts, two bytes

std::string_view Trim(std::string_view s) {
    size_t a = s.find_first_not_of(" \t\r\n\f\v");
    if (a == std::string_view::npos) return {};
    size_t b = s.find_last_not_of(" \t\r\n\f\v");
    return s.substr(a, b - a + 1);
}

// The exception type tells whose data is bad: std::invalid_argument for entries a caller wants
// written, ManifestFormatError for entries read from a file.
void Check(const SourceManifestEntry& e, bool writing) {
    auto fail = [&](const std::string& msg) {
        if (writing) throw std::invalid_argument(msg);
        throw ManifestFormatError(msg);
    };
    if (!Engine::PathSafety::IsSafeComponent(e.name)) fail("Unsafe source name '" + e.name + "'");
    if (!IsSafeVersionList(e.version)) fail("Unsafe version '" + e.version + "' of source '" + e.name + "'");
}
}  // namespace

// Passes "12; 13," because its pieces are "12", "13" and an empty one. A blank version passes too,
// so callers that need a number must check for one.
bool IsSafeVersionList(const std::string& version) {
    std::string_view v(version);
    size_t start = 0;
    while (true) {
        size_t sep = v.find_first_of(";,", start);
        std::string_view piece =
            Trim(v.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start));
        if (!piece.empty() && !Engine::PathSafety::IsSafeComponent(piece)) return false;
        if (sep == std::string_view::npos) return true;
        start = sep + 1;
    }
}

std::vector<uint8_t> WriteBody(const std::vector<SourceManifestEntry>& sources) {
    Engine::ByteWriter w;
    w.WriteCount(sources.size());
    for (const auto& s : sources) {
        // Checked before its fields are encoded; a bad entry throws, so no partial body is
        // returned.
        Check(s, true);
        w.WriteString(s.name);
        w.WriteString(s.version);
        w.WriteU8(static_cast<uint8_t>(s.update_type));
        w.WriteBool(s.autoLoad);
    }
    return w.Take();
}

std::vector<uint8_t> Write(const std::vector<SourceManifestEntry>& sources) {
    std::vector<Engine::Zip::Entry> entries;
    entries.push_back({"BundleDatas", WriteBody(sources), true});
    return Engine::Zip::Write(entries);
}

void WriteFile(const std::filesystem::path& path, const std::vector<SourceManifestEntry>& sources) {
    std::vector<Engine::Zip::Entry> entries;
    entries.push_back({"BundleDatas", WriteBody(sources), true});
    Engine::Zip::WriteFile(path, entries);
}

std::vector<SourceManifestEntry> ReadBody(std::span<const uint8_t> body) {
    Engine::ByteReader r(body);
    int32_t n = r.ReadCount(kMinRecord, "source");
    std::vector<SourceManifestEntry> out;
    out.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        SourceManifestEntry e;
        e.name = r.ReadString();
        e.version = r.ReadString();
        e.update_type = static_cast<UpdateType>(r.ReadU8());
        e.autoLoad = r.ReadBool();
        // One bad entry throws and so rejects the whole manifest, including entries already
        // decoded.
        Check(e, false);
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<SourceManifestEntry> Read(std::span<const uint8_t> archive) {
    return ReadBody(Engine::Zip::ReadFirstEntry(archive, kMaxBody));
}

std::vector<SourceManifestEntry> ReadFile(const std::filesystem::path& path) {
    return ReadBody(Engine::Zip::ReadFirstEntryFromFile(path, kMaxBody));
}

}  // namespace Qvn::ResourceManagement::SourceManifestFile
