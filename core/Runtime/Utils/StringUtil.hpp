#pragma once
// Text helpers of Common and SCommon: patterns (through RegexUtil, with its step limit),
// key-value lists packed into one text (a=1|b=2), checks on user text, wildcard patterns,
// ASCII lower-casing in place, unique names and ids, debug texts of collections, a vector
// packed as Base64, and enum parsing by name. Stateless but for the two id counters.

#include <atomic>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/Runtime/Debug/D.hpp"
#include "common/Runtime/Utils/InsertionOrderedMap.hpp"
#include "engine/Math.hpp"
#include "engine/Text/Format.hpp"
#include "engine/TypeRegistry.hpp"

namespace Qvn {

// Names of an enum's members for EnumTryParse; specialise with
//   static constexpr std::pair<std::string_view, E> Members[] = {{"A", E::A}, ...};
template <class E>
struct EnumMembers;

// Text form of an item in the debug texts: texts as they are, numbers and booleans as the
// managed runtime prints them, enumeration values by member name, a ToString() member, a
// pointer's target ("" for null).
template <class T>
std::string DebugText(const T& value);

}  // namespace Qvn

namespace Qvn::Common {

using StringMap = InsertionOrderedMap<std::string, std::string>;
using IntStringMap = InsertionOrderedMap<int32_t, std::string>;

bool IsEmpty(std::string_view str);
inline bool IsEmpty(const char* str) { return str == nullptr || *str == '\0'; }
std::string Concat(std::span<const std::string> parts, std::string_view seperator);
// Groups 1..n of the first match; empty when nothing matches. A bad pattern or one that
// exceeds the step limit logs an error and gives the empty list.
std::vector<std::string> Scanf(std::string_view inputStr, std::string_view pattern);
// Every match replaced (rep may name groups: $1, ${name}); source unchanged, and an error
// logged, for a bad pattern or one that exceeds the step limit.
std::string StringReplace(std::string_view source, std::string_view pattern, std::string_view rep);

// "a=1|b=2" -> {a: 1, b: 2}, in text order. Pieces with fewer than two parts are skipped;
// a=b=c gives a -> b. Throws std::invalid_argument for a key given twice, and
// Engine::FormatException / OverflowException for an integer key that is not one.
StringMap SplitStringStringMap(std::string_view ssm, char32_t sep = U'|', char32_t kvSep = U'=',
                               bool isTrim = false);
IntStringMap SplitIntStringMap(std::string_view ssm, char32_t sep = U'|', char32_t kvSep = U'=',
                               bool isTrim = false);
std::string ConcatStringStringMap(const StringMap& desc, char32_t sep, char32_t kvSep = U'=');

// Holds a character from U+4E00 to U+9FBB.
bool CheckStringChineseReg(std::string_view text);
// Holds a character outside the Basic Multilingual Plane (an emoji, say). Ill-formed
// bytes count as U+FFFD, not as such a character.
bool IsStringIllegal(std::string_view str);
// The first "\d{1,3}.\d{1,3}.\d{1,3}.\d{1,3}" in url (each dot any character), or "".
std::string GetUrlIP(std::string_view url);
// "img_*.png" -> "^img_.*\.png$".
std::string WildCardToRegex(std::string_view rex);
// Lower-cases the ASCII letters A-Z in place and returns the same string.
std::string& ToLowerInvariantUnsafe(std::string& text);
// "prefix_100000", then 100001, ...
std::string GetUniqueName(std::string_view prefix);

template <class Range>
std::string ToDebuggingStr(const Range& collection, std::string_view separator = ", ");
std::string GetIndentByLeven(int indentLevel = 0, std::string_view indentBase = "    ");
template <class Range>
std::string LogCollectionString(const Range& obList, int indentLevel = 0);
template <class Map, class ValueText = std::nullptr_t>
std::string LogDictionaryString(const Map& map, int indentLevel = 0, ValueText valueStringFun = nullptr);

// Three little-endian floats packed as standard Base64. Text that is not Base64 logs
// "Exception: " + arg and gives the zero vector; more than 12 bytes throw
// std::invalid_argument.
Engine::Vector3 DecodeVec3Base64(std::string_view arg);

// name, or the short name of T when name is empty.
template <class T>
std::string NameOrType(std::string_view name);
// True and the member when valueToParse is exactly a member's name (numbers and other
// letter cases are refused); otherwise false and E{}.
template <class E>
bool EnumTryParse(std::string_view valueToParse, E& returnValue);

}  // namespace Qvn::Common

namespace Qvn::SCommon {

// "prefix1001", then 1002, ... (the counter is shared with GetUniqueID).
std::string GetUniqueName(std::string_view prefix);
// 1000, then 1001, ...
int64_t GetUniqueID();
template <class List>
std::string ListToString(const List& list);

}  // namespace Qvn::SCommon

