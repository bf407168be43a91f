#pragma once
// A growable buffer of 32-bit code points, the unit the right-to-left fixer works on.
// Texts come in and go out as UTF-8; a value that is no scalar value (a surrogate, or
// anything above U+10FFFF) leaves as U+FFFD.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "common/Runtime/Collection/ListPool.hpp"

namespace Qvn::UI {

class CodePointBuffer {
public:
    static constexpr int DefaultBufferSize = 2048;

    CodePointBuffer() { m_data.reserve(DefaultBufferSize); }

    int Length() const { return static_cast<int>(m_data.size()); }
    bool Empty() const { return m_data.empty(); }
    char32_t Get(int index) const { return m_data.at(static_cast<std::size_t>(index)); }
    void Set(int index, char32_t cp) { m_data.at(static_cast<std::size_t>(index)) = cp; }
    void Clear() { m_data.clear(); }

    void SetText(std::string_view utf8);
    // [start, start + length) of another buffer, clamped to it.
    void SetRange(const CodePointBuffer& source, int start, int length);
    void Set(const CodePointBuffer& source) { m_data = source.m_data; }

    void Append(std::string_view utf8);
    void Append(char32_t cp) { m_data.push_back(cp); }
    void Append(std::u32string_view cps) { m_data.append(cps); }
    void Append(const CodePointBuffer& other) { m_data.append(other.m_data); }
    // index is clamped to [0, Length()].
    void Insert(int index, char32_t cp);
    void Insert(int index, std::u32string_view cps);
    void Insert(int index, const CodePointBuffer& other) { Insert(index, std::u32string_view(other.m_data)); }
    void Erase(int index, int count);

    // First index >= from holding cp, or -1.
    int IndexOf(char32_t cp, int from = 0) const;
    // Whether text starts exactly at index.
    bool MatchesAt(int index, std::u32string_view text) const;

    std::string ToString() const;
    std::u32string_view View() const { return m_data; }
    std::u32string& Data() { return m_data; }

private:
    std::u32string m_data;
};

// A buffer taken from the shared pool for one scope and given back on every way out.
class PooledBuffer {
public:
    PooledBuffer() : m_buffer(Utility::Pool<CodePointBuffer>::Get()) { m_buffer->Clear(); }
    ~PooledBuffer() {
        m_buffer->Clear();
        Utility::Pool<CodePointBuffer>::Release(std::move(m_buffer));
    }
    PooledBuffer(const PooledBuffer&) = delete;
    PooledBuffer& operator=(const PooledBuffer&) = delete;

    CodePointBuffer& operator*() { return *m_buffer; }
    CodePointBuffer* operator->() { return m_buffer.get(); }

private:
    std::shared_ptr<CodePointBuffer> m_buffer;
};

}  // namespace Qvn::UI
