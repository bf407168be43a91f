/*
 * Decodes a config table held in memory, with one cursor, m_Pos, that each read moves forward.
 * StartRead must succeed first: it walks the header in file order and fills the string slots, the
 * parallel id and offset lists, and the position where row data begins. For a row, FindIndex turns
 * an id into an index position, SeekRow puts the cursor on its first byte, and the row class then
 * calls the typed reads in the order its fields were written. As the cursor is shared and not
 * saved, a row must not decode another row of the same reader midway through its own fields.
 */
#include "core/Runtime/Config/CfgReader.hpp"

#include <algorithm>
#include <cstring>

#include "core/Runtime/Config/CfgBytes.hpp"
#include "engine/Text/Utf16.hpp"

namespace Qvn::Cfg {

namespace {
// The term ~(u & 1) + 1 is 0 for even u and all ones for odd u, so odd codes become negative: u =
// 3 gives 1 ^ 0xFFFFFFFF = -2.
int32_t ZigZag32(uint32_t u) { return static_cast<int32_t>((u >> 1) ^ (~(u & 1) + 1)); }
// Arithmetic shift, as the format's own decoder does: equal to the usual decode for
// |v| < 2^62, with bit 63 flipped for stored values that have it set.
int64_t ZigZag64(uint64_t u) {
    int64_t s = static_cast<int64_t>(u);
    return (s >> 1) ^ -static_cast<int64_t>(u & 1);
}
}  // namespace

// Must stay the inverse of ReadVarU32 plus ZigZag32. For 100 the zigzag step gives 200, written as
// 0x48 then 0x81: the low seven bits first, and bit 7 set on the last byte. Zero still takes one
// byte, 0x80.
void AppendCfgVarInt32(std::vector<uint8_t>& out, int32_t value) {
    uint32_t u = (static_cast<uint32_t>(value) << 1) ^ static_cast<uint32_t>(value >> 31);
    while (u >= 0x80) {
        out.push_back(static_cast<uint8_t>(u & 0x7F));
        u >>= 7;
    }
    out.push_back(static_cast<uint8_t>(u | 0x80));
}

void AppendCfgVarInt64(std::vector<uint8_t>& out, int64_t value) {
    uint64_t u = (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63);
    while (u >= 0x80) {
        out.push_back(static_cast<uint8_t>(u & 0x7F));
        u >>= 7;
    }
    out.push_back(static_cast<uint8_t>(u | 0x80));
}

uint32_t CfgReader::ReadVarU32() {
    uint32_t result = 0;
    unsigned shift = 0;
    while (true) {
        if (m_Pos >= m_Data.size()) throw CfgFormatError("Config table read past the end of the file");
        uint8_t b = m_Data[m_Pos++];
        // A 32-bit value needs at most five groups, so its shifts end at 28; the mask keeps the
        // shift defined if more bytes follow without a stop bit.
        result |= static_cast<uint32_t>(b & 0x7F) << (shift & 31);
        shift += 7;
        if (b & 0x80) return result;
    }
}

uint64_t CfgReader::ReadVarU64() {
    uint64_t result = 0;
    unsigned shift = 0;
    while (true) {
        if (m_Pos >= m_Data.size()) throw CfgFormatError("Config table read past the end of the file");
        uint8_t b = m_Data[m_Pos++];
        result |= static_cast<uint64_t>(b & 0x7F) << (shift & 63);
        shift += 7;
        if (b & 0x80) return result;
    }
}

int32_t CfgReader::ReadCount(size_t minBytes) {
    int32_t count = ZigZag32(ReadVarU32());
    if (count < 0) throw CfgFormatError("Config table count is negative: " + std::to_string(count));
    // The product is taken in 64 bits so it cannot wrap, and the test runs before callers reserve
    // memory. Three floats with 11 bytes left throw, since 12 are needed. A minBytes of 0 skips
    // this test, for elements whose smallest size is unknown.
    if (minBytes > 0 && static_cast<uint64_t>(count) * minBytes > Remaining())
        throw CfgFormatError("Config table count " + std::to_string(count) +
                             " exceeds the bytes that remain");
    return count;
}

void CfgReader::ReadRaw(void* dst, size_t n) {
    if (Remaining() < n) throw CfgFormatError("Config table read past the end of the file");
    std::memcpy(dst, m_Data.data() + m_Pos, n);
    m_Pos += n;
}

bool CfgReader::StartRead(std::shared_ptr<Misc::TextAssetExStream> stream, std::string_view rowTypeName) {
    if (!stream) {
        D::Error("CfgReader start read " + std::string(rowTypeName) + " on null stream");
        return false;
    }
    // The stream is kept because m_Data only views its bytes; DoReadAll lets go of both together.
    m_Stream = std::move(stream);
    m_Data = m_Stream->Bytes();
    m_Pos = static_cast<size_t>(std::min<int64_t>(m_Stream->Position(), static_cast<int64_t>(m_Data.size())));
    int32_t version = DoReadInt();
    if (version != VersionCode) {
        D::Error(std::string_view("CfgReader Version {0} != {1}"), version, VersionCode);
        return false;
    }
    int32_t n = ZigZag32(ReadVarU32());
    int32_t longest = ZigZag32(ReadVarU32());
    // ReadCount does not fit here, because the two reserved slots have no bytes in the file. Only
    // the other n - 2 need at least a length byte each, so n = 5 requires three remaining bytes.
    if (n < 2) throw CfgFormatError("Config table string count " + std::to_string(n) + " is below 2");
    if (static_cast<uint64_t>(n - 2) > Remaining())
        throw CfgFormatError("Config table string count " + std::to_string(n) +
                             " exceeds the bytes that remain");
    m_StrTable.assign(static_cast<size_t>(n), std::string());
    m_StrIsNull.assign(static_cast<size_t>(n), false);
    // Slot 1 needs no step of its own: assign has already made it empty and not null.
    m_StrIsNull[0] = true;
    for (int32_t slot = 2; slot < n; ++slot) {
        int32_t length = ZigZag32(ReadVarU32());
        // A negative length marks a null string and has no text bytes after it.
        if (length < 0) {
            m_StrIsNull[static_cast<size_t>(slot)] = true;
            continue;
        }
        if (length > longest)
            throw CfgFormatError("Config table string " + std::to_string(slot) +
                                 " is longer than the declared " + std::to_string(longest) + " bytes");
        if (Remaining() < static_cast<size_t>(length))
            throw CfgFormatError("Config table read past the end of the file");
        std::string_view bytes(reinterpret_cast<const char*>(m_Data.data() + m_Pos),
                               static_cast<size_t>(length));
        // The cursor passes the text before it is validated, so a slot with invalid UTF-8 becomes
        // null and the following slots still line up.
        m_Pos += static_cast<size_t>(length);
        if (Engine::Utf16::IsValidUtf8(bytes))
            m_StrTable[static_cast<size_t>(slot)] = std::string(bytes);
        else
            m_StrIsNull[static_cast<size_t>(slot)] = true;
    }
    int32_t rows = ReadCount(2);
    m_RowIds.clear();
    m_Offsets.clear();
    m_RowIds.reserve(static_cast<size_t>(rows));
    m_Offsets.reserve(static_cast<size_t>(rows));
    for (int32_t i = 0; i < rows; ++i) {
        int32_t id = DoReadInt();
        int32_t offset = DoReadInt();
        // Equal ids are refused as well as descending ones; the binary search in FindIndex relies
        // on this order.
        if (!m_RowIds.empty() && id <= m_RowIds.back())
            throw CfgFormatError("Config table row index is not sorted by id at entry " + std::to_string(i));
        m_RowIds.push_back(id);
        m_Offsets.push_back(offset);
    }
    m_RowStartPos = static_cast<int64_t>(m_Pos);
    return true;
}

int32_t CfgReader::GetIdAtRowIndex(int64_t id) const {
    // With the default loaders, First and Last of a table without rows end in this exception, Last
    // by passing -1.
    if (id < 0 || id >= Count()) throw std::out_of_range("Index was out of range: " + std::to_string(id));
    return m_RowIds[static_cast<size_t>(id)];
}

int64_t CfgReader::FindIndex(int32_t id) const {
    auto it = std::lower_bound(m_RowIds.begin(), m_RowIds.end(), id);
    // lower_bound gives the first id that is not smaller, which may be another row: among 10, 20,
    // 30 a search for 25 stops at 30, hence the equality test.
    if (it == m_RowIds.end() || *it != id) return -1;
    return it - m_RowIds.begin();
}

void CfgReader::SeekRow(int64_t index) {
    int64_t offset = m_Offsets[static_cast<size_t>(index)];
    int64_t pos = m_RowStartPos + offset;
    // A negative offset would land in the header. A position equal to the file size is accepted,
    // as a row may read no bytes; otherwise its first read throws.
    if (offset < 0 || pos > static_cast<int64_t>(m_Data.size()))
        throw CfgFormatError("Config table row " + std::to_string(m_RowIds[static_cast<size_t>(index)]) +
                             " has an offset outside the file");
    m_Pos = static_cast<size_t>(pos);
}

int32_t CfgReader::DoReadInt() { return ZigZag32(ReadVarU32()); }
int64_t CfgReader::DoReadLong() { return ZigZag64(ReadVarU64()); }
bool CfgReader::DoReadBool() { return DoReadInt() != 0; }

namespace {
// The bytes already checked to be there, handed to the byte views one at a time.
struct ByteSource {
    const uint8_t* at;
    int ReadByte() { return *at++; }
};
}  // namespace

// Floats are stored as four plain bytes, not as a varint, lowest byte first: 00 00 80 3F gives
// 1.0.
float CfgReader::DoReadFloat() {
    uint8_t b[4];
    ReadRaw(b, 4);
    ByteSource source{b};
    CfgFloatBytes view;
    view.UnSerialize(source);
    return view.FloatVal();
}

double CfgReader::DoReadDouble() {
    uint8_t b[8];
    ReadRaw(b, 8);
    ByteSource source{b};
    CfgDoubleBytes view;
    view.UnSerialize(source);
    return view.Val();
}

std::optional<std::string> CfgReader::DoReadNullableString() {
    int32_t idx = DoReadInt();
    if (idx < 0 || idx >= StringCount()) {
        if (auto* d = D::I())
            d->Log(Engine::Format(std::string_view("DoReadString error: idx={0}, strCount={1}"), idx,
                                  StringCount()),
                   "DoReadString");
        // A bad index yields empty text, not nullopt, so callers can tell it from the null slot
        // and the row goes on decoding.
        return std::string();
    }
    if (m_StrIsNull[static_cast<size_t>(idx)]) return std::nullopt;
    return m_StrTable[static_cast<size_t>(idx)];
}

std::string CfgReader::DoReadString() { return DoReadNullableString().value_or(std::string()); }

std::vector<int32_t> CfgReader::DoReadListInt() {
    int32_t count = ReadCount(1);
    std::vector<int32_t> list;
    list.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) list.push_back(DoReadInt());
    return list;
}

