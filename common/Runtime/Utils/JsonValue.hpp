#pragma once
// The plain value tree of the mini JSON reader and writer (and of the typed TSV cells):
// null, boolean, 64-bit integer, 64-bit float, string, list and insertion-ordered map.
// Values built by callers for the writer may also be unsigned, 32-bit floats or single
// UTF-16 units, which the writer prints in their own forms.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "common/Runtime/Utils/InsertionOrderedMap.hpp"

namespace Qvn {

class JsonValue;
using JsonList = std::vector<JsonValue>;
using JsonMap = InsertionOrderedMap<std::string, JsonValue>;

class JsonValue {
public:
    enum class Kind : uint8_t { Null, Bool, Int, UInt, Float, Double, Char, String, List, Map };

    JsonValue() noexcept = default;
    JsonValue(std::nullptr_t) noexcept {}
    JsonValue(bool value) : m_value(value) {}
    JsonValue(char16_t unit) : m_value(unit) {}
    template <std::signed_integral T>
    requires(!std::same_as<T, char>) JsonValue(T value) : m_value(static_cast<int64_t>(value)) {}
    template <std::unsigned_integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char16_t> && !std::same_as<T, char32_t> &&
             !std::same_as<T, char8_t> && !std::same_as<T, wchar_t>) JsonValue(T value)
        : m_value(static_cast<uint64_t>(value)) {}
    JsonValue(float value) : m_value(value) {}
    JsonValue(double value) : m_value(value) {}
    JsonValue(std::string value) : m_value(std::move(value)) {}
    JsonValue(std::string_view value) : m_value(std::string(value)) {}
    JsonValue(const char* value) : m_value(std::string(value)) {}
    JsonValue(JsonList value) : m_value(std::move(value)) {}
    JsonValue(JsonMap value) : m_value(std::move(value)) {}

    Kind GetKind() const { return static_cast<Kind>(m_value.index()); }
    bool IsNull() const { return GetKind() == Kind::Null; }

    // Typed access: nullptr when the value is of another kind.
    template <class T>
    const T* Get() const {
        return std::get_if<T>(&m_value);
    }
    template <class T>
    T* Get() {
        return std::get_if<T>(&m_value);
    }
    const std::string* GetString() const { return Get<std::string>(); }
    const JsonList* GetList() const { return Get<JsonList>(); }
    JsonList* GetList() { return Get<JsonList>(); }
    const JsonMap* GetMap() const { return Get<JsonMap>(); }
    JsonMap* GetMap() { return Get<JsonMap>(); }

    // The value's text as the managed runtime prints it: "True"/"False", decimal integers,
    // the shortest round-trip form of floats, the text itself, the unit as UTF-8; "" for
    // null; lists and maps as their JSON text.
    std::string ToText() const;

    // Equal when of the same kind and value (lists in order, maps by their entries; a NaN
    // equals a NaN, as the runtime's Equals has it).
    friend bool operator==(const JsonValue& a, const JsonValue& b);
    size_t Hash() const;

private:
    std::variant<std::monostate, bool, int64_t, uint64_t, float, double, char16_t, std::string, JsonList,
                 JsonMap>
        m_value;
};

struct JsonValueHash {
    size_t operator()(const JsonValue& v) const { return v.Hash(); }
};

}  // namespace Qvn
