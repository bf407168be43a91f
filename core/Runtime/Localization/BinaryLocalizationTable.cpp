#include "core/Runtime/Localization/BinaryLocalizationTable.hpp"

#include <algorithm>
#include <cstring>
#include <set>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Text/Utf16.hpp"

namespace Qvn::Localization {

namespace {
constexpr uint32_t kPrime = 16777619u;

int32_t ReadInt32At(std::span<const uint8_t> data, size_t pos) {
    uint32_t v = static_cast<uint32_t>(data[pos]) | static_cast<uint32_t>(data[pos + 1]) << 8 |
                 static_cast<uint32_t>(data[pos + 2]) << 16 | static_cast<uint32_t>(data[pos + 3]) << 24;
    return static_cast<int32_t>(v);
}

void AppendInt32(std::vector<uint8_t>& out, int32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

void AppendLengthPrefixed(std::vector<uint8_t>& out, std::string_view s) {
    uint32_t n = static_cast<uint32_t>(s.size());
    while (n >= 0x80) {
        out.push_back(static_cast<uint8_t>(n | 0x80));
        n >>= 7;
    }
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), s.begin(), s.end());
}
}  // namespace

int32_t BinaryLocalizationTable::CalculateHash(std::string_view key) {
    uint32_t h = 3;
    size_t i = 0;
    while (i < key.size()) {
        unsigned char c = static_cast<unsigned char>(key[i]);
        if (c < 0x80) {
            h = (h ^ c) * kPrime;
            ++i;
            continue;
        }
        char32_t cp = Engine::Utf16::DecodeNext(key, i);
        if (cp > 0xFFFF) {
            cp -= 0x10000;
            h = (h ^ static_cast<uint32_t>(0xD800 + (cp >> 10))) * kPrime;
            h = (h ^ static_cast<uint32_t>(0xDC00 + (cp & 0x3FF))) * kPrime;
        } else {
            h = (h ^ static_cast<uint32_t>(cp)) * kPrime;
        }
    }
    return static_cast<int32_t>(h);
}

std::unique_ptr<BinaryLocalizationTable> BinaryLocalizationTable::Load(
    std::unique_ptr<Misc::TextAssetExStream>& stream) {
    if (!stream) return nullptr;
    std::unique_ptr<BinaryLocalizationTable> table(new BinaryLocalizationTable());
    table->m_Stream = std::move(stream);
    if (table->LoadFromStream()) return table;
    stream = std::move(table->m_Stream);
    table->m_Data = {};
    return nullptr;
}

bool BinaryLocalizationTable::LoadFromStream() {
    try {
        std::span<const uint8_t> all = m_Stream->Bytes();
        size_t pos =
            static_cast<size_t>(std::min<int64_t>(m_Stream->Position(), static_cast<int64_t>(all.size())));
        // Offsets are absolute from the start of the file.
        m_Data = all;
        if (all.size() - pos < 4)
            throw LocalizationFormatError("Unable to read beyond the end of the stream.");
        int32_t n = ReadInt32At(all, pos);
        pos += 4;
        if (n < 0)
            throw LocalizationFormatError("Localization table entry count is negative: " + std::to_string(n));
        if (static_cast<uint64_t>(n) * 8 > all.size() - pos)
            throw LocalizationFormatError("Unable to read beyond the end of the stream.");
        m_Ids.reserve(static_cast<size_t>(n));
        m_Offsets.reserve(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i, pos += 4) m_Ids.push_back(ReadInt32At(all, pos));
        for (int32_t i = 0; i < n; ++i, pos += 4) m_Offsets.push_back(ReadInt32At(all, pos));
        m_Stream->SetPosition(static_cast<int64_t>(pos));
        return true;
    } catch (const std::exception& e) {
        D::Error(e.what());
        m_Ids.clear();
        m_Offsets.clear();
        return false;
    }
}

BinaryLocalizationTable::~BinaryLocalizationTable() { Dispose(); }

std::string_view BinaryLocalizationTable::ReadStringAt(size_t& pos) const {
    uint32_t length = 0;
    for (int shift = 0;; shift += 7) {
        if (shift > 28)
            throw LocalizationFormatError("Too many bytes in what should have been a 7-bit encoded integer.");
        if (pos >= m_Data.size())
            throw LocalizationFormatError("Unable to read beyond the end of the stream.");
        uint8_t b = m_Data[pos++];
        length |= static_cast<uint32_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) break;
    }
    if (length > m_Data.size() - pos)
        throw LocalizationFormatError("Unable to read beyond the end of the stream.");
    std::string_view s(reinterpret_cast<const char*>(m_Data.data() + pos), length);
    pos += length;
    return s;
}

