#pragma once
// The SDK's text form of a value: texts unchanged, integers in decimal, booleans as
// True or False, other numbers in the invariant shortest round-trip form; nothing for an
// absent value (null, an empty optional or pointer).

#include <concepts>
#include <memory>
#include <optional>
#include <string>

#include "common/Runtime/Utils/JsonValue.hpp"

namespace Zel {

using Object = Qvn::JsonValue;
using ObjectMap = Qvn::JsonMap;
using ObjectList = Qvn::JsonList;

inline bool IsAbsent(const Qvn::JsonValue& v) { return v.IsNull(); }
template <class T>
bool IsAbsent(const std::optional<T>& v) {
    return !v.has_value();
}
template <class T>
bool IsAbsent(const std::shared_ptr<T>& v) {
    return v == nullptr;
}
template <class T>
bool IsAbsent(T* v) {
    return v == nullptr;
}
template <class T>
bool IsAbsent(const T&) {
    return false;
}

inline std::optional<std::string> TextForm(const Qvn::JsonValue& v) {
    if (v.IsNull()) return std::nullopt;
    return v.ToText();
}
inline std::optional<std::string> TextForm(const std::string& v) { return v; }
inline std::optional<std::string> TextForm(const char* v) {
    if (!v) return std::nullopt;
    return std::string(v);
}
inline std::optional<std::string> TextForm(bool v) { return std::string(v ? "True" : "False"); }
template <std::integral T>
requires(!std::same_as<T, bool>) std::optional<std::string> TextForm(T v) { return std::to_string(v); }
template <std::floating_point T>
std::optional<std::string> TextForm(T v) {
    return Qvn::JsonValue(v).ToText();
}
template <class T>
std::optional<std::string> TextForm(const std::optional<T>& v) {
    if (!v) return std::nullopt;
    return TextForm(*v);
}

// White space only (or empty).
bool IsBlank(std::string_view text);

}  // namespace Zel
