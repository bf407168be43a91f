/*
 * Moves text and data between files, streams, XML and JSON, turning what goes wrong into
 * exceptions that carry the path, the argument or the cause. Text is written as UTF-8 with a mark,
 * and reading picks a decoder from the leading bytes, so what Write stores ReadText gives back
 * without the mark. The stream and XML writers check their arguments before they change anything.
 * The functions share no state; the JSON pair at the end serves the SafeDeserialize template in
 * the header.
 */
#include "core/Runtime/Utils/CommonFiles.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

#include "common/Runtime/Debug/D.hpp"
#include "engine/Backtrace.hpp"
#include "engine/Text/JsonDepth.hpp"
#include "engine/Text/Utf16.hpp"

namespace Qvn::Common {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Callers pass errno, or a fallback code when it is 0, because a failing standard stream need not
// set errno and a zero code would read as success.
[[noreturn]] void ThrowFileError(const char* what, const std::string& path, int err) {
    throw fs::filesystem_error(what, fs::path(path), std::error_code(err, std::generic_category()));
}

// Joins byte pairs into code units first, so surrogate pairs are decoded together by ToUtf8.
// Little-endian bytes 41 00 give hi = 0x00 and lo = 0x41, which is "A". A leftover odd byte
// becomes one replacement character instead of being dropped.
std::string DecodeUtf16(std::string_view bytes, bool bigEndian) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        auto hi = static_cast<unsigned char>(bytes[bigEndian ? i : i + 1]);
        auto lo = static_cast<unsigned char>(bytes[bigEndian ? i + 1 : i]);
        units.push_back(static_cast<char16_t>(hi << 8 | lo));
    }
    std::string text = Engine::Utf16::ToUtf8(units);
    if (bytes.size() % 2) Engine::Utf16::AppendUtf8(text, Engine::Utf16::ReplacementChar);
    return text;
}

// The inner loop takes the most significant byte first in either order: little-endian 41 00 00 00
// is read from index 3 down to 0 and gives 0x41. One to three leftover bytes add a single
// replacement character.
std::string DecodeUtf32(std::string_view bytes, bool bigEndian) {
    std::string text;
    text.reserve(bytes.size());
    for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
        char32_t cp = 0;
        for (int k = 0; k < 4; ++k) {
            auto byte = static_cast<unsigned char>(bytes[i + static_cast<size_t>(bigEndian ? k : 3 - k)]);
            cp = cp << 8 | byte;
        }
        Engine::Utf16::AppendUtf8(text, cp);  // out-of-range values become U+FFFD
    }
    if (bytes.size() % 4) Engine::Utf16::AppendUtf8(text, Engine::Utf16::ReplacementChar);
    return text;
}

// Only file buffers can be asked whether they are open; another kind, such as a string stream's,
// counts as open as long as the stream has a buffer at all.
bool IsClosed(std::ios& stream) {
    std::streambuf* buffer = stream.rdbuf();
    if (!buffer) return true;
    auto* file = dynamic_cast<std::filebuf*>(buffer);
    return file && !file->is_open();
}

// XML 1.0 names, with every non-ASCII character allowed (as the name classes mostly do).
bool IsXmlName(std::string_view name) {
    if (name.empty()) return false;
    // Works on bytes, not characters: each byte of a multi-byte UTF-8 sequence is 0x80 or above
    // and so passes. The parameter is unsigned because std::isalpha is undefined for negative
    // values. "item-1" is accepted, "1st" and "-a" are not, since digits, '-' and '.' may only
    // follow the first byte.
    auto isStart = [](unsigned char c) { return c >= 0x80 || std::isalpha(c) || c == '_' || c == ':'; };
    if (!isStart(static_cast<unsigned char>(name[0]))) return false;
    return std::all_of(name.begin() + 1, name.end(), [&](char ch) {
        auto c = static_cast<unsigned char>(ch);
        return isStart(c) || std::isdigit(c) || c == '-' || c == '.';
    });
}

// Control characters other than tab, line feed and carriage return cannot appear in XML 1.0.
bool IsXmlText(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char ch) {
        auto c = static_cast<unsigned char>(ch);
        return c < 0x20 && c != '\t' && c != '\n' && c != '\r';
    });
}

}  // namespace