size_t BinaryLocalizationTable::EntryStart(size_t index) const {
    int32_t offset = m_Offsets[index];
    if (offset < 0 || static_cast<size_t>(offset) > m_Data.size())
        throw LocalizationFormatError("Localization entry offset " + std::to_string(offset) +
                                      " lies outside the file");
    return static_cast<size_t>(offset);
}

bool BinaryLocalizationTable::TryReadKey(std::string_view key, std::string& value) {
    if (!m_Stream || m_Ids.empty()) return false;
    int32_t hash = CalculateHash(key);
    auto it = std::lower_bound(m_Ids.begin(), m_Ids.end(), hash);
    if (it == m_Ids.end() || *it != hash) return false;
    size_t first = static_cast<size_t>(it - m_Ids.begin());
    size_t last = first;
    while (last + 1 < m_Ids.size() && m_Ids[last + 1] == hash) ++last;
    bool collision = last > first;
    for (size_t i = first; i < last; ++i) {
        size_t pos = EntryStart(i);
        std::string_view text = ReadStringAt(pos);
        if (ReadStringAt(pos) == key) {
            value = Engine::Utf16::Sanitize(text);
            return true;
        }
    }
    size_t pos = EntryStart(last);
    std::string_view text = ReadStringAt(pos);
    if ((s_PreciseSearch || collision) && ReadStringAt(pos) != key) return false;
    value = Engine::Utf16::Sanitize(text);
    return true;
}

bool BinaryLocalizationTable::TryGetValue(std::string_view key, std::string& value) {
    value.clear();
    if (key.empty()) return false;
    for (auto& [name, patch] : m_PatchedLocalizations) {
        if (patch && patch->TryGetValue(key, value)) return true;
    }
    value.clear();
    if (auto it = m_Cache.find(key); it != m_Cache.end()) {
        value = it->second;
        return true;
    }
    std::string found;
    if (!TryReadKey(key, found)) return false;
    // Sized once from the index so that first lookups never rehash the cache.
    if (m_Cache.empty()) m_Cache.reserve(m_Ids.size());
    value = m_Cache.emplace(std::string(key), std::move(found)).first->second;
    return true;
}

void BinaryLocalizationTable::AddLocalization(const std::string& name,
                                              std::unique_ptr<ILocalizationTable> part) {
    for (auto& [existing, patch] : m_PatchedLocalizations) {
        if (existing == name) {
            if (patch) patch->Dispose();
            patch = std::move(part);
            return;
        }
    }
    m_PatchedLocalizations.emplace_back(name, std::move(part));
}

void BinaryLocalizationTable::Dispose() {
    if (m_Stream) {
        auto stream = std::move(m_Stream);
        m_Data = {};
        stream->Close();
    }
    auto patches = std::move(m_PatchedLocalizations);
    m_PatchedLocalizations.clear();
    for (auto& [name, patch] : patches)
        if (patch) patch->Dispose();
}

std::vector<std::string> BinaryLocalizationTable::GetAllLocaleKeys() {
    std::vector<std::string> keys;
    if (!m_Stream) return keys;
    keys.reserve(m_Offsets.size());
    for (size_t i = 0; i < m_Offsets.size(); ++i) {
        size_t pos = EntryStart(i);
        ReadStringAt(pos);
        keys.push_back(Engine::Utf16::Sanitize(ReadStringAt(pos)));
    }
    return keys;
}

std::vector<uint8_t> LocalizationTableWriter::Build(
    const std::vector<std::pair<std::string, std::string>>& entries) {
    std::set<std::string_view> seen;
    std::vector<std::pair<int32_t, size_t>> order;  // hash, entry index
    order.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& key = entries[i].first;
        if (key.empty()) throw std::invalid_argument("empty key at entry " + std::to_string(i + 1));
        if (!seen.insert(key).second) throw std::invalid_argument("duplicate key " + key);
        order.emplace_back(BinaryLocalizationTable::CalculateHash(key), i);
    }
    std::sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : entries[a.second].first < entries[b.second].first;
    });
    std::vector<uint8_t> body;
    std::vector<int32_t> offsets(entries.size());
    size_t header = 4 + 8 * entries.size();
    for (const auto& [hash, i] : order) {
        size_t at = header + body.size();
        if (at > INT32_MAX) throw std::length_error("localization table exceeds 2 GiB");
        offsets[i] = static_cast<int32_t>(at);
        AppendLengthPrefixed(body, entries[i].second);
        AppendLengthPrefixed(body, entries[i].first);
    }
    std::vector<uint8_t> out;
    out.reserve(header + body.size());
    AppendInt32(out, static_cast<int32_t>(entries.size()));
    for (const auto& [hash, index] : order) AppendInt32(out, hash);
    for (const auto& [hash, index] : order) AppendInt32(out, offsets[index]);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

}  // namespace Qvn::Localization
