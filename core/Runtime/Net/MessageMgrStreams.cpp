/*
 * Lets protobuf's coded streams work directly on a memory stream's buffer. The two adapters hand
 * out spans of that buffer, and each thread keeps one reader chain and one writer chain, which the
 * getters rebind to the caller's stream. Rebinding follows a fixed order: detach the adapter,
 * destroy the old coded stream, attach the new stream, build a new coded stream on it.
 */
#include <google/protobuf/io/zero_copy_stream.h>

#include <algorithm>
#include <optional>

#include "core/Runtime/Net/MessageMgr.hpp"

namespace Qvn {
namespace {

namespace pio = google::protobuf::io;

// The unread bytes of a memory stream, from its position; reading moves the position.
// Detached before its coded stream goes, so that a stream the caller already dropped is
// never touched again.
class StreamInput final : public pio::ZeroCopyInputStream {
public:
    void Attach(Net::Common::MemoryStream* stream) {
        m_Stream = stream;
        m_Count = 0;
    }
    // Hands out the whole unread rest and moves the position past it at once: at position 4 of 10
    // the caller gets 6 bytes and the position becomes 10. What protobuf leaves unread comes back
    // through BackUp.
    bool Next(const void** data, int* size) override {
        if (!m_Stream || m_Stream->Position() >= m_Stream->Length()) return false;
        const size_t at = m_Stream->Position();
        // The cap keeps the size within the int that the interface uses; a longer rest takes
        // further calls.
        const size_t n = std::min<size_t>(m_Stream->Length() - at, kMaxChunk);
        *data = m_Stream->GetBuffer() + at;
        *size = static_cast<int>(n);
        m_Stream->SetPosition(at + n);
        m_Count += static_cast<int64_t>(n);
        return true;
    }
    void BackUp(int count) override {
        if (!m_Stream || count <= 0) return;
        m_Stream->SetPosition(m_Stream->Position() - static_cast<size_t>(count));
        m_Count -= count;
    }
    // With 6 bytes left, Skip(10) moves to the end and returns false.
    bool Skip(int count) override {
        if (!m_Stream || count < 0) return false;
        const size_t left = m_Stream->Length() - m_Stream->Position();
        const size_t n = std::min<size_t>(left, static_cast<size_t>(count));
        m_Stream->SetPosition(m_Stream->Position() + n);
        m_Count += static_cast<int64_t>(n);
        return n == static_cast<size_t>(count);
    }
    int64_t ByteCount() const override { return m_Count; }

private:
    static constexpr size_t kMaxChunk = 1 << 30;
    Net::Common::MemoryStream* m_Stream = nullptr;
    int64_t m_Count = 0;
};

// Appends to a memory stream.
class StreamOutput final : public pio::ZeroCopyOutputStream {
public:
    void Attach(Net::Common::MemoryStream* stream) {
        m_Stream = stream;
        m_Count = 0;
    }
    bool Next(void** data, int* size) override {
        if (!m_Stream) return false;
        const size_t at = m_Stream->Length();
        // Each block at least doubles the length: from 4 bytes the block is 256 and the length
        // 260, then 260 more make 520. The unused tail counts towards the length until BackUp cuts
        // it off.
        const size_t block = std::max<size_t>(256, at);
        m_Stream->SetLength(at + block);
        m_Stream->SetPosition(at + block);
        *data = m_Stream->GetBuffer() + at;
        *size = static_cast<int>(block);
        m_Count += static_cast<int64_t>(block);
        return true;
    }
    void BackUp(int count) override {
        if (!m_Stream || count <= 0) return;
        m_Stream->SetLength(m_Stream->Length() - static_cast<size_t>(count));
        m_Count -= count;
    }
    int64_t ByteCount() const override { return m_Count; }

private:
    Net::Common::MemoryStream* m_Stream = nullptr;
    int64_t m_Count = 0;
};

// At the thread's end the last caller's stream may be gone too: detach before the coded
// stream's destructor hands bytes back.
struct InputChain {
    StreamInput input;
    std::optional<pio::CodedInputStream> coded;
    ~InputChain() {
        input.Attach(nullptr);
        coded.reset();
    }
};

struct OutputChain {
    StreamOutput output;
    std::optional<pio::CodedOutputStream> coded;
    ~OutputChain() {
        output.Attach(nullptr);
        coded.reset();
    }
};

}  // namespace

google::protobuf::io::CodedInputStream& MessageMgr::GetCodedInputStream(Net::Common::MemoryStream& stream) {
    thread_local InputChain chain;
    chain.input.Attach(nullptr);  // the previous caller's stream may be gone
    chain.coded.reset();
    // Attached before the coded stream is built, because its constructor already calls Next for a
    // first chunk.
    chain.input.Attach(&stream);
    chain.coded.emplace(&chain.input);
    return *chain.coded;
}

google::protobuf::io::CodedOutputStream& MessageMgr::GetCodedOutputStream(Net::Common::MemoryStream& stream) {
    thread_local OutputChain chain;
    chain.output.Attach(nullptr);
    chain.coded.reset();
    chain.output.Attach(&stream);
    chain.coded.emplace(&chain.output);
    return *chain.coded;
}

}  // namespace Qvn
