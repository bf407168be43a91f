#pragma once
// One language's texts in the "<lang>.bytes" form, read in place over a text-asset stream
// that stays open for the table's life. Loading reads only the sorted key hashes and the
// entry offsets; a text is read the first time its key is asked for and cached after.
//
// File (little-endian int32 unless said): N | N hashes sorted as signed values | N
// absolute entry offsets | entries, each VALUE then KEY as LEB128-length-prefixed UTF-8.
// Key hash: h = 3; per UTF-16 unit c: h = (h ^ c) * 16777619 (32-bit wrap), read signed.
//
// Patch tables attached by name are searched first, in attachment order. Lookups run on
// the main thread (one shared stream). A lookup whose entry lies outside the file or whose
// string is cut short throws LocalizationFormatError.

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/Runtime/TextAssetEx/TextAssetExStream.hpp"

namespace Qvn::Localization {

class LocalizationFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ILocalizationTable {
public:
    virtual ~ILocalizationTable() = default;
    // True with the text when found; value is "" whenever the answer is false.
    virtual bool TryGetValue(std::string_view key, std::string& value) = 0;
    // Attaches a patch under a name, disposing and replacing one of the same name.
    virtual void AddLocalization(const std::string& name, std::unique_ptr<ILocalizationTable> part) = 0;
    virtual void Dispose() = 0;
};

class BinaryLocalizationTable : public ILocalizationTable {
public:
    // Process-wide: when on, a lone candidate's key is compared too. When off (the
    // default), a key missing from the file that shares its hash with exactly one entry
    // answers that entry's text, which saves a key decode on every first lookup.
    static bool PreciseSearch() { return s_PreciseSearch; }
    static void SetPreciseSearch(bool on) { s_PreciseSearch = on; }

    static int32_t CalculateHash(std::string_view key);

    // A table over the stream, which it then owns; null (logged) when the header cannot be
    // read, and the stream is left with the caller.
    static std::unique_ptr<BinaryLocalizationTable> Load(std::unique_ptr<Misc::TextAssetExStream>& stream);

    ~BinaryLocalizationTable() override;

    bool TryGetValue(std::string_view key, std::string& value) override;
    void AddLocalization(const std::string& name, std::unique_ptr<ILocalizationTable> part) override;
    // Closes the stream (releasing the asset) and disposes the patches; the cache stays.
    void Dispose() override;

    // Every key of the file in offset-list order (patches not included).
    std::vector<std::string> GetAllLocaleKeys();

    size_t EntryCount() const { return m_Ids.size(); }
    size_t PatchCount() const { return m_PatchedLocalizations.size(); }
    bool IsDisposed() const { return m_Stream == nullptr; }

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    struct Eq {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const { return a == b; }
    };

    BinaryLocalizationTable() = default;
    bool LoadFromStream();
    bool TryReadKey(std::string_view key, std::string& value);
    // Reads a length-prefixed string at pos, moving pos past it.
    std::string_view ReadStringAt(size_t& pos) const;
    size_t EntryStart(size_t index) const;

    static inline bool s_PreciseSearch = false;

    std::vector<int32_t> m_Ids;
    std::vector<int32_t> m_Offsets;
    std::unique_ptr<Misc::TextAssetExStream> m_Stream;
    std::span<const uint8_t> m_Data;
    std::vector<std::pair<std::string, std::unique_ptr<ILocalizationTable>>> m_PatchedLocalizations;
    std::unordered_map<std::string, std::string, Hash, Eq> m_Cache;
};

// Writes the "<lang>.bytes" form, for the table tool and tests: index and entries in hash
// order (equal hashes by key). A duplicate or empty key throws std::invalid_argument.
class LocalizationTableWriter {
public:
    static std::vector<uint8_t> Build(const std::vector<std::pair<std::string, std::string>>& entries);
};

}  // namespace Qvn::Localization
