#pragma once
// Readers of separator-separated text (tab- or comma-separated tables) with a line
// cursor: ReadString gives the current line's next field, NextLine moves to the next
// line. No quoting: a field ends at the separator or at its line's end. Both start on the
// first line. One thread per reader.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "core/Runtime/TextAssetEx/TextAssetExStream.hpp"

namespace Qvn::Localization {

// Field by field from a stream (UTF-8; a byte-order mark is skipped). Line ends LF, CR LF
// or CR.
class XSVStreamReader {
public:
    static constexpr size_t Capacity = 64;

    // Opens the text asset; throws std::runtime_error when it cannot be loaded.
    XSVStreamReader(const std::string& filePath, char separator);
    XSVStreamReader(std::unique_ptr<Misc::TextAssetExStream> stream, char separator);
    ~XSVStreamReader();
    XSVStreamReader(const XSVStreamReader&) = delete;
    XSVStreamReader& operator=(const XSVStreamReader&) = delete;

    bool EndOfStream() const;
    // The next field; reading a line's last field also consumes its line end.
    std::string ReadString();
    // Skips the rest of the line; true when text follows.
    bool NextLine();
    void Rewind();
    // Closes the stream (which releases its asset).
    void Dispose();

private:
    int Peek() const;
    int Read();
    // Whether c ends the line (end of text, LF, or CR with its LF consumed).
    bool EndsLine(int c);
    void SkipByteOrderMark();

    char m_Separator;
    std::string m_StringBuilder;
    std::unique_ptr<Misc::TextAssetExStream> m_StreamReader;
};

// Field by field from a text held whole. A text uses one kind of line end: "\r\n" when it
// contains one anywhere, else "\n" (a lone LF then stays inside a field). Positions are
// byte offsets; separators and line ends are ASCII, so fields are the same as counted in
// UTF-16 units.
class XSVTextReader {
public:
    static constexpr std::string_view _NEW_LINE_WIN = "\r\n";
    static constexpr std::string_view _NEW_LINE_UNIX = "\n";

    XSVTextReader() = default;
    // The asset's text; an empty text when it is missing.
    XSVTextReader(const std::string& filePath, char separator);

    void Set(std::string content, char separator);
    static std::string_view GetNewLine(std::string_view content);

    // Throws std::out_of_range when asked for a field after the line's last one.
    std::string ReadString();
    bool NextLine();
    void Rewind();

private:
    size_t NextLineStart(size_t from) const;

    std::string _content;
    size_t _length = 0;
    char _separator = '\t';
    size_t _current = 0;
    size_t _next = 1;
    std::string_view _newline = _NEW_LINE_UNIX;
    size_t _newline_cnt = 1;
};

}  // namespace Qvn::Localization