std::vector<int64_t> CfgReader::DoReadListLong() {
    int32_t count = ReadCount(1);
    std::vector<int64_t> list;
    list.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) list.push_back(DoReadLong());
    return list;
}

std::vector<std::vector<int32_t>> CfgReader::DoReadListInt2() {
    // Even an empty inner list occupies one byte, its own count, so one byte per element is a
    // valid lower bound.
    int32_t count = ReadCount(1);
    std::vector<std::vector<int32_t>> list;
    list.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) list.push_back(DoReadListInt());
    return list;
}

std::vector<float> CfgReader::DoReadListFloat() {
    int32_t count = ReadCount(4);
    std::vector<float> list;
    list.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) list.push_back(DoReadFloat());
    return list;
}

std::vector<std::string> CfgReader::DoReadListString() {
    int32_t count = ReadCount(1);
    std::vector<std::string> list;
    list.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        int32_t idx = DoReadInt();
        if (idx < 0 || idx >= StringCount())
            throw std::out_of_range("String slot " + std::to_string(idx) + " outside 0.." +
                                    std::to_string(StringCount() - 1));
        // Null slots come out as empty strings here, because StartRead leaves their text empty.
        list.push_back(m_StrTable[static_cast<size_t>(idx)]);
    }
    return list;
}

}  // namespace Qvn::Cfg
