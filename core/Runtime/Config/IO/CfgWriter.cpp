/*
 * Builds a binary config table in memory. A RowWriter appends encoded fields to its own buffer and
 * turns strings into slots of the owning CfgWriter, AddRow copies the finished bytes under an id,
 * and Build joins header, strings, row index and row data. Slots have meaning only in the writer
 * that issued them, so a row must be added to the writer that made it, and that writer must
 * outlive its use.
 */
#include "core/Runtime/Config/IO/CfgWriter.hpp"

#include <cstring>
#include <stdexcept>

#include "core/Runtime/Config/CfgBytes.hpp"
#include "core/Runtime/Config/CfgReader.hpp"

namespace Qvn::Cfg::IO {

CfgWriter::RowWriter& CfgWriter::RowWriter::WriteInt(int32_t v) {
    AppendCfgVarInt32(m_Bytes, v);
    return *this;
}
CfgWriter::RowWriter& CfgWriter::RowWriter::WriteLong(int64_t v) {
    AppendCfgVarInt64(m_Bytes, v);
    return *this;
}
CfgWriter::RowWriter& CfgWriter::RowWriter::WriteBool(bool v) { return WriteInt(v ? 1 : 0); }
namespace {
// Gives Serialize the WriteByte it calls, appending straight to the row's buffer.
struct ByteSink {
    std::vector<uint8_t>& bytes;
    void WriteByte(uint8_t b) { bytes.push_back(b); }
};
}  // namespace

CfgWriter::RowWriter& CfgWriter::RowWriter::WriteFloat(float v) {
    CfgFloatBytes view;
    view.SetFloatVal(v);
    ByteSink sink{m_Bytes};
    view.Serialize(sink);
    return *this;
}
CfgWriter::RowWriter& CfgWriter::RowWriter::WriteDouble(double v) {
    CfgDoubleBytes view;
    view.SetVal(v);
    ByteSink sink{m_Bytes};
    view.Serialize(sink);
    return *this;
}
// Slot 0 is null and slot 1 is the empty text, so the two stay distinct in the file.
CfgWriter::RowWriter& CfgWriter::RowWriter::WriteString(std::optional<std::string_view> v) {
    return WriteInt(v ? m_Owner->Intern(*v) : 0);
}
// The count goes first, so an empty list is just a zero.
CfgWriter::RowWriter& CfgWriter::RowWriter::WriteListInt(std::span<const int32_t> v) {
    WriteCount(static_cast<int32_t>(v.size()));
    for (int32_t x : v) WriteInt(x);
    return *this;
}
CfgWriter::RowWriter& CfgWriter::RowWriter::WriteListLong(std::span<const int64_t> v) {
    WriteCount(static_cast<int32_t>(v.size()));
    for (int64_t x : v) WriteLong(x);
    return *this;
}
CfgWriter::RowWriter& CfgWriter::RowWriter::WriteListFloat(std::span<const float> v) {
    WriteCount(static_cast<int32_t>(v.size()));
    for (float x : v) WriteFloat(x);
    return *this;
}
CfgWriter::RowWriter& CfgWriter::RowWriter::WriteListString(std::span<const std::string> v) {
    WriteCount(static_cast<int32_t>(v.size()));
    for (const auto& x : v) WriteString(x);
    return *this;
}

int32_t CfgWriter::Intern(std::string_view text) {
    if (text.empty()) return 1;
    auto it = m_Slots.find(std::string(text));
    if (it != m_Slots.end()) return it->second;
    // Slots 0 and 1 are reserved, hence the 2: "ab" gets 2, "cd" gets 3, and "ab" again returns 2.
    int32_t slot = static_cast<int32_t>(m_Strings.size()) + 2;
    m_Strings.emplace_back(text);
    m_Slots.emplace(std::string(text), slot);
    return slot;
}

void CfgWriter::AddRow(int32_t id, const RowWriter& row) {
    if (!m_Rows.emplace(id, row.Bytes()).second)
        throw std::invalid_argument("duplicate row id " + std::to_string(id));
}

std::vector<uint8_t> CfgWriter::Build() const {
    std::vector<uint8_t> out;
    AppendCfgVarInt32(out, CfgReader::VersionCode);
    // Counts the two reserved slots too: three stored texts give 5, though only three are written
    // below.
    AppendCfgVarInt32(out, static_cast<int32_t>(m_Strings.size() + 2));
    size_t longest = 0;
    for (const auto& s : m_Strings) longest = std::max(longest, s.size());
    AppendCfgVarInt32(out, static_cast<int32_t>(longest));
    for (const auto& s : m_Strings) {
        AppendCfgVarInt32(out, static_cast<int32_t>(s.size()));
        out.insert(out.end(), s.begin(), s.end());
    }
    AppendCfgVarInt32(out, static_cast<int32_t>(m_Rows.size()));
    // Offsets count from the start of the row data: rows of 5, 7 and 3 bytes get 0, 5 and 12.
    int64_t offset = 0;
    for (const auto& [id, bytes] : m_Rows) {
        AppendCfgVarInt32(out, id);
        AppendCfgVarInt32(out, static_cast<int32_t>(offset));
        offset += static_cast<int64_t>(bytes.size());
    }
    if (offset > INT32_MAX) throw std::length_error("config table row data exceeds 2 GiB");
    // Same map order as the index above; the offsets are right only while both loops agree.
    for (const auto& [id, bytes] : m_Rows) out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

}  // namespace Qvn::Cfg::IO
