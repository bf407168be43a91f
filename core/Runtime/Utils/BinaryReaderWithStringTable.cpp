#include "core/Runtime/Utils/BinaryReaderWithStringTable.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>
#include <type_traits>
#include <unordered_set>

#include "engine/Text/Utf16.hpp"

namespace {

// Process-wide pool of immutable shared texts. Nodes of an unordered_set never move, so
// the references handed out stay valid; the pool is never freed.
class InternPool {
public:
    const std::string& Intern(std::string&& text) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return *m_Texts.insert(std::move(text)).first;
    }

private:
    std::mutex m_Mutex;
    std::unordered_set<std::string> m_Texts;
};

InternPool& Pool() {
    static InternPool* pool = new InternPool();
    return *pool;
}

[[noreturn]] void EndOfStream() {
    throw BinaryStreamError(BinaryStreamError::Kind::EndOfStream,
                            "Unable to read beyond the end of the stream.");
}

// Chunk for streams whose remaining size is unknown: memory grows only as bytes arrive.
constexpr size_t kReadChunk = 64 * 1024;

}  // namespace

BinaryReaderWithStringTable::BinaryReaderWithStringTable(std::istream& input) : m_Stream(&input) {}

BinaryReaderWithStringTable::~BinaryReaderWithStringTable() { Dispose(); }

void BinaryReaderWithStringTable::Dispose() {
    m_Disposed = true;
    m_StringTable.clear();
}

void BinaryReaderWithStringTable::CheckOpen() const {
    if (m_Disposed) throw std::logic_error("BinaryReaderWithStringTable: reader is disposed");
}

size_t BinaryReaderWithStringTable::ReadSome(void* dst, size_t size) {
    CheckOpen();
    if (size == 0) return 0;
    m_Stream->read(static_cast<char*>(dst), static_cast<std::streamsize>(size));
    size_t n = static_cast<size_t>(m_Stream->gcount());
    if (n < size) m_Stream->clear(m_Stream->rdstate() & ~(std::ios::failbit | std::ios::eofbit));
    return n;
}

void BinaryReaderWithStringTable::ReadExact(void* dst, size_t size) {
    if (ReadSome(dst, size) != size) EndOfStream();
}

void BinaryReaderWithStringTable::Skip(size_t size) {
    CheckOpen();
    // A count beyond the end moves to the end; the next read then fails.
    std::streampos here = m_Stream->tellg();
    if (here == std::streampos(-1)) {
        throw BinaryStreamError(BinaryStreamError::Kind::NotSupported, "Stream does not support seeking.");
    }
    m_Stream->seekg(0, std::ios::end);
    std::streampos end = m_Stream->tellg();
    std::streamoff left = end - here;
    std::streamoff step = static_cast<std::streamoff>(std::min<uint64_t>(size, static_cast<uint64_t>(left)));
    m_Stream->seekg(here + step);
    if (!*m_Stream) {
        throw BinaryStreamError(BinaryStreamError::Kind::NotSupported, "Stream does not support seeking.");
    }
}

template <class T>
T BinaryReaderWithStringTable::ReadLittleEndian() {
    uint8_t buf[sizeof(T)];
    ReadExact(buf, sizeof(T));
    using U = std::make_unsigned_t<T>;
    U v = 0;
    for (size_t i = sizeof(T); i-- > 0;) v = static_cast<U>((v << 8) | buf[i]);
    return static_cast<T>(v);
}

bool BinaryReaderWithStringTable::ReadBoolean() { return ReadByte() != 0; }

uint8_t BinaryReaderWithStringTable::ReadByte() {
    uint8_t b;
    ReadExact(&b, 1);
    return b;
}

int8_t BinaryReaderWithStringTable::ReadSByte() { return static_cast<int8_t>(ReadByte()); }
int16_t BinaryReaderWithStringTable::ReadInt16() { return ReadLittleEndian<int16_t>(); }
uint16_t BinaryReaderWithStringTable::ReadUInt16() { return ReadLittleEndian<uint16_t>(); }
int32_t BinaryReaderWithStringTable::ReadInt32() { return ReadLittleEndian<int32_t>(); }
uint32_t BinaryReaderWithStringTable::ReadUInt32() { return ReadLittleEndian<uint32_t>(); }
int64_t BinaryReaderWithStringTable::ReadInt64() { return ReadLittleEndian<int64_t>(); }
uint64_t BinaryReaderWithStringTable::ReadUInt64() { return ReadLittleEndian<uint64_t>(); }
float BinaryReaderWithStringTable::ReadSingle() { return std::bit_cast<float>(ReadLittleEndian<uint32_t>()); }
double BinaryReaderWithStringTable::ReadDouble() {
    return std::bit_cast<double>(ReadLittleEndian<uint64_t>());
}

std::vector<uint8_t> BinaryReaderWithStringTable::ReadBytes(size_t count) {
    std::vector<uint8_t> out;
    while (out.size() < count) {
        size_t want = std::min(count - out.size(), kReadChunk);
        size_t old = out.size();
        out.resize(old + want);
        size_t got = ReadSome(out.data() + old, want);
        out.resize(old + got);
        if (got < want) break;
    }
    return out;
}

int32_t BinaryReaderWithStringTable::Read7BitEncodedInt() {
    uint32_t result = 0;
    for (int shift = 0; shift < 28; shift += 7) {
        uint8_t b = ReadByte();
        result |= static_cast<uint32_t>(b & 0x7F) << shift;
        if ((b & 0x80) == 0) return static_cast<int32_t>(result);
    }
    // The fifth byte holds the top 4 bits; anything more is not a 32-bit count.
    uint8_t b = ReadByte();
    if (b > 0x0F) {
        throw BinaryStreamError(BinaryStreamError::Kind::Format,
                                "Too many bytes in what should have been a 7-bit encoded integer.");
    }
    result |= static_cast<uint32_t>(b) << 28;
    return static_cast<int32_t>(result);
}

int32_t BinaryReaderWithStringTable::ReadLength() {
    int32_t n = Read7BitEncodedInt();
    if (n < 0) {
        throw BinaryStreamError(
            BinaryStreamError::Kind::InvalidLength,
            "BinaryReader encountered an invalid string length of " + std::to_string(n) + " characters.");
    }
    return n;
}

const std::string& BinaryReaderWithStringTable::ReadString() {
    int32_t id = ReadInt32();
    auto known = m_StringTable.find(id);
    if (known != m_StringTable.end()) {
        Skip(static_cast<size_t>(ReadLength()));
        return *known->second;
    }
    size_t length = static_cast<size_t>(ReadLength());
    std::string text;
    while (text.size() < length) {
        size_t want = std::min(length - text.size(), kReadChunk);
        size_t old = text.size();
        text.resize(old + want);
        ReadExact(text.data() + old, want);
    }
    // The texts are UTF-8; malformed bytes decode to U+FFFD as a UTF-8 decoder does.
    if (!Engine::Utf16::IsValidUtf8(text)) text = Engine::Utf16::ToUtf8(Engine::Utf16::FromUtf8(text));
    const std::string& shared = Pool().Intern(std::move(text));
    m_StringTable.emplace(id, &shared);
    return shared;
}
