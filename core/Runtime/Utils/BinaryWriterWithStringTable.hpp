#pragma once
// A little-endian binary writer whose strings carry an id: the first distinct text gets 0,
// the next 1, and a text written again repeats its first id. Each string is written as
//   int32 id | unsigned LEB128 byte count | UTF-8 bytes
// (the text follows every id, repeats included; the reader only saves duplicate objects).
// Every other value is written as a plain binary writer does.

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

class BinaryWriterWithStringTable {
public:
    // The stream is borrowed; it must outlive the writer.
    explicit BinaryWriterWithStringTable(std::ostream& output);
    ~BinaryWriterWithStringTable();
    BinaryWriterWithStringTable(const BinaryWriterWithStringTable&) = delete;
    BinaryWriterWithStringTable& operator=(const BinaryWriterWithStringTable&) = delete;

    // The string form above. A null C string throws std::invalid_argument before anything
    // is written.
    void Write(std::string_view value);
    void Write(const std::string& value) { Write(std::string_view(value)); }
    void Write(const char* value);

    void Write(bool value);
    void Write(uint8_t value);
    void Write(int8_t value);
    void Write(int16_t value);
    void Write(uint16_t value);
    void Write(int32_t value);
    void Write(uint32_t value);
    void Write(int64_t value);
    void Write(uint64_t value);
    void Write(float value);
    void Write(double value);
    void Write(std::span<const uint8_t> bytes);
    // 7 bits per byte, least significant group first (negative values take 5 bytes).
    void Write7BitEncodedInt(int32_t value);

    void Flush();
    // Drops the id map and flushes the stream; the writer takes no more values.
    // Called by the destructor; repeated calls do nothing.
    void Dispose();

private:
    void WriteRaw(const void* data, size_t size);
    template <class T>
    void WriteLittleEndian(T value);

    std::ostream* m_Output;
    std::unordered_map<std::string, int32_t> m_StringHash;
    bool m_Disposed = false;
};
