/*
 * Edits and searches a string of code points, clamping positions and counts to the buffer so that
 * a request out of range does less instead of throwing. UTF-8 is decoded on the way in and encoded
 * on the way out, so indexes in between count code points, not bytes.
 */
#include "core/Runtime/UI/Component/RTL/CodePointBuffer.hpp"

#include <algorithm>

#include "engine/Text/Utf16.hpp"

namespace Qvn::UI {

void CodePointBuffer::SetText(std::string_view utf8) {
    m_data.clear();
    Append(utf8);
}

void CodePointBuffer::SetRange(const CodePointBuffer& source, int start, int length) {
    const int n = source.Length();
    const int s = std::clamp(start, 0, n);
    const int e = std::clamp(s + std::max(length, 0), s, n);
    m_data.assign(source.m_data, static_cast<std::size_t>(s), static_cast<std::size_t>(e - s));
}

void CodePointBuffer::Append(std::string_view utf8) {
    // DecodeNext moves pos past what it has read, which is what ends the loop.
    std::size_t pos = 0;
    while (pos < utf8.size()) m_data.push_back(Engine::Utf16::DecodeNext(utf8, pos));
}

void CodePointBuffer::Insert(int index, char32_t cp) {
    m_data.insert(m_data.begin() + std::clamp(index, 0, Length()), cp);
}

void CodePointBuffer::Insert(int index, std::u32string_view cps) {
    m_data.insert(static_cast<std::size_t>(std::clamp(index, 0, Length())), cps);
}

void CodePointBuffer::Erase(int index, int count) {
    const int s = std::clamp(index, 0, Length());
    const int e = std::clamp(s + std::max(count, 0), s, Length());
    m_data.erase(static_cast<std::size_t>(s), static_cast<std::size_t>(e - s));
}

int CodePointBuffer::IndexOf(char32_t cp, int from) const {
    if (from < 0) from = 0;
    if (from >= Length()) return -1;
    const auto at = m_data.find(cp, static_cast<std::size_t>(from));
    return at == std::u32string::npos ? -1 : static_cast<int>(at);
}

bool CodePointBuffer::MatchesAt(int index, std::u32string_view text) const {
    // The negative test comes first because the cast would turn -1 into a huge offset; the length
    // test keeps substr from throwing.
    if (index < 0 || static_cast<std::size_t>(index) + text.size() > m_data.size()) return false;
    return std::u32string_view(m_data).substr(static_cast<std::size_t>(index), text.size()) == text;
}

std::string CodePointBuffer::ToString() const {
    std::string out;
    // One byte per code point is only the lower bound; an Arabic letter takes two or three.
    out.reserve(m_data.size());
    for (char32_t cp : m_data) Engine::Utf16::AppendUtf8(out, cp);
    return out;
}

}  // namespace Qvn::UI
