#include "core/Runtime/Utils/BinaryWriterWithStringTable.hpp"

#include <bit>
#include <cstring>
#include <stdexcept>
#include <type_traits>

BinaryWriterWithStringTable::BinaryWriterWithStringTable(std::ostream& output) : m_Output(&output) {}

BinaryWriterWithStringTable::~BinaryWriterWithStringTable() {
    try {
        Dispose();
    } catch (...) {
        // A failing flush at destruction has nobody to report to.
    }
}

void BinaryWriterWithStringTable::Write(const char* value) {
    if (value == nullptr) throw std::invalid_argument("BinaryWriterWithStringTable: null string");
    Write(std::string_view(value));
}

void BinaryWriterWithStringTable::Write(std::string_view value) {
    if (m_Disposed) throw std::logic_error("BinaryWriterWithStringTable: writer is disposed");
    auto it = m_StringHash.find(std::string(value));
    int32_t id;
    if (it != m_StringHash.end()) {
        id = it->second;
    } else {
        id = static_cast<int32_t>(m_StringHash.size());
        m_StringHash.emplace(std::string(value), id);
    }
    if (value.size() > static_cast<size_t>(INT32_MAX)) {
        throw std::length_error("BinaryWriterWithStringTable: string longer than 2 GiB");
    }
    WriteLittleEndian(id);
    Write7BitEncodedInt(static_cast<int32_t>(value.size()));
    WriteRaw(value.data(), value.size());
}

void BinaryWriterWithStringTable::Write(bool value) { Write(static_cast<uint8_t>(value ? 1 : 0)); }
void BinaryWriterWithStringTable::Write(uint8_t value) { WriteRaw(&value, 1); }
void BinaryWriterWithStringTable::Write(int8_t value) { WriteRaw(&value, 1); }
void BinaryWriterWithStringTable::Write(int16_t value) { WriteLittleEndian(value); }
void BinaryWriterWithStringTable::Write(uint16_t value) { WriteLittleEndian(value); }
void BinaryWriterWithStringTable::Write(int32_t value) { WriteLittleEndian(value); }
void BinaryWriterWithStringTable::Write(uint32_t value) { WriteLittleEndian(value); }
void BinaryWriterWithStringTable::Write(int64_t value) { WriteLittleEndian(value); }
void BinaryWriterWithStringTable::Write(uint64_t value) { WriteLittleEndian(value); }
void BinaryWriterWithStringTable::Write(float value) { WriteLittleEndian(std::bit_cast<uint32_t>(value)); }
void BinaryWriterWithStringTable::Write(double value) { WriteLittleEndian(std::bit_cast<uint64_t>(value)); }
void BinaryWriterWithStringTable::Write(std::span<const uint8_t> bytes) {
    WriteRaw(bytes.data(), bytes.size());
}

void BinaryWriterWithStringTable::Write7BitEncodedInt(int32_t value) {
    uint8_t buf[5];
    size_t n = 0;
    uint32_t v = static_cast<uint32_t>(value);
    while (v >= 0x80) {
        buf[n++] = static_cast<uint8_t>(v | 0x80);
        v >>= 7;
    }
    buf[n++] = static_cast<uint8_t>(v);
    WriteRaw(buf, n);
}

void BinaryWriterWithStringTable::Flush() {
    m_Output->flush();
    if (!*m_Output) throw std::runtime_error("BinaryWriterWithStringTable: flush failed");
}

void BinaryWriterWithStringTable::Dispose() {
    if (m_Disposed) return;
    m_Disposed = true;
    m_StringHash.clear();
    Flush();
}

void BinaryWriterWithStringTable::WriteRaw(const void* data, size_t size) {
    if (m_Disposed) throw std::logic_error("BinaryWriterWithStringTable: writer is disposed");
    if (size == 0) return;
    m_Output->write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!*m_Output) throw std::runtime_error("BinaryWriterWithStringTable: write failed");
}

template <class T>
void BinaryWriterWithStringTable::WriteLittleEndian(T value) {
    using U = std::make_unsigned_t<T>;
    U v = static_cast<U>(value);
    uint8_t buf[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); ++i) {
        buf[i] = static_cast<uint8_t>(v & 0xFF);
        v = static_cast<U>(v >> 8);
    }
    WriteRaw(buf, sizeof(T));
}
