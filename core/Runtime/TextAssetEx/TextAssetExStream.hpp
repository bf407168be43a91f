#pragma once
// A read-only, seekable stream over bytes that are already in memory (a loaded text
// asset), read in place without a copy. Table readers keep such a stream for as long as
// their table lives; disposing it runs OnDispoing once, which is how the producer releases
// the asset again.
//
// The stream does not copy the bytes; it keeps an optional shared owner so the memory
// stays valid until the stream is gone. Reading, seeking or asking the length after the
// stream was disposed throws StreamClosedError. Destroying an open stream closes it
// (disposing = true), so an owner that forgets to close still releases the asset.
// One thread at a time.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace Engine {
class TextAsset;
}

namespace Qvn::Misc {

class StreamClosedError : public std::logic_error {
public:
    StreamClosedError() : std::logic_error("Cannot access a closed Stream.") {}
};

class StreamNotSupportedError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class StreamIOError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class SeekOrigin { Begin = 0, Current = 1, End = 2 };

class TextAssetExStream {
public:
    // Over a caller's memory block; `owner` (optional) keeps it alive.
    TextAssetExStream(const uint8_t* data, int64_t size, std::shared_ptr<const void> owner = {});
    // Over a shared byte buffer held as a pinned managed buffer (UseManagedBuffer is true).
    static std::unique_ptr<TextAssetExStream> OverManagedBuffer(
        std::shared_ptr<const std::vector<uint8_t>> buffer);

    virtual ~TextAssetExStream();
    TextAssetExStream(const TextAssetExStream&) = delete;
    TextAssetExStream& operator=(const TextAssetExStream&) = delete;

    bool CanRead() const { return !m_Closed; }
    bool CanSeek() const { return !m_Closed; }
    bool CanWrite() const { return false; }
    bool IsDisposed() const { return m_Disposed; }

    int64_t Length() const;
    int64_t Capacity() const;
    int64_t Position() const;
    // A position past the end is allowed (reads then return nothing); a negative one throws
    // std::out_of_range.
    void SetPosition(int64_t position);
    // Throws StreamIOError for a target before the beginning.
    int64_t Seek(int64_t offset, SeekOrigin origin);

    // Copies up to buffer.size() bytes; 0 at the end.
    size_t Read(std::span<uint8_t> buffer);
    // The next byte, or -1 at the end.
    int ReadByte();
    // The bytes from the position to the end, without copying and without moving.
    std::span<const uint8_t> Remaining() const;
    // All bytes of the stream.
    std::span<const uint8_t> Bytes() const;

    // Writing is refused: throws StreamNotSupportedError.
    void Write(std::span<const uint8_t> buffer);

    bool UseManagedBuffer() const { return m_ManagedMemoryPtr != nullptr; }

    // For a managed-buffer stream: disposes the stream (the callback runs once) and keeps
    // the buffer pinned. Otherwise nothing happens and the stream stays readable.
    void Detach();
    // The standard close (dispose with disposing = true), then the pin is freed.
    virtual void Close();
    void Dispose() { Close(); }
    // Makes the stream unreadable; on the first call with disposing = true runs OnDispoing.
    virtual void Dispose(bool disposing);

    // Runs once, when the stream is first disposed explicitly.
    std::function<void()> OnDispoing;

private:
    void CheckOpen() const;

    const uint8_t* m_Data = nullptr;
    int64_t m_Length = 0;
    int64_t m_Capacity = 0;
    int64_t m_Position = 0;
    bool m_Closed = false;  // the underlying memory stream's own state
    std::shared_ptr<const void> m_Owner;

    bool m_Disposed = false;
    std::shared_ptr<const void> m_ManagedMemoryHandle;
    const uint8_t* m_ManagedMemoryPtr = nullptr;
};

class TextAssetEx {
public:
    // A stream over the asset's bytes, no copy. The stream shares the asset's byte buffer,
    // so it stays readable even if the asset object is unloaded first. Null for a null asset.
    static std::unique_ptr<TextAssetExStream> GetStream(const std::shared_ptr<Engine::TextAsset>& textAsset);
};

}  // namespace Qvn::Misc
