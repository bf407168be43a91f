#pragma once
// File, stream, XML and JSON helpers of Common: whole-file text with a byte-order mark,
// stream copying, folder listing and comparison, relative paths, XML attributes (pugixml)
// and typed JSON reading (nlohmann). Stateless; any thread.
//
// File and folder failures are thrown to the caller (std::filesystem::filesystem_error),
// as the callers of these helpers expect; SafeDeserialize alone logs and answers a default.

#include <iosfwd>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Qvn::Common {

// A stream used after it was closed.
class ObjectDisposedError : public std::logic_error {
public:
    ObjectDisposedError(const std::string& message, std::string objectName)
        : std::logic_error(message), m_objectName(std::move(objectName)) {}
    const std::string& ObjectName() const { return m_objectName; }

private:
    std::string m_objectName;
};

// A stream that cannot do what was asked (read from an unreadable one, ...).
class NotSupportedError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// Creates or overwrites path with the UTF-8 byte-order mark followed by content.
void Write(const std::string& path, std::string_view content);
// The whole file as UTF-8 text: UTF-8 unless a byte-order mark names UTF-16 or UTF-32 (either
// byte order); the mark is dropped and ill-formed sequences become U+FFFD.
std::string ReadText(const std::string& path);
// A readable in-memory stream over the bytes of content, at position 0.
std::istringstream String2Stream(std::string_view content);

// Copies the rest of source to destination in chunks of at most bufferSize bytes. Fails with
// std::invalid_argument for a missing stream or a bufferSize below 1, ObjectDisposedError for
// a closed stream ("destination" names the destination), NotSupportedError for a stream that
// has failed (badbit), std::ios_base::failure when a read or write fails midway. Neither
// stream is closed or flushed; the source is left usable at its end.
void CopyTo(std::istream* source, std::ostream* destination, int bufferSize = 81920);
inline void CopyTo(std::istream& source, std::ostream& destination, int bufferSize = 81920) {
    CopyTo(&source, &destination, bufferSize);
}

// Names of the immediate subfolders of path, sorted by byte order.
std::vector<std::string> GetSubDirectoryNames(const std::string& path);
// Whether two folder trees hold the same files by name and size: true when neither exists,
// false when one does. The files of each tree (all subfolders) are sorted by name and size
// and compared pairwise; contents and subfolder names are not compared.
bool CompareFileDirectory(const std::string& pathA, const std::string& pathB);
// filePath without its leading folder (and separator). Throws std::runtime_error
// "<filePath> not contain <folder>" when filePath does not start with folder + separator,
// std::out_of_range when filePath is the folder itself.
std::string GetRelativePath(std::string_view filePath, std::string_view folder,
                            std::string_view separator = "/");

// The attribute's value, or defaultValue when the node has no such attribute.
std::string ParseXmlNodeAttribute(const pugi::xml_node& node, std::string_view attName,
                                  std::string_view defaultValue);
template <class T, class Parse>
T ParseXmlNodeAttribute(const pugi::xml_node& node, std::string_view attName, T defaultValue,
                        Parse parseFun) {
    pugi::xml_attribute attribute = node.attribute(std::string(attName).c_str());
    if (!attribute) return defaultValue;
    return parseFun(std::string(attribute.value()));
}
// Appends to xw the element eName with one attribute per pair of _params (name, value; a
// last name without a value gets ""). Throws std::invalid_argument for a name that is not
// an XML name, a repeated attribute or a character XML cannot hold, so the document stays
// well-formed.
pugi::xml_node WriteElementAttribute(pugi::xml_node xw, std::string_view eName,
                                     const std::vector<std::string>& _params);

// Parses JSON text nesting at most kMaxJsonDepth levels; throws std::runtime_error for a
// deeper text, what nlohmann throws for one that is not JSON.
inline constexpr int kMaxJsonDepth = 512;
nlohmann::json ParseJsonBounded(std::string_view content);
void ReportDeserializeFailure(std::string_view content, std::string_view message);

// A T read from the JSON text (through T's nlohmann from_json); the default T for an empty
// text, or after logging "Failed to deserialize <content>: <message> \n <stack>" when the text
// cannot be read as a T.
template <class T>
T SafeDeserialize(std::string_view content) {
    if (content.empty()) return T{};
    try {
        return ParseJsonBounded(content).template get<T>();
    } catch (const std::exception& e) {
        ReportDeserializeFailure(content, e.what());
    } catch (...) {
        ReportDeserializeFailure(content, "unknown error");
    }
    return T{};
}

}  // namespace Qvn::Common
