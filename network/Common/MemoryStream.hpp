#pragma once
// A growable in-memory byte stream with a position and a length, and the pooled
// variant the transport hands to message handlers.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace Net::Common {

class MemoryStream {
public:
    MemoryStream() = default;
    virtual ~MemoryStream() = default;
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    size_t Length() const { return m_length; }
    size_t Position() const { return m_position; }
    void SetPosition(size_t position) { m_position = position; }
    // Grows (zero-filled) or cuts the stream; a position beyond the new end moves to it.
    void SetLength(size_t length);
    size_t Capacity() const { return m_buffer.size(); }

    // Writes at the position, growing the stream as needed; the position moves on.
    void Write(const uint8_t* data, size_t count);
    void Write(std::span<const uint8_t> data) { Write(data.data(), data.size()); }
    void WriteByte(uint8_t value);
    // Makes room for count bytes at the position, as Write would, and returns where
    // they go for the caller to fill: a transform writes its output straight into the
    // stream without the bytes being cleared first.
    uint8_t* WriteSpace(size_t count);
    // Reads up to count bytes from the position; returns how many were read.
    size_t Read(uint8_t* data, size_t count);

    // The storage; valid bytes are [0, Length()).
    uint8_t* GetBuffer() { return m_buffer.data(); }
    const uint8_t* GetBuffer() const { return m_buffer.data(); }
    std::span<const uint8_t> Bytes() const { return {m_buffer.data(), m_length}; }
    std::vector<uint8_t> ToArray() const {
        return {m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_length)};
    }

    // Closing a plain stream only empties it; pooled streams ignore it.
    virtual void Close() {}

private:
    void Reserve(size_t capacity);

    std::vector<uint8_t> m_buffer;
    size_t m_length = 0;
    size_t m_position = 0;
};

class MemoryStreamPool;

// A stream from MemoryStreamPool. A user's Close never spoils it; give it back with
// MemoryStreamPool::Release (a second release is harmless).
class PooledMemoryStream final : public MemoryStream {
public:
    void Close() override {}
    bool IsIdle() const { return m_isIdle; }

private:
    friend class MemoryStreamPool;
    bool m_isIdle = false;  // guarded by the pool's lock
};

using PooledStreamPtr = std::shared_ptr<PooledMemoryStream>;

// First-in-first-out pool of streams, shared by the transport and the message layer.
class MemoryStreamPool {
public:
    static PooledStreamPtr Get();
    static void Release(const PooledStreamPtr& ms);
    static size_t IdleCount();
};

}  // namespace Net::Common
