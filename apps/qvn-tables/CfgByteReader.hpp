#pragma once
// Reads a binary config table's numbers from bytes, for the dump and the decoded rows: the
// integers zigzag in 7-bit groups whose LAST byte has bit 7 set, floats and doubles through
// the reader's own byte views. Failures throw FormatError naming the byte.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "apps/ToolSupport/FormatVerbs.hpp"
#include "core/Runtime/Config/CfgBytes.hpp"

namespace QvnTables {

class CfgByteReader {
public:
    explicit CfgByteReader(std::span<const uint8_t> data) : m_data(data) {}
    size_t Position() const { return m_pos; }
    size_t Remaining() const { return m_data.size() - m_pos; }

    int32_t Int(const char* what) {
        uint32_t u = 0;
        for (int shift = 0;; shift += 7) {
            if (m_pos >= m_data.size()) Fail(std::string("the file ends inside ") + what);
            if (shift >= 70) Fail(std::string("an over-long number for ") + what);
            const uint8_t b = m_data[m_pos++];
            u |= static_cast<uint32_t>(b & 0x7F) << (shift % 32);
            if (b & 0x80) break;
        }
        return static_cast<int32_t>((u >> 1) ^ (0u - (u & 1)));
    }
    int64_t Long(const char* what) {
        uint64_t u = 0;
        for (int shift = 0;; shift += 7) {
            if (m_pos >= m_data.size()) Fail(std::string("the file ends inside ") + what);
            if (shift >= 70) Fail(std::string("an over-long number for ") + what);
            const uint8_t b = m_data[m_pos++];
            u |= static_cast<uint64_t>(b & 0x7F) << shift;
            if (b & 0x80) break;
        }
        return static_cast<int64_t>((u >> 1) ^ (0ull - (u & 1)));
    }
    float Float(const char* what) {
        Qvn::Cfg::CfgFloatBytes view;
        Read(view, what);
        return view.FloatVal();
    }
    double Double(const char* what) {
        Qvn::Cfg::CfgDoubleBytes view;
        Read(view, what);
        return view.Val();
    }
    // A count or length that must fit the bytes left, at `unit` bytes each.
    size_t Count(const char* what, size_t unit) {
        const int32_t n = Int(what);
        if (n < 0 || static_cast<uint64_t>(n) > Remaining() / unit)
            Fail(std::string(what) + " " + std::to_string(n) + " does not fit the " +
                 std::to_string(Remaining()) + " bytes left");
        return static_cast<size_t>(n);
    }
    std::span<const uint8_t> Bytes(size_t n) {
        auto s = m_data.subspan(m_pos, n);
        m_pos += n;
        return s;
    }
    // The byte views' stream: the next byte, -1 at the end.
    int ReadByte() { return m_pos < m_data.size() ? m_data[m_pos++] : -1; }
    [[noreturn]] void Fail(const std::string& what) const {
        throw QvnTools::FormatError(what + " (at byte " + std::to_string(m_pos) + ")");
    }

private:
    template <class View>
    void Read(View& view, const char* what) {
        try {
            view.UnSerialize(*this);
        } catch (const std::out_of_range&) {
            Fail(std::string("the file ends inside ") + what);
        }
    }

    std::span<const uint8_t> m_data;
    size_t m_pos = 0;
};

}  // namespace QvnTables
