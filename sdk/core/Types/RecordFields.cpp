#include "sdk/core/Types/RecordFields.hpp"

#include <cmath>
#include <stdexcept>

#include "engine/Text/StrictNumber.hpp"

namespace Zel::RecordFields {
namespace {

using Kind = Object::Kind;

std::string_view Blankless(std::string_view text) {
    auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

int32_t Narrow(int64_t v) {
    if (v < INT32_MIN || v > INT32_MAX)
        throw std::overflow_error("Value was either too large or too small for an Int32.");
    return static_cast<int32_t>(v);
}

}  // namespace

int64_t TextToInt64(const std::string& text) {
    if (auto parsed = Engine::ParseStrictInt64(Blankless(text))) return *parsed;
    throw std::invalid_argument("Input string was not in a correct format.");
}

int32_t TextToInt32(const std::string& text) { return Narrow(TextToInt64(text)); }

int64_t ToInt64(const Object& value) {
    switch (value.GetKind()) {
        case Kind::Null:
            return 0;
        case Kind::Bool:
            return *value.Get<bool>() ? 1 : 0;
        case Kind::Int:
            return *value.Get<int64_t>();
        case Kind::UInt:
            if (*value.Get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
                throw std::overflow_error("Value was either too large or too small for an Int64.");
            return static_cast<int64_t>(*value.Get<uint64_t>());
        case Kind::Float:
        case Kind::Double: {
            const double d = value.GetKind() == Kind::Float ? *value.Get<float>() : *value.Get<double>();
            // Rounded to the nearest, ties to even, as the reader's conversion does.
            if (!std::isfinite(d) || d >= 9.2233720368547758e18 || d < -9.2233720368547758e18)
                throw std::overflow_error("Value was either too large or too small for an Int64.");
            return static_cast<int64_t>(std::nearbyint(d));
        }
        case Kind::String:
            return TextToInt64(*value.GetString());
        default:
            throw std::invalid_argument("Unable to cast object to a number.");
    }
}

int32_t ToInt32(const Object& value) { return Narrow(ToInt64(value)); }

bool ToBool(const Object& value) {
    switch (value.GetKind()) {
        case Kind::Null:
            return false;
        case Kind::Bool:
            return *value.Get<bool>();
        case Kind::String: {
            std::string text(Blankless(*value.GetString()));
            for (char& c : text) {
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            }
            if (text == "true") return true;
            if (text == "false") return false;
            throw std::invalid_argument("String '" + *value.GetString() +
                                        "' was not recognized as a valid Boolean.");
        }
        case Kind::List:
        case Kind::Map:
            throw std::invalid_argument("Unable to cast object to a flag.");
        default:
            return ToInt64(value) != 0;
    }
}

const Object& Required(const ObjectMap& dict, const std::string& key) {
    auto it = dict.find(key);
    if (it == dict.end())
        throw std::out_of_range("The given key '" + key + "' was not present in the dictionary.");
    return it->second;
}

std::string RequiredText(const ObjectMap& dict, const std::string& key) {
    const Object& value = Required(dict, key);
    if (value.IsNull()) throw std::invalid_argument("The value of '" + key + "' is null.");
    return value.ToText();
}

std::string Text(const ObjectMap& dict, const std::string& key) {
    auto it = dict.find(key);
    return it == dict.end() ? std::string() : TextForm(it->second).value_or("");
}

}  // namespace Zel::RecordFields
