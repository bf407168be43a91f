/*
 * Reads separated text through a field and line cursor in two ways: byte by byte from an asset
 * stream, or by offsets into a text held whole. They differ at a line's end. The stream reader
 * consumes the line end with the last field, so callers must know the column count: another
 * ReadString continues on the next line, and NextLine would skip that line. The text reader stays
 * on its line until NextLine and throws when the fields run out.
 */
#include "core/Runtime/Localization/XSVReaders.hpp"

#include <stdexcept>

#include "core/Runtime/TextAssetEx/TextAssetSource.hpp"

namespace Qvn::Localization {

XSVStreamReader::XSVStreamReader(const std::string& filePath, char separator)
    : XSVStreamReader(Misc::TextAssets::LoadTextUnmanagedStream(filePath), separator) {}

XSVStreamReader::XSVStreamReader(std::unique_ptr<Misc::TextAssetExStream> stream, char separator)
    : m_Separator(separator), m_StreamReader(std::move(stream)) {
    if (!m_StreamReader) throw std::runtime_error("XSVStreamReader: no stream to read");
    m_StringBuilder.reserve(Capacity);
    SkipByteOrderMark();
}

XSVStreamReader::~XSVStreamReader() { Dispose(); }

void XSVStreamReader::Dispose() {
    // The pointer is moved out before closing, so a second Dispose or the destructor does nothing,
    // and later reads throw StreamClosedError.
    if (auto stream = std::move(m_StreamReader)) stream->Close();
}

void XSVStreamReader::SkipByteOrderMark() {
    auto rest = m_StreamReader->Remaining();
    if (rest.size() >= 3 && rest[0] == 0xEF && rest[1] == 0xBB && rest[2] == 0xBF)
        m_StreamReader->Seek(3, Misc::SeekOrigin::Current);
}

int XSVStreamReader::Peek() const {
    if (!m_StreamReader) throw Misc::StreamClosedError();
    auto rest = m_StreamReader->Remaining();
    return rest.empty() ? -1 : rest[0];
}

int XSVStreamReader::Read() {
    if (!m_StreamReader) throw Misc::StreamClosedError();
    return m_StreamReader->ReadByte();
}

bool XSVStreamReader::EndOfStream() const { return Peek() < 0; }

bool XSVStreamReader::EndsLine(int c) {
    if (c < 0 || c == '\n') return true;
    if (c != '\r') return false;
    // Without taking the LF as well, CR LF would count as two line ends and yield an empty line.
    if (Peek() == '\n') Read();
    return true;
}

std::string XSVStreamReader::ReadString() {
    m_StringBuilder.clear();
    // Read gives bytes as 0 to 255, so the separator is widened as unsigned; a negative char would
    // never match. At the end of the text the result is empty, just like an empty field.
    for (int c = Read(); !EndsLine(c) && c != static_cast<unsigned char>(m_Separator); c = Read())
        m_StringBuilder.push_back(static_cast<char>(c));
    return m_StringBuilder;
}

bool XSVStreamReader::NextLine() {
    if (EndOfStream()) return false;
    while (!EndsLine(Read())) {
    }
    return !EndOfStream();
}

void XSVStreamReader::Rewind() {
    if (!m_StreamReader) throw Misc::StreamClosedError();
    m_StreamReader->SetPosition(0);
    // Position 0 lies before any byte-order mark, which would otherwise become part of the first
    // field.
    SkipByteOrderMark();
    m_StringBuilder.clear();
}

XSVTextReader::XSVTextReader(const std::string& filePath, char separator) {
    std::string text;
    if (auto stream = Misc::TextAssets::LoadTextUnmanagedStream(filePath)) {
        auto bytes = stream->Bytes();
        text.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        stream->Close();
    }
    Set(std::move(text), separator);
}

std::string_view XSVTextReader::GetNewLine(std::string_view content) {
    return content.find(_NEW_LINE_WIN) != std::string_view::npos ? _NEW_LINE_WIN : _NEW_LINE_UNIX;
}

void XSVTextReader::Set(std::string content, char separator) {
    _separator = separator;
    _content = std::move(content);
    _length = _content.size();
    _newline = GetNewLine(_content);
    _newline_cnt = _newline.size();
    // Must come last: it finds the first line's end using the content, length and line end set
    // above.
    Rewind();
}

// A last line without a line end is treated as if it had one, so _next minus _newline_cnt is the
// line's end in either case. For "a,b" with LF, this gives 3 + 1 = 4 and the line ends at 3.
size_t XSVTextReader::NextLineStart(size_t from) const {
    size_t pos = _content.find(_newline, from);
    return (pos == std::string::npos ? _length : pos) + _newline_cnt;
}

void XSVTextReader::Rewind() {
    _current = 0;
    _next = NextLineStart(0);
}

bool XSVTextReader::NextLine() {
    _current = _next;
    if (_current >= _length) return false;
    _next = NextLineStart(_current);
    return true;
}

std::string XSVTextReader::ReadString() {
    size_t lineEnd = _next - _newline_cnt;
    // Equality is allowed: it is the empty field after a trailing separator, or the single field
    // of an empty line.
    if (_current > lineEnd) throw std::out_of_range("XSVTextReader: no field left on this line");
    size_t sep = _content.find(_separator, _current);
    // The separator found may belong to a later line, so the field is cut at this line's end.
    size_t end = (sep == std::string::npos || sep >= lineEnd) ? lineEnd : sep;
    std::string field = _content.substr(_current, end - _current);
    _current = end + 1;
    return field;
}

}  // namespace Qvn::Localization
