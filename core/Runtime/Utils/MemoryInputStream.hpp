#pragma once
// A read-only, seekable input stream over bytes held in memory (borrowed, not copied: they
// must outlive the stream).

#include <cstddef>
#include <cstdint>
#include <istream>
#include <span>
#include <streambuf>

namespace Qvn {

class MemoryInputBuffer : public std::streambuf {
public:
    explicit MemoryInputBuffer(std::span<const uint8_t> bytes) {
        // The get area is only read from.
        char* begin = const_cast<char*>(reinterpret_cast<const char*>(bytes.data()));
        setg(begin, begin, begin + bytes.size());
    }

protected:
    pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode which) override {
        if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
        const off_type size = egptr() - eback();
        const off_type base = dir == std::ios_base::beg   ? 0
                              : dir == std::ios_base::cur ? gptr() - eback()
                                                          : size;
        const off_type to = base + offset;
        if (to < 0 || to > size) return pos_type(off_type(-1));
        setg(eback(), eback() + to, egptr());
        return pos_type(to);
    }
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override {
        return seekoff(off_type(position), std::ios_base::beg, which);
    }
};

namespace MemoryInputDetail {
// Built before the stream that reads it.
struct BufferHolder {
    explicit BufferHolder(std::span<const uint8_t> bytes) : buffer(bytes) {}
    MemoryInputBuffer buffer;
};
}  // namespace MemoryInputDetail

class MemoryInputStream : private MemoryInputDetail::BufferHolder, public std::istream {
public:
    explicit MemoryInputStream(std::span<const uint8_t> bytes)
        : MemoryInputDetail::BufferHolder(bytes), std::istream(&buffer) {}
};

}  // namespace Qvn
