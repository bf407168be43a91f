#pragma once
// Writer of binary config table files (the form CfgReader reads), for the table tool and
// for tests. Rows are written field by field in the order their row class reads them; the
// writer interns strings into the file's string slots and sorts the row index by id.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Qvn::Cfg::IO {

class CfgWriter {
public:
    // The fields of one row.
    class RowWriter {
    public:
        explicit RowWriter(CfgWriter& owner) : m_Owner(&owner) {}
        RowWriter& WriteInt(int32_t v);
        RowWriter& WriteLong(int64_t v);
        RowWriter& WriteBool(bool v);
        RowWriter& WriteFloat(float v);
        RowWriter& WriteDouble(double v);
        // nullopt writes the null slot.
        RowWriter& WriteString(std::optional<std::string_view> v);
        RowWriter& WriteCount(int32_t count) { return WriteInt(count); }
        RowWriter& WriteListInt(std::span<const int32_t> v);
        RowWriter& WriteListLong(std::span<const int64_t> v);
        RowWriter& WriteListFloat(std::span<const float> v);
        RowWriter& WriteListString(std::span<const std::string> v);
        const std::vector<uint8_t>& Bytes() const { return m_Bytes; }

    private:
        CfgWriter* m_Owner;
        std::vector<uint8_t> m_Bytes;
    };

    RowWriter NewRow() { return RowWriter(*this); }
    // Adds a row; a second row with the same id throws std::invalid_argument.
    void AddRow(int32_t id, const RowWriter& row);
    // The slot of a text: 1 for the empty text, 2.. for stored texts (each stored once).
    int32_t Intern(std::string_view text);

    // The whole file.
    std::vector<uint8_t> Build() const;

    size_t RowCount() const { return m_Rows.size(); }

private:
    std::vector<std::string> m_Strings;  // slots 2..
    std::unordered_map<std::string, int32_t> m_Slots;
    std::map<int32_t, std::vector<uint8_t>> m_Rows;
};

}  // namespace Qvn::Cfg::IO