void Write(const std::string& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out.is_open()) ThrowFileError("Write: cannot open", path, errno ? errno : EIO);
    out.write(kUtf8Bom.data(), static_cast<std::streamsize>(kUtf8Bom.size()));
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Closing writes out what is still buffered, so an error such as a full disk may show only
    // now; the check must come after it.
    out.close();
    if (out.fail()) ThrowFileError("Write: cannot write", path, errno ? errno : EIO);
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) ThrowFileError("ReadText: cannot open", path, errno ? errno : ENOENT);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) ThrowFileError("ReadText: cannot read", path, errno ? errno : EIO);
    std::string_view view(bytes);
    auto startsWith = [&](std::string_view mark) { return view.substr(0, mark.size()) == mark; };
    using namespace std::string_view_literals;
    if (startsWith(kUtf8Bom)) return Engine::Utf16::Sanitize(view.substr(3));
    // The UTF-32 little-endian mark begins with the UTF-16 one (FF FE), so it has to be tested
    // first, or such a file would be decoded as UTF-16. The sv suffix keeps the zero bytes, at
    // which a plain C string would end.
    if (startsWith("\xFF\xFE\0\0"sv)) return DecodeUtf32(view.substr(4), false);
    if (startsWith("\0\0\xFE\xFF"sv)) return DecodeUtf32(view.substr(4), true);
    if (startsWith("\xFF\xFE"sv)) return DecodeUtf16(view.substr(2), false);
    if (startsWith("\xFE\xFF"sv)) return DecodeUtf16(view.substr(2), true);
    return Engine::Utf16::Sanitize(view);
}

std::istringstream String2Stream(std::string_view content) {
    return std::istringstream(std::string(content), std::ios::in | std::ios::binary);
}

void CopyTo(std::istream* source, std::ostream* destination, int bufferSize) {
    if (!destination) throw std::invalid_argument("destination");
    if (!source) throw std::invalid_argument("source");
    if (bufferSize <= 0) throw std::invalid_argument("bufferSize must be positive");
    if (IsClosed(*source)) throw ObjectDisposedError("CopyTo() : ObjectDisposed_StreamClosed", "");
    if (IsClosed(*destination))
        throw ObjectDisposedError("CopyTo() : ObjectDisposed_StreamClosed", "destination");
    if (source->bad()) throw NotSupportedError("CopyTo() : NotSupported_UnreadableStream");
    if (destination->bad()) throw NotSupportedError("CopyTo() : NotSupported_UnwritableStream");
    // A stream left at its end by an earlier read still has bytes to give after clear().
    source->clear();
    std::vector<char> buffer(static_cast<size_t>(bufferSize));
    while (true) {
        source->read(buffer.data(), bufferSize);
        std::streamsize got = source->gcount();
        // Tested before the chunk is used, so bytes from a read that broke off are not written.
        if (source->bad()) throw std::ios_base::failure("CopyTo() : read failed");
        if (got == 0) break;
        destination->write(buffer.data(), got);
        if (!*destination) throw std::ios_base::failure("CopyTo() : write failed");
        // read() fills the whole buffer unless the source ends, so a short chunk is the last one.
        // With the default size, 200000 bytes go out as 81920, 81920 and 36160; 163840 bytes need
        // a third read that gets 0 and leaves through the check above.
        if (got < bufferSize) break;
    }
    source->clear();  // at its end, as a stream is after a copy, still usable
}

std::vector<std::string> GetSubDirectoryNames(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path))
        if (entry.is_directory()) names.push_back(entry.path().filename().string());
    return names;  // in the file system's order
}

