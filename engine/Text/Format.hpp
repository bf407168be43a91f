#pragma once
// Composite formatting with the managed runtime's rules and the en-US culture:
//   Format("{0} of {1,5:N2}", a, b)
// Items are "{index[,alignment][:format]}"; "{{" and "}}" are literal braces. A negative
// alignment pads on the right, a positive one on the left, counted in UTF-16 units.
//
// Numbers take the standard formats C, D, E, F, G, N, P, R, X (with precision) and
// custom formats ("0.00", "#,##0", "0.#", "0%", "0.00E+0", sections with ";"). Dates take
// the standard (d D f F g G M O R s t T u U Y) and custom ("yyyy-MM-dd HH:mm:ss.fff")
// formats, time spans "c", "g", "G" and custom ("hh\\:mm\\:ss"). Texts, booleans
// ("True"/"False") and characters ignore the format; a null argument prints nothing.
//
// Floating-point values print as the runtime (.NET Core 3.0 and later) does without a
// format or with "R"/"G": the shortest text that reads back to the same value (float with
// float precision). With a precision, the shortest digits are rounded half away from zero,
// so 2.675 with "F2" is "2.68" and 0.125 with "F2" is "0.13"; positions past the shortest
// digits are zeros. Custom formats first limit a double to 15 significant digits (a float
// to 7), as the runtime does. Negative values that round to zero keep their sign
// ("-0.00"), as the runtime does for floating-point values (never for integers).
//
// A bad format string, a format that does not apply to the value (for example "D" on a
// double) or a missing argument throws FormatException; TryFormat returns nullopt.

#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "engine/Text/DateTime.hpp"
#include "engine/Text/TextException.hpp"

namespace Engine {

// One argument of a format: a value of a built-in kind. It views the texts it is made
// from (like std::string_view) except for a std::string rvalue, which it keeps.
class FormatArg {
public:
    enum class Type : uint8_t { Null, Bool, Char, Int, UInt, Float, Double, Text, DateTime, TimeSpan };

    FormatArg() noexcept = default;
    FormatArg(std::nullptr_t) noexcept {}
    FormatArg(bool v) noexcept : m_type(Type::Bool) { m_u.b = v; }
    FormatArg(char v) noexcept : m_type(Type::Char) { m_u.c = static_cast<unsigned char>(v); }
    FormatArg(char16_t v) noexcept : m_type(Type::Char) { m_u.c = v; }
    FormatArg(char32_t v) noexcept : m_type(Type::Char) { m_u.c = v; }
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char16_t> &&
             !std::same_as<T, char32_t> && !std::same_as<T, wchar_t> && !std::same_as<T, char8_t>)
        FormatArg(T v)
    noexcept : m_bytes(static_cast<uint8_t>(sizeof(T))) {
        if constexpr (std::is_signed_v<T>) {
            m_type = Type::Int;
            m_u.i = v;
        } else {
            m_type = Type::UInt;
            m_u.u = v;
        }
    }
    FormatArg(float v) noexcept : m_type(Type::Float) { m_u.f = v; }
    FormatArg(double v) noexcept : m_type(Type::Double) { m_u.d = v; }
    FormatArg(long double v) noexcept : m_type(Type::Double) { m_u.d = static_cast<double>(v); }
    // A null pointer is a null argument.
    FormatArg(const char* v) noexcept;
    FormatArg(std::string_view v) noexcept : m_type(Type::Text), m_text(v) {}
    FormatArg(const std::string& v) noexcept : m_type(Type::Text), m_text(v) {}
    FormatArg(std::string&& v) : m_type(Type::Text), m_owned(std::move(v)), m_isOwned(true) {}
    FormatArg(const DateTime& v) noexcept : m_type(Type::DateTime), m_kind(v.Kind()) { m_u.i = v.Ticks(); }
    FormatArg(TimeSpan v) noexcept : m_type(Type::TimeSpan) { m_u.i = v.Ticks(); }

    FormatArg(const FormatArg& other) = default;
    FormatArg& operator=(const FormatArg& other) = default;
    FormatArg(FormatArg&& other) noexcept = default;
    FormatArg& operator=(FormatArg&& other) noexcept = default;

    Type GetType() const noexcept { return m_type; }
    bool IsNull() const noexcept { return m_type == Type::Null; }
    // Size in bytes of the integer type it was made from (for "X" of negative values).
    int IntegerBytes() const noexcept { return m_bytes; }
    bool AsBool() const noexcept { return m_u.b; }
    char32_t AsChar() const noexcept { return m_u.c; }
    int64_t AsInt() const noexcept { return m_u.i; }
    uint64_t AsUInt() const noexcept { return m_u.u; }
    float AsFloat() const noexcept { return m_u.f; }
    double AsDouble() const noexcept { return m_u.d; }
    std::string_view AsText() const noexcept { return m_isOwned ? std::string_view(m_owned) : m_text; }
    DateTime AsDateTime() const { return DateTime(m_u.i, m_kind); }
    TimeSpan AsTimeSpan() const noexcept { return TimeSpan(m_u.i); }

private:
    Type m_type = Type::Null;
    uint8_t m_bytes = 8;
    DateTimeKind m_kind = DateTimeKind::Unspecified;
    union {
        bool b;
        char32_t c;
        int64_t i;
        uint64_t u;
        float f;
        double d;
    } m_u{};
    std::string_view m_text;
    std::string m_owned;
    bool m_isOwned = false;
};

namespace FormatDetail {
// String literals and char arrays: the text up to the first NUL.
template <class A>
FormatArg ToArg(const A& a) {
    if constexpr (std::is_array_v<A> && std::is_same_v<std::remove_cv_t<std::remove_extent_t<A>>, char>) {
        const auto* nul = std::char_traits<char>::find(a, std::extent_v<A>, '\0');
        return FormatArg(std::string_view(a, nul ? static_cast<size_t>(nul - a) : std::extent_v<A>));
    } else {
        return FormatArg(a);
    }
}
}  // namespace FormatDetail

// Throws FormatException.
std::string Format(std::string_view format, std::span<const FormatArg> args);

// A lone array, vector or span of FormatArg goes to the span overloads.
template <class... A>
concept NotArgList = sizeof...(A) != 1 ||
                     !(std::is_convertible_v<const A&, std::span<const FormatArg>> && ...);

template <class... A>
requires NotArgList<A...> std::string Format(std::string_view format, const A&... args) {
    if constexpr (sizeof...(A) == 0) {
        return Format(format, std::span<const FormatArg>());
    } else {
        const FormatArg list[] = {FormatDetail::ToArg(args)...};
        return Format(format, std::span<const FormatArg>(list, sizeof...(A)));
    }
}

std::optional<std::string> TryFormat(std::string_view format, std::span<const FormatArg> args) noexcept;

template <class... A>
requires NotArgList<A...> std::optional<std::string> TryFormat(std::string_view format, const A&... args)
noexcept {
    if constexpr (sizeof...(A) == 0) {
        return TryFormat(format, std::span<const FormatArg>());
    } else {
        const FormatArg list[] = {FormatDetail::ToArg(args)...};
        return TryFormat(format, std::span<const FormatArg>(list, sizeof...(A)));
    }
}

// The value's text for one format item's format string, like the runtime's
// ToString(spec); empty spec gives the default text. Throws FormatException.
std::string FormatValue(const FormatArg& value, std::string_view spec = {});

// Appends, for callers that build larger texts.
void AppendFormat(std::string& out, std::string_view format, std::span<const FormatArg> args);
void AppendValue(std::string& out, const FormatArg& value, std::string_view spec = {});

}  // namespace Engine