// ---- templates ----

namespace Qvn {
namespace StringUtilDetail {

template <class T>
concept HasToString = requires(const T& v) {
    { v.ToString() } -> std::convertible_to<std::string>;
};
template <class T>
concept PointerLike = requires(const T& v) {
    {*v};
    {static_cast<bool>(v)};
}
&&!std::is_array_v<T> && !std::convertible_to<const T&, std::string_view>;
template <class T>
concept MapLike = requires {
    typename T::key_type;
    typename T::mapped_type;
};

// A function pointer or std::function may be empty; a lambda never is.
template <class F>
bool IsSet(const F& f) {
    if constexpr (std::is_pointer_v<F> || requires { f.target_type(); })
        return static_cast<bool>(f);
    else
        return true;
}

template <class Range>
std::string Join(const Range& items, std::string_view separator) {
    std::string out;
    bool first = true;
    for (const auto& item : items) {
        if (!first) out += separator;
        first = false;
        out += DebugText(item);
    }
    return out;
}

}  // namespace StringUtilDetail

template <class T>
std::string DebugText(const T& value) {
    using namespace StringUtilDetail;
    if constexpr (std::is_convertible_v<const T&, std::string_view> && !std::is_same_v<T, std::nullptr_t>) {
        if constexpr (std::is_pointer_v<T>) {
            if (value == nullptr) return {};
        }
        return std::string(std::string_view(value));
    } else if constexpr (std::is_same_v<T, std::nullptr_t>) {
        return {};
    } else if constexpr (std::is_arithmetic_v<T>) {
        return Engine::FormatValue(Engine::FormatArg(value));
    } else if constexpr (std::is_enum_v<T>) {
        // A member's name when its names are known (EnumMembers), as the runtime prints
        // enumeration values; a value no member has, and an enum without names, as a number.
        if constexpr (requires { EnumMembers<T>::Members; }) {
            for (const auto& [name, member] : EnumMembers<T>::Members)
                if (member == value) return std::string(name);
        }
        return std::to_string(static_cast<std::underlying_type_t<T>>(value));
    } else if constexpr (HasToString<T>) {
        return value.ToString();
    } else if constexpr (PointerLike<T>) {
        return value ? DebugText(*value) : std::string();
    } else {
        static_assert(sizeof(T) == 0, "DebugText: no text form for this type");
        return {};
    }
}

}  // namespace Qvn

namespace Qvn::Common {

template <class Range>
std::string ToDebuggingStr(const Range& collection, std::string_view separator) {
    if constexpr (StringUtilDetail::MapLike<Range>) {
        std::string out = "[";
        bool first = true;
        for (const auto& [key, value] : collection) {
            if (!first) out += ", ";
            first = false;
            out += DebugText(key) + ":" + DebugText(value);
        }
        return out + "]";
    } else {
        return "[" + StringUtilDetail::Join(collection, separator) + "]";
    }
}

template <class Range>
std::string LogCollectionString(const Range& obList, int indentLevel) {
    const std::string indent = GetIndentByLeven(indentLevel);
    std::string out;
    for (const auto& item : obList) out += indent + DebugText(item) + ",\n";
    return out;
}

template <class Map, class ValueText>
std::string LogDictionaryString(const Map& map, int indentLevel, ValueText valueStringFun) {
    const std::string indent = GetIndentByLeven(indentLevel);
    std::string out;
    for (const auto& [key, value] : map) {
        std::string valueText;
        if constexpr (std::is_same_v<ValueText, std::nullptr_t>) {
            valueText = DebugText(value);
        } else {
            valueText = StringUtilDetail::IsSet(valueStringFun) ? std::string(valueStringFun(value))
                                                                : DebugText(value);
        }
        out += indent + DebugText(key) + " = " + valueText + ",\n";
    }
    return out;
}

template <class T>
std::string NameOrType(std::string_view name) {
    if (!name.empty()) return std::string(name);
    if (auto info = Engine::TypeRegistry::FindByType<T>()) return info->shortName;
    return std::string(ShortTypeName<T>());
}

template <class E>
bool EnumTryParse(std::string_view valueToParse, E& returnValue) {
    static_assert(std::is_enum_v<E>, "EnumTryParse: E must be an enum");
    for (const auto& [name, value] : EnumMembers<E>::Members) {
        if (name == valueToParse) {
            returnValue = value;
            return true;
        }
    }
    returnValue = E{};
    return false;
}

}  // namespace Qvn::Common

namespace Qvn::SCommon {

template <class List>
std::string ListToString(const List& list) {
    return "[" + StringUtilDetail::Join(list, ", ") + "]";
}

}  // namespace Qvn::SCommon
