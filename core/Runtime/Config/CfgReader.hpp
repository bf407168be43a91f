#pragma once
// Reader of binary config table files. Opening reads the header (version, string slots,
// row index); a row is decoded only when its id is first asked for.
//
// File: every integer is zigzag-encoded and then written as a varint whose LAST byte has
// bit 7 set (7-bit groups, least significant first) - the reverse of LEB128.
//   version (3) | N string slots incl. the reserved 0 (null) and 1 (empty) | L longest
//   string byte length | N-2 strings (length, UTF-8 bytes) | R rows | R (id, offset)
//   pairs sorted by id | row data (offsets count from its first byte)
// Row classes decode their own fields, in their own order, with the typed reads below.
//
// Counts, lengths and offsets are checked against the bytes that remain: a read past the
// end, a string longer than L, a count that cannot fit or an unsorted index throw
// CfgFormatError (a load failure while opening, a row failure while decoding).
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/Runtime/Collection/SlotOrderedMap.hpp"
#include "common/Runtime/Debug/D.hpp"
#include "core/Runtime/Config/CfgTable.hpp"
#include "core/Runtime/TextAssetEx/TextAssetExStream.hpp"

namespace Qvn::Cfg {

class CfgFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CfgReader;

// A nested record decoded by a row (no key of its own).
class CfgCmBase {
public:
    virtual ~CfgCmBase() = default;
    virtual void DoRead(CfgReader& i_CfgReader) = 0;
};

class CfgReader {
public:
    static constexpr int32_t VersionCode = 3;

    CfgReader() = default;
    CfgReader(const CfgReader&) = delete;
    CfgReader& operator=(const CfgReader&) = delete;

    // Reads the header and returns a new empty table, or null (logged) for a null stream or
    // another version. A malformed header throws CfgFormatError.
    template <class CfgType, class KeyType>
    std::shared_ptr<CfgTable<KeyType, CfgType>> DoStartRead(std::shared_ptr<Misc::TextAssetExStream> i_Stream,
                                                            const CfgType* i_InitCfg) {
        if (!StartRead(std::move(i_Stream), ShortTypeName<CfgType>())) return nullptr;
        auto table = std::make_shared<CfgTable<KeyType, CfgType>>(FullTypeName<CfgType>());
        // Sized once from the index (bounded by the file's bytes) so that decoding rows on
        // first access never rehashes.
        table->Reserve(m_RowIds.size());
        return table;
    }
    // The non-template part of DoStartRead: false (logged) for a null stream or a wrong version.
    bool StartRead(std::shared_ptr<Misc::TextAssetExStream> stream, std::string_view rowTypeName);

    int64_t Count() const { return static_cast<int64_t>(m_RowIds.size()); }
    // The id at a position of the index; std::out_of_range outside 0 .. Count-1.
    int32_t GetIdAtRowIndex(int64_t id) const;
    // Whether rows can still be decoded (a stream is held and open).
    bool HasStream() const { return m_Stream && !m_Stream->IsDisposed(); }
    const std::vector<int32_t>& RowIds() const { return m_RowIds; }

    // The decoded row with that id, or null (no such id, or no stream any more).
    template <class CfgType>
    std::shared_ptr<CfgType> DoRead(int32_t id) {
        if (!HasStream()) return nullptr;
        int64_t index = FindIndex(id);
        if (index < 0) return nullptr;
        return DecodeAt<CfgType>(index);
    }
    // Decodes every row the table does not hold yet, then drops the stream.
    template <class CfgType>
    void DoReadAll(CfgTable<int32_t, CfgType>& table) {
        if (!HasStream()) return;
        table.Reserve(m_RowIds.size());
        for (size_t i = 0; i < m_RowIds.size(); ++i) {
            if (table.ContainsKey(m_RowIds[i])) continue;
            if (auto row = DecodeAt<CfgType>(static_cast<int64_t>(i))) table.Add(m_RowIds[i], std::move(row));
        }
        m_Stream.reset();
        m_Data = {};
    }

