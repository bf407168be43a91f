/*
 * A growable byte stream with one position for reading and writing, and a pool that reuses such
 * streams across threads. The buffer's size is the capacity, while the length marks the valid
 * bytes, so a released stream keeps its memory. Streams go out through Get and come back through
 * Release, both under the pool's lock; the streams themselves take no lock.
 */
#include "network/Common/MemoryStream.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace Net::Common {

void MemoryStream::Reserve(size_t capacity) {
    if (capacity <= m_buffer.size()) return;
    // At least doubles, to keep repeated small writes cheap: from 256, a need of 300 gives 512 and
    // a need of 1000 gives 1000.
    size_t grown = std::max<size_t>({capacity, m_buffer.size() * 2, 256});
    m_buffer.resize(grown);
}

void MemoryStream::SetLength(size_t length) {
    Reserve(length);
    // Bytes past the old length may be left from earlier use, so they are zeroed.
    if (length > m_length) std::memset(m_buffer.data() + m_length, 0, length - m_length);
    m_length = length;
    if (m_position > m_length) m_position = m_length;
}

uint8_t* MemoryStream::WriteSpace(size_t count) {
    const size_t at = m_position, end = at + count;
    Reserve(end);
    // Fills the gap when the position lies past the end: length 4, position 10 and count 2 zero
    // bytes 4 to 9 and make the length 12.
    if (at > m_length) std::memset(m_buffer.data() + m_length, 0, at - m_length);
    m_position = end;
    if (end > m_length) m_length = end;
    return m_buffer.data() + at;
}

void MemoryStream::Write(const uint8_t* data, size_t count) {
    if (count == 0) return;
    std::memmove(WriteSpace(count), data, count);
}

void MemoryStream::WriteByte(uint8_t value) { Write(&value, 1); }

size_t MemoryStream::Read(uint8_t* data, size_t count) {
    if (m_position >= m_length) return 0;
    // A short read near the end returns fewer bytes than asked; at the end it returns 0.
    size_t n = std::min(count, m_length - m_position);
    std::memcpy(data, m_buffer.data() + m_position, n);
    m_position += n;
    return n;
}

namespace {
// The idle streams as a ring: the oldest released goes out first, and once the ring reached
// its largest size, giving back and taking out allocate nothing.
struct StreamPoolState {
    std::mutex lock;
    std::vector<PooledStreamPtr> ring;
    size_t head = 0, count = 0;

    void Push(PooledStreamPtr ms) {
        if (count == ring.size()) {
            std::vector<PooledStreamPtr> grown(std::max<size_t>(16, ring.size() * 2));
            // Unrolls the ring so the oldest entry lands in slot 0: with head 5 of 16, slot 5
            // moves to 0 and slot 4 to 15.
            for (size_t i = 0; i < count; ++i) grown[i] = std::move(ring[(head + i) % ring.size()]);
            ring = std::move(grown);
            head = 0;
        }
        ring[(head + count) % ring.size()] = std::move(ms);
        ++count;
    }
    // Needs count above 0 and the lock held; Get ensures both.
    PooledStreamPtr Pop() {
        PooledStreamPtr ms = std::move(ring[head]);
        head = (head + 1) % ring.size();
        --count;
        return ms;
    }
};
// Never destroyed: transport threads may still give streams back during exit.
StreamPoolState& PoolState() {
    static auto* state = new StreamPoolState();
    return *state;
}
}  // namespace

PooledStreamPtr MemoryStreamPool::Get() {
    auto& st = PoolState();
    {
        std::lock_guard lock(st.lock);
        if (st.count > 0) {
            PooledStreamPtr ms = st.Pop();
            ms->m_isIdle = false;
            return ms;
        }
    }
    return std::make_shared<PooledMemoryStream>();
}

void MemoryStreamPool::Release(const PooledStreamPtr& ms) {
    if (!ms) return;
    auto& st = PoolState();
    std::lock_guard lock(st.lock);
    // A second release is ignored; queued twice, the stream would go to two users.
    if (ms->m_isIdle) return;
    ms->SetPosition(0);
    ms->SetLength(0);
    ms->m_isIdle = true;
    st.Push(ms);
}

size_t MemoryStreamPool::IdleCount() {
    auto& st = PoolState();
    std::lock_guard lock(st.lock);
    return st.count;
}

}  // namespace Net::Common
