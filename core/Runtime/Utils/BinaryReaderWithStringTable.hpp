#pragma once
// Reader of the form BinaryWriterWithStringTable writes. The first text read for an id is
// kept (as a process-wide interned, immutable string); later occurrences of the id skip
// their bytes without decoding and return that same object. A reader must therefore see
// the stream from its start. Every other value reads as a plain little-endian binary
// reader reads it.
//
// Failures throw BinaryStreamError: reading past the end, a byte count that is negative
// or longer than five bytes, or a repeat on a stream that cannot seek.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class BinaryStreamError : public std::runtime_error {
public:
    enum class Kind { EndOfStream, InvalidLength, Format, NotSupported };
    BinaryStreamError(Kind kind, const std::string& message) : std::runtime_error(message), m_Kind(kind) {}
    Kind GetKind() const { return m_Kind; }

private:
    Kind m_Kind;
};

class BinaryReaderWithStringTable {
public:
    // Reads a borrowed stream (it must outlive the reader). Repeated ids need a stream whose
    // position can be set.
    explicit BinaryReaderWithStringTable(std::istream& input);
    ~BinaryReaderWithStringTable();
    BinaryReaderWithStringTable(const BinaryReaderWithStringTable&) = delete;
    BinaryReaderWithStringTable& operator=(const BinaryReaderWithStringTable&) = delete;

    // The interned text: the same object for every occurrence of an id, and for equal texts
    // of any reader. It lives until the process ends.
    const std::string& ReadString();

    bool ReadBoolean();
    uint8_t ReadByte();
    int8_t ReadSByte();
    int16_t ReadInt16();
    uint16_t ReadUInt16();
    int32_t ReadInt32();
    uint32_t ReadUInt32();
    int64_t ReadInt64();
    uint64_t ReadUInt64();
    float ReadSingle();
    double ReadDouble();
    // Up to count bytes; fewer only at the end of the stream.
    std::vector<uint8_t> ReadBytes(size_t count);
    int32_t Read7BitEncodedInt();

    // Drops the id map; the reader reads no more. Called by the destructor.
    void Dispose();

private:
    void ReadExact(void* dst, size_t size);
    size_t ReadSome(void* dst, size_t size);
    void Skip(size_t size);
    template <class T>
    T ReadLittleEndian();
    int32_t ReadLength();
    void CheckOpen() const;

    std::istream* m_Stream = nullptr;
    std::unordered_map<int32_t, const std::string*> m_StringTable;
    bool m_Disposed = false;
};