    // Typed reads for row classes.
    int32_t DoReadInt();
    int64_t DoReadLong();
    bool DoReadBool();
    float DoReadFloat();
    double DoReadDouble();
    // The slot's text; the null slot reads as "", and so does a bad index (logged).
    std::string DoReadString();
    // The same with the null slot as nullopt.
    std::optional<std::string> DoReadNullableString();
    std::vector<int32_t> DoReadArrayInt() { return DoReadListInt(); }
    std::vector<int32_t> DoReadListInt();
    std::vector<int64_t> DoReadArrayLong() { return DoReadListLong(); }
    std::vector<int64_t> DoReadListLong();
    std::vector<std::vector<int32_t>> DoReadArrayInt2() { return DoReadListInt2(); }
    std::vector<std::vector<int32_t>> DoReadListInt2();
    std::vector<float> DoReadArrayFloat() { return DoReadListFloat(); }
    std::vector<float> DoReadListFloat();
    // A bad slot index is a row failure (std::out_of_range).
    std::vector<std::string> DoReadListString();
    template <class ClsType>
    ClsType DoReadClass() {
        ClsType value{};
        value.DoRead(*this);
        return value;
    }
    template <class ClsType>
    std::vector<ClsType> DoReadListClass() {
        int32_t count = ReadCount(0);
        std::vector<ClsType> list;
        list.reserve(static_cast<size_t>(std::min<int64_t>(count, static_cast<int64_t>(Remaining()))));
        for (int32_t i = 0; i < count; ++i) list.push_back(DoReadClass<ClsType>());
        return list;
    }
    // Pairs read by the two callbacks; a duplicate key is a row failure (std::invalid_argument).
    template <class KeyReader, class ValReader>
    auto DoReadDictionary(KeyReader keyReader, ValReader valReader) {
        using K = std::decay_t<decltype(keyReader())>;
        using V = std::decay_t<decltype(valReader())>;
        int32_t count = ReadCount(1);
        // In file order, as the platform's map enumerates entries added without removals.
        SlotOrderedMap<K, V> dict;
        for (int32_t i = 0; i < count; ++i) {
            K key = keyReader();
            V value = valReader();
            if (!dict.emplace(std::move(key), std::move(value)).second)
                throw std::invalid_argument("An item with the same key has already been added.");
        }
        return dict;
    }

    // Number of string slots (N).
    int32_t StringCount() const { return static_cast<int32_t>(m_StrTable.size()); }

private:
    uint32_t ReadVarU32();
    uint64_t ReadVarU64();
    // A count for elements of at least minBytes bytes each: negative or more than the
    // remaining bytes allow throws.
    int32_t ReadCount(size_t minBytes);
    size_t Remaining() const { return m_Pos < m_Data.size() ? m_Data.size() - m_Pos : 0; }
    void ReadRaw(void* dst, size_t n);
    int64_t FindIndex(int32_t id) const;
    void SeekRow(int64_t index);

    template <class CfgType>
    std::shared_ptr<CfgType> DecodeAt(int64_t index) {
        SeekRow(index);
        auto row = std::make_shared<CfgType>();
        row->DoRead(*this);
        return row;
    }

    std::shared_ptr<Misc::TextAssetExStream> m_Stream;
    std::span<const uint8_t> m_Data;  // the stream's bytes, read in place
    size_t m_Pos = 0;
    std::vector<std::string> m_StrTable;
    std::vector<bool> m_StrIsNull;
    std::vector<int32_t> m_RowIds;
    std::vector<int32_t> m_Offsets;
    int64_t m_RowStartPos = 0;
};

// Zigzag + reversed-stop-bit varint, as the reader decodes them (for writers and tests).
void AppendCfgVarInt32(std::vector<uint8_t>& out, int32_t value);
void AppendCfgVarInt64(std::vector<uint8_t>& out, int64_t value);

}  // namespace Qvn::Cfg
