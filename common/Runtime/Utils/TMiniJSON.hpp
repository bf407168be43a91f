#pragma once
// A lenient JSON reader that needs no schema, and a compact writer.
//
// Reading: objects become insertion-ordered maps, arrays lists, numbers without "." 64-bit
// integers and numbers with "." 64-bit floats (en-US number text; a word that does not
// read gives 0). Malformed structure gives null for the enclosing object or array rather
// than an error. JsonParseException is thrown when input runs out where a token is
// expected (after a value, a name or a comma with nothing at all behind it; the empty
// text), for a cut-short or non-hexadecimal \u escape, and for nesting deeper than
// TMiniJSON::kMaxDepth.
//
// Writing: no white space; every UTF-16 unit outside U+0020..U+007E is escaped (\b \f \n
// \r \t, else \u with four lower-case hex digits); floats in their shortest round-trip form.

#include <stdexcept>
#include <string>
#include <string_view>

#include "common/Runtime/Utils/JsonValue.hpp"
#include "common/Runtime/Utils/OutsideJson.hpp"

namespace Qvn {

class JsonParseException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TMiniJSON {
public:
    // Objects and arrays nested deeper than this are refused (the reader recurses).
    static constexpr int kMaxDepth = static_cast<int>(kOutsideJsonDepth);

    // One value from the start of the text; later text is ignored.
    static JsonValue Deserialize(std::string_view json);
    static std::string Serialize(const JsonValue& obj);

    // "" when dict is null or has no such key, else the text of the value
    // (JsonValue::ToText). Throws std::invalid_argument when the value is null.
    static std::string SafeGetString(const JsonMap* dict, const std::string& key);
};

}  // namespace Qvn
