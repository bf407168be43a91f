/*
 * A read-only, seekable stream over bytes in memory that it does not copy. Whoever owns the bytes
 * is held by shared pointer, either as the owner or as the managed buffer. Every access passes
 * CheckOpen, which matters because m_Data keeps its old value after disposal. Dispose drops the
 * owner and then runs the callback once, and the destructor goes through Close, so a forgotten
 * stream still gives its asset back.
 */
#include "core/Runtime/TextAssetEx/TextAssetExStream.hpp"

#include <algorithm>
#include <cstring>

#include "engine/Bundle/AssetObjects.hpp"

namespace Qvn::Misc {

TextAssetExStream::TextAssetExStream(const uint8_t* data, int64_t size, std::shared_ptr<const void> owner)
    : m_Data(data), m_Length(size < 0 ? 0 : size), m_Capacity(m_Length), m_Owner(std::move(owner)) {
    // Null data forces the length to zero, so no read can reach the pointer.
    if (!m_Data) m_Length = m_Capacity = 0;
}

std::unique_ptr<TextAssetExStream> TextAssetExStream::OverManagedBuffer(
    std::shared_ptr<const std::vector<uint8_t>> buffer) {
    if (!buffer) return nullptr;
    auto stream = std::make_unique<TextAssetExStream>(buffer->data(), static_cast<int64_t>(buffer->size()));
    // An empty vector may return null from data(), so the vector's own address stands in as a
    // non-null marker. Both are taken before the move below empties the buffer pointer.
    stream->m_ManagedMemoryPtr =
        buffer->empty() ? reinterpret_cast<const uint8_t*>(buffer.get()) : buffer->data();
    stream->m_ManagedMemoryHandle = std::move(buffer);
    return stream;
}

TextAssetExStream::~TextAssetExStream() {
    try {
        Close();
    } catch (...) {
        // A throwing dispose callback must not escape a destructor.
    }
}

void TextAssetExStream::CheckOpen() const {
    if (m_Closed) throw StreamClosedError();
}

int64_t TextAssetExStream::Length() const {
    CheckOpen();
    return m_Length;
}

int64_t TextAssetExStream::Capacity() const {
    CheckOpen();
    return m_Capacity;
}

int64_t TextAssetExStream::Position() const {
    CheckOpen();
    return m_Position;
}

void TextAssetExStream::SetPosition(int64_t position) {
    CheckOpen();
    if (position < 0) throw std::out_of_range("Non-negative number required.");
    m_Position = position;
}

// Moving past the end is allowed and later reads then return nothing; only a negative result
// throws. At position 4, an offset of -6 from Current gives -2 and throws.
int64_t TextAssetExStream::Seek(int64_t offset, SeekOrigin origin) {
    CheckOpen();
    int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? m_Position : m_Length;
    if (offset < 0 && base + offset < 0)
        throw StreamIOError("An attempt was made to move the position before the beginning of the stream.");
    m_Position = base + offset;
    return m_Position;
}

size_t TextAssetExStream::Read(std::span<uint8_t> buffer) {
    CheckOpen();
    if (m_Position >= m_Length || buffer.empty()) return 0;
    size_t n =
        static_cast<size_t>(std::min<int64_t>(m_Length - m_Position, static_cast<int64_t>(buffer.size())));
    std::memcpy(buffer.data(), m_Data + m_Position, n);
    m_Position += static_cast<int64_t>(n);
    return n;
}

// Bytes come back as 0 to 255, so -1 can only mean the end.
int TextAssetExStream::ReadByte() {
    CheckOpen();
    if (m_Position >= m_Length) return -1;
    return m_Data[m_Position++];
}

// A view that does not advance the position. Like the one from Bytes, it is valid only while
// something still holds the memory.
std::span<const uint8_t> TextAssetExStream::Remaining() const {
    CheckOpen();
    if (m_Position >= m_Length) return {};
    return {m_Data + m_Position, static_cast<size_t>(m_Length - m_Position)};
}

std::span<const uint8_t> TextAssetExStream::Bytes() const {
    CheckOpen();
    return {m_Data, static_cast<size_t>(m_Length)};
}

void TextAssetExStream::Write(std::span<const uint8_t>) {
    CheckOpen();
    throw StreamNotSupportedError("Stream does not support writing.");
}

// Closes a managed-buffer stream but leaves its buffer handle held until Close; other streams stay
// open.
void TextAssetExStream::Detach() {
    if (UseManagedBuffer()) Dispose(true);
}

void TextAssetExStream::Close() {
    Dispose(true);
    if (UseManagedBuffer()) {
        m_ManagedMemoryHandle.reset();
        m_ManagedMemoryPtr = nullptr;
    }
}

void TextAssetExStream::Dispose(bool disposing) {
    m_Closed = true;
    if (m_Disposed) return;
    // Set before the callback runs, so a callback that disposes the stream again returns above
    // instead of recursing. A first call with disposing false also uses up the one chance to run
    // the callback.
    m_Disposed = true;
    m_Owner.reset();
    if (disposing && OnDispoing) {
        // Moved to a local so that whatever it captured, such as an asset handle, is freed when
        // this block ends, even on a throw.
        auto callback = std::move(OnDispoing);
        OnDispoing = nullptr;
        callback();
    }
}

std::unique_ptr<TextAssetExStream> TextAssetEx::GetStream(
    const std::shared_ptr<Engine::TextAsset>& textAsset) {
    if (!textAsset) return nullptr;
    auto bytes = textAsset->SharedBytes();
    // Pointer and size are read before the move hands the bytes to the stream. A text without
    // bytes gives an empty stream, not null.
    const uint8_t* data = bytes ? bytes->data() : nullptr;
    int64_t size = bytes ? static_cast<int64_t>(bytes->size()) : 0;
    return std::make_unique<TextAssetExStream>(data, size, std::move(bytes));
}

}  // namespace Qvn::Misc