bool CompareFileDirectory(const std::string& pathA, const std::string& pathB) {
    // A path that names a plain file counts as no folder, just like a missing one.
    bool hasA = fs::is_directory(pathA);
    bool hasB = fs::is_directory(pathB);
    if (!hasA && !hasB) return true;
    if (hasA != hasB) return false;
    // The file system lists in no useful order: sorting by (name, size) makes the
    // pairwise walk compare the two trees' files as sets.
    auto listing = [](const std::string& root) {
        std::vector<std::pair<std::string, std::uintmax_t>> files;
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.is_regular_file())
                files.emplace_back(entry.path().filename().string(), entry.file_size());
        std::sort(files.begin(), files.end());
        return files;
    };
    // Repeated names stay in the lists, so the number of files must agree too. A file x.txt of 5
    // bytes in one subfolder matches an x.txt of 5 bytes in a different subfolder of the other
    // tree.
    return listing(pathA) == listing(pathB);
}

std::string GetRelativePath(std::string_view filePath, std::string_view folder, std::string_view separator) {
    auto notContained = [&] {
        return std::runtime_error(std::string(filePath) + " not contain " + std::string(folder));
    };
    if (filePath.find(folder) == std::string_view::npos) throw notContained();
    std::string prefix(folder);
    // The separator is added only when the folder lacks it: "Assets/UI" and "Assets/UI/" both give
    // the prefix "Assets/UI/", and "Assets/UI/a.png" becomes "a.png". Ending the prefix with the
    // separator is also what keeps "Assets/UI2/a.png" from matching.
    if (prefix.size() < separator.size() ||
        prefix.compare(prefix.size() - separator.size(), separator.size(), separator) != 0)
        prefix += separator;
    if (prefix.size() > filePath.size())
        throw std::out_of_range(std::string(filePath) + " is shorter than " + prefix);
    // Only a leading folder is cut; one found later in the path, or a sibling that only
    // shares the first letters, is refused instead of giving a wrong path.
    if (filePath.substr(0, prefix.size()) != prefix) throw notContained();
    return std::string(filePath.substr(prefix.size()));
}

std::string ParseXmlNodeAttribute(const pugi::xml_node& node, std::string_view attName,
                                  std::string_view defaultValue) {
    pugi::xml_attribute attribute = node.attribute(std::string(attName).c_str());
    // An attribute that is present but empty gives "", not the default.
    return attribute ? std::string(attribute.value()) : std::string(defaultValue);
}

pugi::xml_node WriteElementAttribute(pugi::xml_node xw, std::string_view eName,
                                     const std::vector<std::string>& _params) {
    if (!IsXmlName(eName)) throw std::invalid_argument("not an XML name: \"" + std::string(eName) + "\"");
    // Every name and value is checked before the element is added, so a rejected call leaves the
    // document as it was. The set holds views into _params, which stays unchanged throughout the
    // call.
    std::set<std::string_view> seen;
    for (size_t i = 0; i < _params.size(); i += 2) {
        const std::string& name = _params[i];
        if (!IsXmlName(name)) throw std::invalid_argument("not an XML name: \"" + name + "\"");
        if (!seen.insert(name).second) throw std::invalid_argument("repeated attribute \"" + name + "\"");
        if (i + 1 < _params.size() && !IsXmlText(_params[i + 1]))
            throw std::invalid_argument("attribute \"" + name + "\" holds a character XML cannot hold");
    }
    pugi::xml_node element = xw.append_child(std::string(eName).c_str());
    // pugixml answers a null node when the parent cannot take children, for example when xw itself
    // is null.
    if (!element) throw std::invalid_argument("cannot add an element here");
    for (size_t i = 0; i < _params.size(); i += 2) {
        const char* value = i + 1 < _params.size() ? _params[i + 1].c_str() : "";
        element.append_attribute(_params[i].c_str()).set_value(value);
    }
    return element;
}

nlohmann::json ParseJsonBounded(std::string_view content) {
    return Engine::ParseOutsideJsonOrThrow(content, kMaxJsonDepth,
                                           "JSON nested deeper than " + std::to_string(kMaxJsonDepth));
}

// Only logs and returns; SafeDeserialize then goes on to its default value. Living here, it spares
// the header the logging and backtrace includes.
void ReportDeserializeFailure(std::string_view content, std::string_view message) {
    D::Error("Failed to deserialize " + std::string(content) + ": " + std::string(message) + " \n " +
             Engine::CurrentBacktrace(1));
}

}  // namespace Qvn::Common
