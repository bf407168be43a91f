#pragma once
// Little-endian readers and writers for the container and manifest bodies. Every read is
// bounded by the bytes that remain: a short or hostile body throws BinaryReadError, never
// reads past the end or allocates more than the body could hold.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

class BinaryReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> data) : m_data(data), m_ready(data.size()) {}
    // Over a body still being filled in: its first `ready` bytes are in place, and before
    // reading past them the reader calls `more(need)`, which waits until at least `need`
    // bytes are in place and gives their count (or throws). Bounds and errors are those of
    // the whole body.
    using MoreBytes = std::function<size_t(size_t need)>;
    ByteReader(std::span<const uint8_t> data, size_t ready, MoreBytes more)
        : m_data(data), m_ready(ready), m_more(std::move(more)) {}

    size_t Remaining() const { return m_data.size() - m_pos; }
    size_t Position() const { return m_pos; }
    bool AtEnd() const { return m_pos == m_data.size(); }

    uint8_t ReadU8() {
        Need(1, "byte");
        return m_data[m_pos++];
    }
    bool ReadBool() { return ReadU8() != 0; }
    int32_t ReadI32() { return static_cast<int32_t>(ReadLE<uint32_t>("Int32")); }
    uint32_t ReadU32() { return ReadLE<uint32_t>("UInt32"); }
    int64_t ReadI64() { return static_cast<int64_t>(ReadLE<uint64_t>("Int64")); }
    float ReadF32() {
        uint32_t bits = ReadLE<uint32_t>("Single");
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }

    // The 7-bit-group length prefix of a text (least significant group first).
    uint32_t Read7BitEncodedInt() {
        uint32_t value = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            uint8_t b = ReadU8();
            if (shift == 28 && (b & 0xF0) != 0) throw BinaryReadError("Bad 7-bit encoded length");
            value |= static_cast<uint32_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0) return value;
        }
        throw BinaryReadError("Bad 7-bit encoded length");
    }

    std::string ReadString() {
        uint32_t len = Read7BitEncodedInt();
        Need(len, "text");
        std::string s(reinterpret_cast<const char*>(m_data.data() + m_pos), len);
        m_pos += len;
        return s;
    }

    // A count of records, each at least `minRecordBytes` long: refused when negative or
    // when the remaining bytes could not hold that many records.
    int32_t ReadCount(size_t minRecordBytes, const char* what) {
        int32_t n = ReadI32();
        if (n < 0) throw BinaryReadError(std::string("Negative ") + what + " count");
        if (minRecordBytes > 0 && static_cast<uint64_t>(n) > Remaining() / minRecordBytes)
            throw BinaryReadError(std::string(what) + " count " + std::to_string(n) +
                                  " exceeds the remaining " + std::to_string(Remaining()) + " bytes");
        return n;
    }

    // The bytes in place from the read position on, for a caller that takes a run of small
    // fields itself when they are all there (and then Skips them), and reads the rest as usual.
    std::span<const uint8_t> Ready() const { return m_data.subspan(m_pos, m_ready - m_pos); }
    void Skip(size_t n) { m_pos += std::min(n, m_ready - m_pos); }

    std::span<const uint8_t> ReadBytes(size_t n) {
        Need(n, "bytes");
        auto s = m_data.subspan(m_pos, n);
        m_pos += n;
        return s;
    }

private:
    template <class T>
    [[gnu::always_inline]] T ReadLE(const char* what) {
        Need(sizeof(T), what);
        T v = 0;
        for (size_t i = 0; i < sizeof(T); ++i) v |= static_cast<T>(m_data[m_pos + i]) << (8 * i);
        m_pos += sizeof(T);
        return v;
    }
    [[gnu::always_inline]] void Need(size_t n, const char* what) {
        if (n > Remaining())
            throw BinaryReadError(std::string("Unexpected end of data reading ") + what + " at offset " +
                                  std::to_string(m_pos));
        if (m_pos + n > m_ready) [[unlikely]]
            WaitForMore(m_pos + n);
    }
    [[gnu::noinline]] void WaitForMore(size_t need) { m_ready = m_more(need); }

    std::span<const uint8_t> m_data;
    size_t m_pos = 0;
    size_t m_ready;
    MoreBytes m_more;
};

class ByteWriter {
public:
    void WriteU8(uint8_t v) { m_out.push_back(v); }
    void WriteBool(bool v) { m_out.push_back(v ? 1 : 0); }
    void WriteI32(int32_t v) { WriteLE(static_cast<uint32_t>(v)); }
    void WriteU32(uint32_t v) { WriteLE(v); }
    void WriteI64(int64_t v) { WriteLE(static_cast<uint64_t>(v)); }
    void WriteF32(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof f);
        WriteLE(bits);
    }
    void Write7BitEncodedInt(uint32_t v) {
        while (v >= 0x80) {
            m_out.push_back(static_cast<uint8_t>(v | 0x80));
            v >>= 7;
        }
        m_out.push_back(static_cast<uint8_t>(v));
    }
    void WriteString(std::string_view s) {
        if (s.size() > 0x7FFFFFFF) throw std::length_error("text too long");
        Write7BitEncodedInt(static_cast<uint32_t>(s.size()));
        m_out.insert(m_out.end(), s.begin(), s.end());
    }
    void WriteBytes(std::span<const uint8_t> b) { m_out.insert(m_out.end(), b.begin(), b.end()); }
    // A count of elements, refused beyond the 32-bit signed range of the formats.
    void WriteCount(size_t n) {
        if (n > 0x7FFFFFFF) throw std::length_error("too many entries");
        WriteI32(static_cast<int32_t>(n));
    }

    const std::vector<uint8_t>& Data() const { return m_out; }
    std::vector<uint8_t> Take() { return std::move(m_out); }
    void Reserve(size_t n) { m_out.reserve(n); }

private:
    template <class T>
    void WriteLE(T v) {
        for (size_t i = 0; i < sizeof(T); ++i) m_out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    std::vector<uint8_t> m_out;
};

}  // namespace Engine
