#pragma once
// Reading members of JSON objects (nlohmann::json and ordered_json alike): the one set of
// field readers that the records' own readers build on. They never throw; what a wrong kind
// of value means (an error, a default) is the caller's to decide.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "engine/Text/StrictNumber.hpp"

namespace Engine::JsonFields {

// The member when `object` is an object holding `key` with a value other than null.
template <class J>
const J* Find(const J& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

// A string member's text; nothing when it is missing, null or not a string.
template <class J>
std::optional<std::string> String(const J& object, std::string_view key) {
    const J* v = Find(object, key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->template get<std::string>();
}

// A member as text: a string as it is, any other value as its JSON text; "" when missing or null.
template <class J>
std::string TextForm(const J& object, std::string_view key) {
    const J* v = Find(object, key);
    if (!v) return {};
    return v->is_string() ? v->template get<std::string>() : v->dump();
}

// A string, number or boolean as the runtime's JSON reader gives it as text (numbers in their
// JSON form, booleans "True" and "False"); nothing for null, arrays and objects.
template <class J>
std::optional<std::string> PrimitiveText(const J& value) {
    if (value.is_string()) return value.template get<std::string>();
    if (value.is_number()) return value.dump();
    if (value.is_boolean()) return value.template get<bool>() ? "True" : "False";
    return std::nullopt;
}

// An integer, or a text of one (an optional '-' and decimal digits); nothing for anything else
// or for a value beyond 64 signed bits.
template <class J>
std::optional<int64_t> Int64(const J& value) {
    if (value.is_number_unsigned()) {
        const auto v = value.template get<uint64_t>();
        if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
        return static_cast<int64_t>(v);
    }
    if (value.is_number_integer()) return value.template get<int64_t>();
    if (value.is_string()) return ParseStrictInt64(value.template get_ref<const std::string&>());
    return std::nullopt;
}

}  // namespace Engine::JsonFields
